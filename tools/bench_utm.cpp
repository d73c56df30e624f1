// The UTM projection's cost per record on a 1 Hz day: the 86,400 positions of the walk projected
// onto zone 32N, the best of a few rounds, in nanoseconds a record. make bench builds it twice,
// against this tree's projection and against an earlier commit's (tools/build-earlier-utm.sh),
// and bench_pos runs the two in turns. With a file name, the millimetres of every easting and
// northing are written into it (two int64 a record), so that the two projections can be compared.
// Usage: bench_utm ROUNDS [MILLIMETRES]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_walk.h"
#include "gnss/utm.h"

int main(int argc, char** argv) {
    constexpr int kRecords = 86400;
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::vector<double> lat(kRecords), lon(kRecords), e(kRecords), n(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        const WalkPoint p = walk_at(i);
        lat[i] = p.lat;
        lon[i] = p.lon;
    }
    const UtmZone zone{32, true};
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRecords; ++i) utm_forward(zone, lat[i], lon[i], e[i], n[i]);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (argc > 2) {
        FILE* f = std::fopen(argv[2], "wb");
        if (!f) return 1;
        for (int i = 0; i < kRecords; ++i) {
            const int64_t mm[2] = {std::llround(e[i] * 1000), std::llround(n[i] * 1000)};
            std::fwrite(mm, sizeof mm, 1, f);
        }
        if (std::fclose(f) != 0) return 1;
    }
    std::printf("%.1f\n", best / kRecords * 1e9);
    return 0;
}
