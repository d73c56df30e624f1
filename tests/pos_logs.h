// Receivers' logs made for the tests of laygps-pos and of the readers: NMEA sentences with their
// checksums, times in full, a whole log read through the readers, and laygps-pos run in a folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gnss/log_reader.h"
#include "survey.h"

// laygps-pos: the one built, or LAYGPS_POS's (the Windows build under Wine).
std::string pos_program();
RunResult run_pos(const TempDir& dir, std::vector<std::string> args);
// hhmmss with some decimals, of a time's time of the day.
std::string hhmmss(int64_t micros, int decimals);
// ddmm.mmmmmmm,N (or dddmm... for a longitude) and its hemisphere.
std::string angle(double v, bool lat);
// A GGA and an RMC sentence, each with its checksum and line end.
std::string gga(int64_t time, double lat, double lon, double alt, int quality = 1, const std::string& talker = "GP",
                int decimals = 2);
std::string rmc(int64_t time, double lat, double lon, const std::string& talker = "GP", int decimals = 2);
// A time in full, in microseconds.
int64_t at(int y, int mo, int d, int h, int mi, double s);
// The fixes a whole log gives, in time order, with what was dropped.
std::vector<GnssFix> fixes_of(const std::string& text, LogCounts* counts = nullptr, bool* dated = nullptr);
