// The walk the benchmarks of laygps-pos project and log: a survey of a field near Milan (zone 32N)
// walked in parallel lines 300 m long and 2 m apart at 1.2 m/s, with a couple of centimetres of
// the receiver's noise, the same positions on every run. Shared by bench_pos (the logs) and
// bench_utm (the projection alone), which is built against more than one projection.
#pragma once

#include <cstdint>

struct WalkPoint {
    double lat, lon, alt;  // degrees, metres
};

// The position t seconds after the walk began.
inline WalkPoint walk_at(double t) {
    constexpr double kLat0 = 45.4642, kLon0 = 9.1900;
    constexpr double kSpeed = 1.2, kLine = 300, kStep = 2;
    constexpr double kMetresPerDegreeLat = 111132.95, kMetresPerDegreeLon = 78118.4;  // at 45.46 N
    const double along = t * kSpeed;
    const int64_t line = static_cast<int64_t>(along / kLine);
    double x = along - static_cast<double>(line) * kLine;
    if (line % 2) x = kLine - x;                                   // every other line walked back
    const double y = static_cast<double>(line % 200) * kStep;      // a field 400 m deep, walked again
    // The noise: a hash of the tenth of a second, a few centimetres either way.
    uint64_t h = static_cast<uint64_t>(t * 10 + 0.5) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    const double nx = static_cast<double>(h % 41) / 1000 - 0.02, ny = static_cast<double>(h / 41 % 41) / 1000 - 0.02;
    return {kLat0 + (y + ny) / kMetresPerDegreeLat, kLon0 + (x + nx) / kMetresPerDegreeLon,
            120 + static_cast<double>(h / 1681 % 200) / 100};
}
