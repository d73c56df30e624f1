// The layer file: ten preamble lines, a column header line, then comma-separated data lines whose
// third field is a trace number.
#pragma once

#include <string>
#include <string_view>

#include "run/conversion_run.h"

constexpr int kLayerHeaderLines = 11;

// Reads lines 1 to 11 and turns the eleventh into the output header text mes3.
void read_layer_header(ConversionRun& run);
// Reads the next line into mes (line end removed) and mes2 (line end kept) and updates dist from
// its third field. The caller checks the end of the layer file right after.
void read_layer_line(ConversionRun& run);
// Rounds a trace number to an integer value, halves up (also for negative values).
double round_trace_number(float dist);

// The header text of a header line: "scan" written at positions 10 to 13.
std::string header_text(std::string line);
// The third comma-separated field of a line, empty fields not counted; false when there is none.
bool third_field(std::string_view line, std::string_view& field);
