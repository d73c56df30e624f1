/*
 * Appends the pieces of a log line to run.streamlog; only log_result writes the line end, so it
 * has to come last.
 */
#include "outputs/match_log.h"

#include <cmath>

#include "outputs/write_output.h"

int16_t logged_trace_number(double n_scan) {
    if (!std::isfinite(n_scan)) return 0;
    // Reduced before the cast, since converting an out-of-range double to an integer is undefined:
    // 40000 shows as -25536, -1.5 as -1.
    double low = std::fmod(std::trunc(n_scan), 65536.0);
    if (low < 0) low += 65536.0;
    return static_cast<int16_t>(static_cast<uint16_t>(low));
}

void log_trace_number(ConversionRun& run) {
    write_output<"%2d ">(run.streamlog, logged_trace_number(run.n_scan));
}

void log_stamp(ConversionRun& run) {
    for (int8_t part : run.tempo) write_output<"%2i ">(run.streamlog, part);
}

void log_first_fix(ConversionRun& run) {
    const PositionFix& f = run.fix;
    write_output<"=%2d %2d %2d %10.3f %10.3f ">(run.streamlog, f.hh, f.mm, f.ss, f.lat, f.longit);
}

void log_result(ConversionRun& run) {
    write_output<"%10.3f %10.3f %10.3f \n">(run.streamlog, run.rate, run.latn, run.longitn);
}
