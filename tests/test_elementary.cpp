// The projection's elementary functions against libquadmath, each held within the bound its
// header states, on the arguments the projection meets and beyond; and the projection against the
// same Krüger series summed in quad precision with libquadmath's functions, as laygps-pos computed
// it before: every millimetre printed the same or one apart, and the moves counted.
//
// libquadmath is GCC's own (it comes with g++ on Linux) and is loaded at run time: nothing that is
// built or shipped links it.
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gnss/elementary.h"
#include "gnss/log_reader.h"
#include "gnss/utm.h"
#include "pos_logs.h"
#include "test_support.h"

namespace {

using Quad = __float128;
using QuadOne = Quad (*)(Quad);
using QuadTwo = Quad (*)(Quad, Quad);

struct QuadLibrary {
    QuadOne sin = nullptr, cos = nullptr, tan = nullptr, asinh = nullptr, atanh = nullptr, sinh = nullptr,
            cosh = nullptr, atan = nullptr, sqrt = nullptr;
    QuadTwo atan2 = nullptr;
    bool loaded = false;
};

const QuadLibrary& quad() {
    static QuadLibrary q = [] {
        QuadLibrary l;
        void* h = dlopen("libquadmath.so.0", RTLD_NOW);
        if (!h) return l;
        auto one = [h](const char* name) { return reinterpret_cast<QuadOne>(dlsym(h, name)); };
        l.sin = one("sinq");
        l.cos = one("cosq");
        l.tan = one("tanq");
        l.asinh = one("asinhq");
        l.atanh = one("atanhq");
        l.sinh = one("sinhq");
        l.cosh = one("coshq");
        l.atan = one("atanq");
        l.sqrt = one("sqrtq");
        l.atan2 = reinterpret_cast<QuadTwo>(dlsym(h, "atan2q"));
        l.loaded = l.sin && l.cos && l.tan && l.asinh && l.atanh && l.sinh && l.cosh && l.atan && l.sqrt && l.atan2;
        return l;
    }();
    return q;
}

// The error of a double against the exact value, in units in the last place of the exact value
// rounded to double.
double ulps(double ours, Quad exact) {
    const double e = static_cast<double>(exact);
    if (std::isnan(ours) || std::isnan(e)) return std::isnan(ours) && std::isnan(e) ? 0 : 1e30;
    if (std::isinf(e)) return std::isinf(ours) && (ours > 0) == (e > 0) ? 0 : 1e30;
    int exponent;
    std::frexp(e == 0 ? 0x1p-1022 : e, &exponent);
    const double ulp = std::ldexp(1.0, std::max(exponent - 53, -1074));
    Quad diff = static_cast<Quad>(ours) - exact;
    if (diff < 0) diff = -diff;
    return static_cast<double>(diff / ulp);
}

// Evenly spaced values from a to b, both included, with some off-grid ones between.
std::vector<double> spread(double a, double b, int n) {
    std::vector<double> v;
    for (int i = 0; i <= n; ++i) v.push_back(a + (b - a) * i / n);
    for (int i = 0; i < n; ++i) v.push_back(a + (b - a) * (i + 0.3183098861837907) / n);
    return v;
}

struct Worst {
    double ulps = 0;
    double at = 0, at2 = 0;
};

void hold(const char* name, const char* where, const Worst& w, double bound) {
    EXPECT_LE(w.ulps, bound) << name << " on " << where << ": " << w.ulps << " ulp at " << w.at << " " << w.at2;
    std::printf("  %-6s %-28s worst %.3f ulp (bound %.0f)\n", name, where, w.ulps, bound);
}

void check_one(const char* name, const char* where, double (*ours)(double), QuadOne theirs,
               const std::vector<double>& args, double bound) {
    Worst w;
    for (double x : args) {
        const double u = ulps(ours(x), theirs(x));
        if (u > w.ulps) w = {u, x, 0};
    }
    hold(name, where, w, bound);
}

constexpr double kDeg = 0.017453292519943295;
// The eccentricity of WGS84, the bound of atanh's argument in the conformal latitude.
constexpr double kE = 0.0818191908426215;

// Arguments the projection meets: latitudes to 84 degrees, longitudes to 60 degrees from the
// meridian, twice the spherical coordinates xi' (to pi) and eta' (to about 2.7).
std::vector<double> latitudes() { return spread(-80 * kDeg, 84 * kDeg, 4000); }
std::vector<double> longitudes() { return spread(-60 * kDeg, 60 * kDeg, 4000); }

TEST(Elementary, WithinTheirBoundsAgainstLibquadmath) {
    const QuadLibrary& q = quad();
    ASSERT_TRUE(q.loaded) << "libquadmath.so.0 (GCC's, installed with g++) is needed";
    std::vector<double> angles = latitudes(), around = spread(-3.2, 3.2, 4000), far = spread(-1e6, 1e6, 20000);
    for (double x : longitudes()) angles.push_back(x);
    for (double x : {1.5707963267948966, -1.5707963267948966, 3.141592653589793, 4.71238898038469, 1e-300, 5e-324,
                     0x1p-30, 1.0e5 * 3.141592653589793})
        far.push_back(x);
    check_one("sin", "latitudes and longitudes", elementary::sin, q.sin, angles, 2);
    check_one("sin", "2 xi' in [-3.2, 3.2]", elementary::sin, q.sin, around, 2);
    check_one("sin", "[-1024, 1024]", elementary::sin, q.sin, spread(-1024, 1024, 20000), 2);
    check_one("sin", "to 1e6", elementary::sin, q.sin, far, 3);
    check_one("cos", "latitudes and longitudes", elementary::cos, q.cos, angles, 2);
    check_one("cos", "2 xi' in [-3.2, 3.2]", elementary::cos, q.cos, around, 2);
    check_one("cos", "[-1024, 1024]", elementary::cos, q.cos, spread(-1024, 1024, 20000), 2);
    check_one("cos", "to 1e6", elementary::cos, q.cos, far, 3);
    // The doubles nearest the multiples k pi/2, where the reduced argument is smallest and the
    // reduction's own error shows most: every k to 4096, and some far ones.
    std::vector<double> near_multiples, far_multiples;
    const Quad half_pi = 2 * q.atan(Quad(1));
    for (int k = 1; k <= 4096; ++k) near_multiples.push_back(static_cast<double>(k * half_pi));
    for (long k : {204551L, 409102L, 818204L, 1000003L, 524287L, 333333L})
        far_multiples.push_back(static_cast<double>(k * half_pi));
    check_one("sin", "near k pi/2, k <= 4096", elementary::sin, q.sin, near_multiples, 2);
    check_one("cos", "near k pi/2, k <= 4096", elementary::cos, q.cos, near_multiples, 2);
    check_one("tan", "near k pi/2, k <= 4096", elementary::tan, q.tan, near_multiples, 5);
    check_one("sin", "near far k pi/2", elementary::sin, q.sin, far_multiples, 3);
    check_one("cos", "near far k pi/2", elementary::cos, q.cos, far_multiples, 3);
    check_one("tan", "latitudes", elementary::tan, q.tan, latitudes(), 4);
    check_one("tan", "[-1024, 1024]", elementary::tan, q.tan, spread(-1024, 1024, 20000), 4);
    check_one("tan", "to 1e6", elementary::tan, q.tan, far, 5);

    std::vector<double> conformal = spread(-kE, kE, 4000), small = spread(-0.125, 0.125, 4000),
                        unit = spread(-0.9999999, 0.9999999, 20000);
    check_one("atanh", "e sin(phi)", elementary::atanh, q.atanh, conformal, 1);
    check_one("atanh", "(-1/8, 1/8)", elementary::atanh, q.atanh, small, 1);
    check_one("atanh", "(-1, 1)", elementary::atanh, q.atanh, unit, 4);
    check_one("sinh", "e atanh(e sin(phi))", elementary::sinh, q.sinh, spread(-0.0068, 0.0068, 4000), 3);
    check_one("sinh", "2 eta' in [-6, 6]", elementary::sinh, q.sinh, spread(-6, 6, 20000), 3);
    check_one("sinh", "to 710", elementary::sinh, q.sinh, spread(-710, 710, 20000), 3);
    check_one("cosh", "2 eta' in [-6, 6]", elementary::cosh, q.cosh, spread(-6, 6, 20000), 3);
    check_one("cosh", "to 710", elementary::cosh, q.cosh, spread(-710, 710, 20000), 3);
    check_one("asinh", "(-1/8, 1/8)", elementary::asinh, q.asinh, small, 1);
    check_one("asinh", "[-4, 4]", elementary::asinh, q.asinh, spread(-4, 4, 20000), 4);
    check_one("asinh", "to 1e300", elementary::asinh, q.asinh,
              {1e10, -3e12, 2.5e8, 1e20, 1e300, -1e300, 0x1p28, 0x1.fffffp27, 7.0e15, 1.7e308}, 4);

    // atan2 on the projection's own arguments, tau' and cos(lambda), and in every quadrant.
    Worst w;
    for (double phi : spread(-80 * kDeg, 84 * kDeg, 300))
        for (double lambda : spread(-60 * kDeg, 60 * kDeg, 300)) {
            const double y = std::tan(phi), x = std::cos(lambda);
            const double u = ulps(elementary::atan2(y, x), q.atan2(y, x));
            if (u > w.ulps) w = {u, y, x};
        }
    hold("atan2", "tau' and cos(lambda)", w, 3);
    w = {};
    for (double y : spread(-5, 5, 200))
        for (double x : spread(-5, 5, 200)) {
            const double u = ulps(elementary::atan2(y, x), q.atan2(y, x));
            if (u > w.ulps) w = {u, y, x};
        }
    hold("atan2", "every quadrant", w, 3);
}

TEST(Elementary, EdgesAsTheCLibraryHasThem) {
    const double inf = INFINITY;
    struct Edge {
        const char* what;
        double ours, theirs;
    } edges[] = {
        {"atan2(+0, -0)", elementary::atan2(0.0, -0.0), std::atan2(0.0, -0.0)},
        {"atan2(-0, -0)", elementary::atan2(-0.0, -0.0), std::atan2(-0.0, -0.0)},
        {"atan2(-0, +0)", elementary::atan2(-0.0, 0.0), std::atan2(-0.0, 0.0)},
        {"atan2(1, 0)", elementary::atan2(1, 0), std::atan2(1, 0)},
        {"atan2(-1, -inf)", elementary::atan2(-1, -inf), std::atan2(-1, -inf)},
        {"atan2(inf, inf)", elementary::atan2(inf, inf), std::atan2(inf, inf)},
        {"atan2(1, 1)", elementary::atan2(1, 1), std::atan2(1, 1)},
        {"sin(-0)", elementary::sin(-0.0), -0.0},
        {"tan(-0)", elementary::tan(-0.0), -0.0},
        {"asinh(-0)", elementary::asinh(-0.0), -0.0},
        {"atanh(1)", elementary::atanh(1), inf},
        {"atanh(-1)", elementary::atanh(-1), -inf},
        {"asinh(-inf)", elementary::asinh(-inf), -inf},
        {"sinh(-800)", elementary::sinh(-800), -inf},
        {"cosh(800)", elementary::cosh(800), inf},
        {"cosh(0)", elementary::cosh(0), 1},
        {"tan(0)", elementary::tan(0), 0},
    };
    for (const Edge& e : edges) {
        EXPECT_EQ(e.ours, e.theirs) << e.what;
        EXPECT_EQ(std::signbit(e.ours), std::signbit(e.theirs)) << e.what;
    }
    for (double nan : {elementary::sin(INFINITY), elementary::cos(1e7), elementary::atanh(1.5), elementary::sinh(NAN),
                       elementary::atan2(NAN, 1), elementary::asinh(NAN)})
        EXPECT_TRUE(std::isnan(nan));
    EXPECT_EQ(elementary::kPi, M_PI);
}

// ---------------------------------------------------------------------------------------------
// The projection as it was computed before: the same series, every step in quad precision.

void quad_forward(const UtmZone& z, double lat, double lon, double& easting, double& northing) {
    const QuadLibrary& q = quad();
    const Quad a = 6378137, f = 1 / (298257223563 / Quad(1000000000)), k0 = Quad(9996) / 10000;
    const Quad n = f / (2 - f), n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n, n6 = n5 * n;
    const Quad e = q.sqrt(f * (2 - f)), big_a = a / (1 + n) * (1 + n2 / 4 + n4 / 64 + n6 / 256);
    const Quad alpha[7] = {0,
                           n / 2 - n2 * 2 / 3 + n3 * 5 / 16 + n4 * 41 / 180 - n5 * 127 / 288 + n6 * 7891 / 37800,
                           n2 * 13 / 48 - n3 * 3 / 5 + n4 * 557 / 1440 + n5 * 281 / 630 - n6 * 1983433 / 1935360,
                           n3 * 61 / 240 - n4 * 103 / 140 + n5 * 15061 / 26880 + n6 * 167603 / 181440,
                           n4 * 49561 / 161280 - n5 * 179 / 168 + n6 * 6601661 / 7257600,
                           n5 * 34729 / 80640 - n6 * 3418889 / 1995840,
                           n6 * 212378941 / 319334400};
    const Quad pi = 4 * q.atan(Quad(1));
    const Quad phi = Quad(lat) * pi / 180, lambda = Quad(lon - utm_central_meridian(z.number)) * pi / 180;
    const Quad tau = q.tan(phi);
    const Quad sigma = q.sinh(e * q.atanh(e * tau / q.sqrt(1 + tau * tau)));
    const Quad tau1 = tau * q.sqrt(1 + sigma * sigma) - sigma * q.sqrt(1 + tau * tau);
    const Quad cl = q.cos(lambda);
    const Quad xi1 = q.atan2(tau1, cl), eta1 = q.asinh(q.sin(lambda) / q.sqrt(tau1 * tau1 + cl * cl));
    Quad xi = xi1, eta = eta1;
    for (int j = 1; j <= 6; ++j) {
        xi += alpha[j] * q.sin(2 * j * xi1) * q.cosh(2 * j * eta1);
        eta += alpha[j] * q.cos(2 * j * xi1) * q.sinh(2 * j * eta1);
    }
    easting = static_cast<double>(k0 * big_a * eta + 500000);
    northing = static_cast<double>(z.north ? k0 * big_a * xi : k0 * big_a * xi + 10000000);
}

// A coordinate as the .pos writes it, in thousandths of a metre.
long long millimetres(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.3f", v);
    std::string digits;
    for (const char* c = text; *c; ++c)
        if (*c != '.') digits += *c;
    return std::stoll(digits);
}

struct Moves {
    long long values = 0, moved = 0;
    double largest_m = 0;  // the largest difference before printing, in metres
};

void compare(Moves& m, const UtmZone& z, double lat, double lon) {
    double e, n, qe, qn;
    utm_forward(z, lat, lon, e, n);
    quad_forward(z, lat, lon, qe, qn);
    for (auto [ours, before] : {std::pair{e, qe}, std::pair{n, qn}}) {
        const long long step = millimetres(ours) - millimetres(before);
        EXPECT_LE(std::llabs(step), 1) << lat << " " << lon << ": " << ours << " against " << before;
        m.values += 1;
        m.moved += step != 0;
        m.largest_m = std::max(m.largest_m, std::fabs(ours - before));
    }
}

TEST(Elementary, ProjectionPrintsWhatQuadPrecisionPrinted) {
    ASSERT_TRUE(quad().loaded) << "libquadmath.so.0 (GCC's, installed with g++) is needed";
    Moves grid;
    for (int zone = 1; zone <= 60; ++zone)
        for (double lat : spread(-80, 84, 20))
            for (double off : spread(-60, 60, 20)) {
                const double lon = utm_central_meridian(zone) + off;
                compare(grid, {zone, lat >= 0}, lat, lon > 180 ? lon - 360 : lon < -180 ? lon + 360 : lon);
            }
    // South-western Norway and Svalbard, in the zones that stretch over them.
    for (double lat : spread(56, 64, 80))
        for (double lon : spread(3, 12, 90)) compare(grid, utm_zone(lat, lon), lat, lon);
    for (double lat : spread(72, 84, 80))
        for (double lon : spread(0, 42, 200)) compare(grid, utm_zone(lat, lon), lat, lon);
    // Every fix of the fixture log, as laygps-pos projects it.
    Moves fixture;
    const std::vector<GnssFix> fixes = fixes_of(TempDir(LAYGPS_POS_FIXTURES).read("rover.nmea"));
    ASSERT_FALSE(fixes.empty());
    for (const GnssFix& f : fixes) compare(fixture, utm_zone(f.lat, f.lon), f.lat, f.lon);
    std::printf("  grid: %lld of %lld millimetres moved by one; fixture: %lld of %lld; the largest difference "
                "%.2g m\n",
                grid.moved, grid.values, fixture.moved, fixture.values, std::max(grid.largest_m, fixture.largest_m));
    // The two differ by nanometres: a millimetre moves only where the value lies that close to the
    // middle between two printed ones.
    EXPECT_LT(std::max(grid.largest_m, fixture.largest_m), 1e-7);
    EXPECT_LE(grid.moved * 10000, grid.values) << "more than one value in 10,000 moved";
}

}  // namespace
