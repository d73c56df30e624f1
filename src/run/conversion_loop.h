// The conversion: start search, output header, then every layer data line through the trace
// stamp, the fix search, the interpolation and both outputs. Every path ends the process.
#pragma once

#include "run/conversion_run.h"

[[noreturn]] void conversion_loop(ConversionRun& run);

// The whole run: dialogue, then the conversion. For comparison runs of the two search paths only:
// pos_fail_at makes the position file report a read error at that offset, and index_budget sets
// the budget of the GPS index in bytes.
[[noreturn]] void run_converter(SearchPath path, int64_t pos_fail_at = -1, int64_t index_budget = -1);
