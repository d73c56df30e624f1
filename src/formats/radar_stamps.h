// The radar data file's stamps read by the companion programs, which are not told the trace
// length: the stamp of any trace with a length tried, and the rule that tells the length by its
// stamps running in order. laygps-mappa and laygps-pos call the same rule, so that both name the
// same length.
#pragma once

#include <cstdint>

// The trace lengths tried on a radar data file: the three the converter's question names, and the
// other usual ones.
inline constexpr int kTraceLengths[] = {128, 256, 512, 1024, 1280, 2048, 4096};
inline constexpr int kTraceLengthsTried = sizeof kTraceLengths / sizeof kTraceLengths[0];

// Trace n's stamp with a trace length (hour, minute, second, hundredths, each a signed byte), in a
// file of size bytes open as fd; false when the file has no four bytes there.
bool radar_stamp_at(int fd, int64_t size, int length, int64_t trace, int stamp[4]);
// Whether a stamp is a time of the day: hours 0 to 23, minutes and seconds 0 to 59, hundredths 0 to 99.
bool radar_stamp_of_the_day(const int stamp[4]);
// Whether a trace length reads stamps that run in order over the whole file (at most 2,000 of them,
// evenly spread): each a time of the day, none going back (but once, across midnight), the last
// after the first.
bool runs_in_order(int fd, int64_t size, int length);
