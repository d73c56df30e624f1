// The fix search: for the trace stamp in tempo, the GPS record at or just before the trace time
// in the same minute, and the record after it.
#pragma once

#include "run/conversion_run.h"

// Trace time within its minute: second + hundredths / 100.
long double trace_time(const int8_t tempo[4]);

// The reference second before a record: the second of the record before it, or -passo_gps after
// a record at second 60 - passo_gps, so that second 0 of the next minute shows a full step.
int16_t reference_second(int16_t ss, int16_t passo_gps);

// True when the record in fix matches the trace: same hour and minute, and the trace lies no more
// than one step (ss - ssold) after it.
bool fix_matches(const PositionFix& fix, int16_t ssold, const int8_t tempo[4], long double t);

// Reads records into the first fix until one matches; the end of the position file ends the run.
void fix_search(ConversionRun& run);
// Reads the record after the match into the second fix and shows it; a second 0 is taken as 60;
// the end of the position file ends the run.
void fix_search_second(ConversionRun& run);
