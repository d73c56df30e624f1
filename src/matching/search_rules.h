// The rules every fix search shares, the re-read of the GPS log and the indexed search alike,
// and the interpolation with them: the trace time, the reference second, the match test.
#pragma once

#include <cstdint>

#include "formats/position_fix.h"

// Trace time within its minute: second + hundredths / 100.
long double trace_time(const int8_t tempo[4]);

// The reference second before a record: the second of the record before it, or -passo_gps after
// a record at second 60 - passo_gps, so that second 0 of the next minute shows a full step.
int16_t reference_second(int16_t ss, int16_t passo_gps);

// True when the record in fix matches the trace: same hour and minute, and the trace lies no more
// than one step (ss - ssold) after it.
bool fix_matches(const PositionFix& fix, int16_t ssold, const int8_t tempo[4], long double t);
