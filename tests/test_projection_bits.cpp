// The projection's bits: one digest of every bit that the elementary functions and the projection
// give on a grid of their arguments, the same constant on Linux and in the Windows build under Wine.
// A change to either that moves a bit must change the constant, on purpose.
#include <bit>
#include <cstdint>
#include <cstdio>

#include <gtest/gtest.h>

#include "gnss/elementary.h"
#include "gnss/utm.h"

namespace {

struct Digest {
    uint64_t h = 1469598103934665603ull;  // FNV-1a, 64 bits
    void add(double v) {
        const uint64_t b = std::bit_cast<uint64_t>(v);
        for (int i = 0; i < 8; ++i) {
            h ^= (b >> (8 * i)) & 0xff;
            h *= 1099511628211ull;
        }
    }
};

TEST(ProjectionBits, TheSameOnEverySystem) {
    Digest d;
    for (int i = -4000; i <= 4000; ++i) {
        const double x = i * 0.00123456789;  // to about 4.9
        for (double v : {elementary::sin(x), elementary::cos(x), elementary::tan(x), elementary::sinh(x),
                         elementary::cosh(x), elementary::asinh(x), elementary::atanh(x / 5), elementary::atan2(x, 1.5),
                         elementary::atan2(1.25, x), elementary::sin(x * 1e5), elementary::sinh(x * 140),
                         elementary::asinh(x * 1e9)})
            d.add(v);
    }
    const uint64_t functions = d.h;
    for (int zone : {1, 17, 32, 33, 60})
        for (int i = 0; i <= 164; ++i)
            for (int j = -60; j <= 60; ++j) {
                const double lat = -80 + i + 0.123456789 * (j & 7), lon = utm_central_meridian(zone) + j + 0.0375 * (i % 11);
                double e, n;
                utm_forward({zone, lat >= 0}, lat, lon, e, n);
                d.add(e);
                d.add(n);
            }
    std::printf("  digests: functions %016llx, projection %016llx\n", static_cast<unsigned long long>(functions),
                static_cast<unsigned long long>(d.h));
    EXPECT_EQ(functions, 0xaeb5fc5a28b0c440ull);
    EXPECT_EQ(d.h, 0xd2f494d33af927aeull);
}

}  // namespace
