// The match log: four pieces per converted line (trace number, stamp, matched fix, result).
#pragma once

#include <cstdint>

#include "run/conversion_run.h"

void log_trace_number(ConversionRun& run);
void log_stamp(ConversionRun& run);
void log_first_fix(ConversionRun& run);
void log_result(ConversionRun& run);

// The trace number as the log shows it: truncated, modulo 65536, as a 16-bit signed value; 0 for
// an infinity or a NaN.
int16_t logged_trace_number(double n_scan);
