// The conversion: start search, output header, then every layer data line through the trace
// stamp, the fix search, the interpolation and both outputs. Every path ends the process.
#pragma once

#include "run/conversion_run.h"

[[noreturn]] void conversion_loop(ConversionRun& run);

// The whole run: dialogue, then the conversion.
[[noreturn]] void run_converter(SearchPath path);
