// The radar data file: a 158-byte header and fixed-size trace records, each beginning with the
// four-byte time stamp of its trace (hour, minute, second, hundredths, signed bytes).
#pragma once

#include <cstdint>

#include "run/conversion_run.h"

constexpr int64_t kRadarHeaderBytes = 158;

// Opens nom_file read-only; on failure "Error Opening File %s" and status 1.
void open_radar_file(ConversionRun& run);
// Reads the stamp of trace 0 and shows it on row 15.
void read_first_stamp(ConversionRun& run);
// Reads the stamp of trace n (an integer value, truncated toward zero) into tempo. A trace with
// no readable offset, or at or beyond the end of the file, leaves the stamp as it was, byte for
// byte where a read delivers fewer than four bytes. A read error ends the run with status 1.
void read_stamp(ConversionRun& run, double n);

// Offset of trace n's stamp, or -1 when the trace has no readable offset (negative, beyond the
// 32-bit range, infinite, NaN, or a negative offset from a negative record length).
int64_t stamp_offset(int16_t lungbin, double n);
