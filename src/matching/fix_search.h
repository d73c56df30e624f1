// The fix search: for the trace stamp in tempo, the GPS record at or just before the trace time
// in the same minute, and the record after it.
#pragma once

#include "run/conversion_run.h"

// Reads records into the first fix until one matches; the end of the position file ends the run.
void fix_search(ConversionRun& run);
// Reads the record after the match into the second fix and shows it; a second 0 is taken as 60;
// the end of the position file ends the run.
void fix_search_second(ConversionRun& run);

// Returns the position file to the position saved after the start record, for the next trace's
// search; false when the position cannot be set.
bool return_to_start(ConversionRun& run);
