// The output table: the layer header with the names of the added columns, then each converted
// layer line followed by the trace time, the interpolated position, the GPS altitude and the
// distance along the profile.
#pragma once

#include "run/conversion_run.h"

void write_out_header(ConversionRun& run);
void write_out_line(ConversionRun& run);
