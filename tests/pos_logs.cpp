/*
 * Turns microsecond times and positions in degrees into NMEA sentences, runs laygps-pos on a test
 * folder, and reads a log's text back into fixes. hhmmss and angle make the fields that both
 * sentences share. GGA carries only the time of day, so the day in a time reaches a log through
 * RMC.
 */
#include "pos_logs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

std::string pos_program() {
    const char* other = std::getenv("LAYGPS_POS");
    return other && *other ? other : LAYGPS_POS_BIN;
}

RunResult run_pos(const TempDir& dir, std::vector<std::string> args) {
    RunOptions o;
    o.args = std::move(args);
    return run_program(pos_program(), dir.dir, "", o);
}

std::string hhmmss(int64_t micros, int decimals) {
    int64_t c = micros % kDayMicros;
    char buf[32];
    int64_t s = c / kMicro, f = c % kMicro;
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", int(s / 3600), int(s / 60 % 60), int(s % 60));
    std::string out = buf;
    if (decimals > 0) {
        std::snprintf(buf, sizeof buf, ".%06lld", static_cast<long long>(f));
        // Cut, not rounded: .999999 with 2 decimals gives .99, so the seconds never need a carry.
        // Six decimals are the most there are.
        out += std::string(buf).substr(0, 1 + decimals);
    }
    return out;
}

std::string angle(double v, bool lat) {
    double a = std::fabs(v);
    int d = static_cast<int>(a);
    char buf[40];
    // The sign goes into the letter: latitude -45.5 gives 4530.0000000,S and longitude 9.25 gives
    // 00915.0000000,E.
    std::snprintf(buf, sizeof buf, lat ? "%02d%010.7f,%c" : "%03d%010.7f,%c", d, (a - d) * 60,
                  lat ? (v < 0 ? 'S' : 'N') : (v < 0 ? 'W' : 'E'));
    return buf;
}

std::string gga(int64_t time, double lat, double lon, double alt, int quality, const std::string& talker, int decimals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", alt);
    return with_checksum(talker + "GGA," + hhmmss(time, decimals) + "," + angle(lat, true) + "," + angle(lon, false) + "," +
                std::to_string(quality) + ",08,0.9," + buf + ",M,47.0,M,,");
}

std::string rmc(int64_t time, double lat, double lon, const std::string& talker, int decimals) {
    int64_t y;
    int m, d;
    civil_from_days(time / kDayMicros, y, m, d);
    char date[8];
    std::snprintf(date, sizeof date, "%02d%02d%02d", d, m, int(y % 100));
    return with_checksum(talker + "RMC," + hhmmss(time, decimals) + ",A," + angle(lat, true) + "," + angle(lon, false) +
                ",0.5,90.0," + date + ",,,A");
}

int64_t at(int y, int mo, int d, int h, int mi, double s) {
    // Rounded, because a decimal fraction such as 0.07 times a million may land just beside a
    // whole number.
    return days_from_civil(y, mo, d) * kDayMicros + ((h * 60 + mi) * 60) * kMicro + std::llround(s * kMicro);
}

// The fixes a whole log gives, in time order, with what was dropped.
std::vector<GnssFix> fixes_of(const std::string& text, LogCounts* counts, bool* dated) {
    LogReader r;
    log_open_memory(r, text);
    log_sniff(r);
    bool d = log_learn_date(r);
    if (dated) *dated = d;
    if (d) log_keep_dating(r);
    // The date is learned first, then the log is read from its start for the fixes.
    log_rewind(r);
    std::vector<GnssFix> out;
    GnssFix f;
    while (log_next(r, f)) out.push_back(f);
    if (counts) *counts = r.counts;
    return out;
}

