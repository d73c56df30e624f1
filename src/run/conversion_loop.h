// The conversion: start search, output header, then every layer data line through the trace
// stamp, the fix search, the interpolation and both outputs. Every path ends the process.
#pragma once

#include "run/conversion_run.h"

[[noreturn]] void conversion_loop(ConversionRun& run);

// The whole run: dialogue, then the conversion. For comparison runs of the two search paths only:
// pos_opened is handed the position file's stream as soon as it is opened (to put a faulty source
// in place), and index_budget sets the budget of the GPS index in bytes.
[[noreturn]] void run_converter(SearchPath path, void (*pos_opened)(TextStream&) = nullptr,
                                int64_t index_budget = -1);
