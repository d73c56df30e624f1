// The start search: the first GPS record two minutes before the first trace.
#pragma once

#include "run/conversion_run.h"

// Reads records into the first fix until one lies in the target hour and minute, showing each
// on row 16, then saves the position after it; the end of the position file ends the run, 0.
void start_search(ConversionRun& run);

// Moves the stamp back when its minute is 0 or 1 (to 58 or 59 of the hour before, hour 0 going to
// 23); true when it did.
bool move_anchor_back(int8_t tempo[4]);
// The minute the search looks for in the hour of tempo: two before tempo's own, or tempo's own
// once move_anchor_back has moved it.
int start_target_minute(const int8_t tempo[4], bool moved);
// The hour and minute the start search looks for from trace 0's stamp, by the rules above.
void start_target(const int8_t stamp[4], int& hour, int& minute);
