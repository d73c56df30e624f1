// The start search: the first GPS record two minutes before the first trace.
#pragma once

#include "run/conversion_run.h"

// Reads records into the first fix until one lies in the target hour and minute, showing each
// on row 16, then saves the position after it; the end of the position file ends the run, 0.
void start_search(ConversionRun& run);

// Moves the stamp back when its minute is 0 or 1 (to 58 or 59 of the hour before, hour 0 going to
// 23); true when it did.
bool move_anchor_back(int8_t tempo[4]);
