// Linear interpolation in time between the two fixes around a trace.
#pragma once

#include "run/conversion_run.h"

// Computes latn, longitn, utlatn, utlongitn from the two fixes at the trace time, in extended
// precision, each rounded once to single precision when stored, and the latitude rate for the
// match log (not rounded). Equal seconds divide by zero and give IEEE infinities and NaNs.
void interpolate(ConversionRun& run);
