// The layer as a surface: the exact predicates against an exact evaluation in big integers, the
// triangulation's Delaunay property on collinear, repeated, cocircular and nudged points, the
// grid against a plane and a paraboloid and its clipping to the kept triangles, the ESRI grid and
// PNG files read back by GDAL, and the layers' names in file names. The digests of a
// triangulation and of a grid are the same constants on Linux and in the Windows build under Wine.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mappa/surface/delaunay.h"
#include "mappa/surface/esri_grid.h"
#include "mappa/surface/layer_file_name.h"
#include "mappa/surface/png.h"
#include "mappa/surface/predicates.h"
#include "mappa/surface/surface_image.h"
#include "mappa/surface/tin_grid.h"
#include "splitmix.h"
#include "test_support.h"

namespace {

// ---- Exact arithmetic for the reference: signed integers of any size ----

struct Big {
    bool negative = false;
    std::vector<uint32_t> limbs;  // least significant first, no leading zero limb
    int sign() const { return limbs.empty() ? 0 : (negative ? -1 : 1); }
};

void trim(Big& a) {
    while (!a.limbs.empty() && a.limbs.back() == 0) a.limbs.pop_back();
    if (a.limbs.empty()) a.negative = false;
}

int compare_magnitude(const Big& a, const Big& b) {
    if (a.limbs.size() != b.limbs.size()) return a.limbs.size() < b.limbs.size() ? -1 : 1;
    for (size_t i = a.limbs.size(); i-- > 0;)
        if (a.limbs[i] != b.limbs[i]) return a.limbs[i] < b.limbs[i] ? -1 : 1;
    return 0;
}

Big add_magnitudes(const Big& a, const Big& b) {
    Big r;
    uint64_t carry = 0;
    for (size_t i = 0; i < std::max(a.limbs.size(), b.limbs.size()) || carry; ++i) {
        const uint64_t s = carry + (i < a.limbs.size() ? a.limbs[i] : 0) + (i < b.limbs.size() ? b.limbs[i] : 0);
        r.limbs.push_back(static_cast<uint32_t>(s));
        carry = s >> 32;
    }
    trim(r);
    return r;
}

// |a| - |b|, given |a| >= |b|.
Big sub_magnitudes(const Big& a, const Big& b) {
    Big r;
    int64_t borrow = 0;
    for (size_t i = 0; i < a.limbs.size(); ++i) {
        int64_t d = static_cast<int64_t>(a.limbs[i]) - borrow - (i < b.limbs.size() ? b.limbs[i] : 0);
        borrow = d < 0;
        if (d < 0) d += int64_t{1} << 32;
        r.limbs.push_back(static_cast<uint32_t>(d));
    }
    trim(r);
    return r;
}

Big operator+(const Big& a, const Big& b) {
    if (a.negative == b.negative) {
        Big r = add_magnitudes(a, b);
        r.negative = a.negative && r.sign() != 0;
        return r;
    }
    const int c = compare_magnitude(a, b);
    if (c == 0) return Big{};
    Big r = c > 0 ? sub_magnitudes(a, b) : sub_magnitudes(b, a);
    r.negative = c > 0 ? a.negative : b.negative;
    return r;
}

Big operator-(const Big& a) {
    Big r = a;
    if (r.sign() != 0) r.negative = !r.negative;
    return r;
}
Big operator-(const Big& a, const Big& b) { return a + (-b); }

Big operator*(const Big& a, const Big& b) {
    Big r;
    if (a.sign() == 0 || b.sign() == 0) return r;
    r.limbs.assign(a.limbs.size() + b.limbs.size(), 0);
    for (size_t i = 0; i < a.limbs.size(); ++i) {
        uint64_t carry = 0;
        for (size_t j = 0; j < b.limbs.size() || carry; ++j) {
            const uint64_t t = r.limbs[i + j] + carry + (j < b.limbs.size() ? uint64_t{a.limbs[i]} * b.limbs[j] : 0);
            r.limbs[i + j] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
    }
    r.negative = a.negative != b.negative;
    trim(r);
    return r;
}

// The doubles of a question as integers: each v = m * 2^e becomes m * 2^(e - lowest e), so that
// a determinant's sign is the same.
struct Exact {
    int lowest = 100000;
    void see(double v) {
        if (v == 0) return;
        int e;
        std::frexp(v, &e);
        lowest = std::min(lowest, e - 53);
    }
    Big of(double v) const {
        Big r;
        if (v == 0) return r;
        int e;
        const double f = std::frexp(v, &e);
        int64_t m = static_cast<int64_t>(std::ldexp(f, 53));
        r.negative = m < 0;
        uint64_t u = static_cast<uint64_t>(m < 0 ? -m : m);
        int shift = e - 53 - lowest;
        r.limbs.assign(static_cast<size_t>(shift / 32 + 3), 0);
        const int word = shift / 32, bit = shift % 32;
        const unsigned __int128 placed = static_cast<unsigned __int128>(u) << bit;
        for (int k = 0; k < 3; ++k) r.limbs[static_cast<size_t>(word + k)] = static_cast<uint32_t>(placed >> (32 * k));
        trim(r);
        return r;
    }
};

int exact_orient(double ax, double ay, double bx, double by, double cx, double cy) {
    Exact e;
    for (double v : {ax, ay, bx, by, cx, cy}) e.see(v);
    const Big acx = e.of(ax) - e.of(cx), acy = e.of(ay) - e.of(cy), bcx = e.of(bx) - e.of(cx), bcy = e.of(by) - e.of(cy);
    return (acx * bcy - acy * bcx).sign();
}

int exact_incircle(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy) {
    Exact e;
    for (double v : {ax, ay, bx, by, cx, cy, dx, dy}) e.see(v);
    const Big adx = e.of(ax) - e.of(dx), ady = e.of(ay) - e.of(dy), bdx = e.of(bx) - e.of(dx), bdy = e.of(by) - e.of(dy),
              cdx = e.of(cx) - e.of(dx), cdy = e.of(cy) - e.of(dy);
    const Big det = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) + (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy) +
                    (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
    return det.sign();
}

int sign_of(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

using Random = SplitMix;

// A double moved by k steps of its spacing.
double nudged(double v, int k) {
    for (; k > 0; --k) v = std::nextafter(v, 1e300);
    for (; k < 0; ++k) v = std::nextafter(v, -1e300);
    return v;
}

// ---- The predicates ----

TEST(Predicates, OrientMatchesExactEvaluationOnNudgedCollinearPoints) {
    // A point near (0.5, 0.5) moved 0 to 63 steps each way, against the line through (12, 12)
    // and (24, 24): Shewchuk's own picture of where floating point gets the sign wrong.
    int zeros = 0, checked = 0;
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j) {
            const double px = nudged(0.5, i), py = nudged(0.5, j);
            for (const auto& abc : {std::array<double, 4>{12, 12, 24, 24}, std::array<double, 4>{24, 24, 12, 12},
                                    std::array<double, 4>{0.5, 0.5, 17.300000000000001, 17.300000000000001}}) {
                const int want = exact_orient(px, py, abc[0], abc[1], abc[2], abc[3]);
                ASSERT_EQ(sign_of(orient2d(px, py, abc[0], abc[1], abc[2], abc[3])), want) << i << " " << j;
                ASSERT_EQ(sign_of(orient2d(abc[0], abc[1], abc[2], abc[3], px, py)), want) << i << " " << j;
                zeros += want == 0;
                ++checked;
            }
        }
    EXPECT_GT(zeros, 64);
    EXPECT_EQ(checked, 64 * 64 * 3);
}

// Near-degenerate questions of many kinds, each answered as exact evaluation answers it.
struct PredicateCase {
    const char* name;
    double scale;   // the coordinates' spread
    double offset;  // where they are
    int nudge;      // at most this many steps of spacing moved, each coordinate
};

class PredicateCases : public ::testing::TestWithParam<PredicateCase> {};

TEST_P(PredicateCases, OrientAndInCircleMatchExactEvaluation) {
    const PredicateCase& k = GetParam();
    Random rng(0x5eed ^ static_cast<uint64_t>(k.nudge) ^ std::hash<std::string>{}(k.name));
    int orient_zeros = 0, circle_zeros = 0;
    for (int n = 0; n < 3000; ++n) {
        // Three points on a line, the third rounded onto it; or a point on a line nudged off.
        const double ax = k.offset + k.scale * rng.unit(), ay = k.offset + k.scale * rng.unit();
        const double bx = k.offset + k.scale * rng.unit(), by = k.offset + k.scale * rng.unit();
        const double t = rng.below(5) == 0 ? 0.5 : rng.unit() * 3 - 1;
        double cx = ax + t * (bx - ax), cy = ay + t * (by - ay);
        if (k.nudge > 0) {
            cx = nudged(cx, rng.below(2 * k.nudge + 1) - k.nudge);
            cy = nudged(cy, rng.below(2 * k.nudge + 1) - k.nudge);
        }
        const int o = exact_orient(ax, ay, bx, by, cx, cy);
        ASSERT_EQ(sign_of(orient2d(ax, ay, bx, by, cx, cy)), o) << n;
        ASSERT_EQ(sign_of(orient2d(bx, by, cx, cy, ax, ay)), o) << n;
        ASSERT_EQ(sign_of(orient2d(bx, by, ax, ay, cx, cy)), -o) << n;
        orient_zeros += o == 0;

        // Four points on a circle through rational angles, rounded, then nudged.
        const double ox = k.offset + k.scale * rng.unit(), oy = k.offset + k.scale * rng.unit(),
                     r = k.scale * (0.1 + rng.unit());
        double p[4][2];
        for (auto& q : p) {
            const double s = rng.below(9) - 4 + rng.below(4) * 0.25;  // (1 - s^2, 2s) / (1 + s^2)
            q[0] = ox + r * (1 - s * s) / (1 + s * s);
            q[1] = oy + r * 2 * s / (1 + s * s);
        }
        if (k.nudge > 0) {
            p[3][0] = nudged(p[3][0], rng.below(2 * k.nudge + 1) - k.nudge);
            p[3][1] = nudged(p[3][1], rng.below(2 * k.nudge + 1) - k.nudge);
        }
        const int c = exact_incircle(p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1], p[3][0], p[3][1]);
        ASSERT_EQ(sign_of(incircle(p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1], p[3][0], p[3][1])), c) << n;
        ASSERT_EQ(sign_of(incircle(p[1][0], p[1][1], p[2][0], p[2][1], p[0][0], p[0][1], p[3][0], p[3][1])), c) << n;
        ASSERT_EQ(sign_of(incircle(p[1][0], p[1][1], p[0][0], p[0][1], p[2][0], p[2][1], p[3][0], p[3][1])), -c) << n;
        circle_zeros += c == 0;
    }
    // Each kind meets the zero answers it is about.
    if (k.nudge == 0 && k.offset == 0 && k.scale == 1) {
        EXPECT_GT(orient_zeros + circle_zeros, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Surface, PredicateCases,
    ::testing::Values(PredicateCase{"unit", 1, 0, 0}, PredicateCase{"unit_nudged", 1, 0, 2},
                      PredicateCase{"utm", 200, 500000, 0}, PredicateCase{"utm_nudged", 200, 500000, 1},
                      PredicateCase{"north", 50, 5000000, 3}, PredicateCase{"mixed", 1e3, 1e-3, 1},
                      PredicateCase{"tiny", 1e-20, 1e-18, 1}, PredicateCase{"huge", 1e25, -3e25, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Predicates, SmallIntegersScaledByPowersOfTwoAreExact) {
    // Coordinates k * 2^s for small k: many collinear and cocircular questions whose answer is 0.
    Random rng(77);
    int orient_zeros = 0, circle_zeros = 0;
    for (int n = 0; n < 20000; ++n) {
        const double s = std::ldexp(1.0, rng.below(120) - 60);
        double v[8];
        for (double& c : v) c = (rng.below(9) - 4) * s;
        const int o = exact_orient(v[0], v[1], v[2], v[3], v[4], v[5]);
        ASSERT_EQ(sign_of(orient2d(v[0], v[1], v[2], v[3], v[4], v[5])), o);
        const int c = exact_incircle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
        ASSERT_EQ(sign_of(incircle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7])), c);
        orient_zeros += o == 0;
        circle_zeros += c == 0;
    }
    EXPECT_GT(orient_zeros, 1000);
    EXPECT_GT(circle_zeros, 1000);
}

TEST(Predicates, SafeCoordinates) {
    for (double v : {0.0, -0.0, 1e-30, -1e30, 5e6, 1.0}) EXPECT_TRUE(safe_coordinate(v)) << v;
    for (double v : {1e-31, -2e30, 1e300, std::nan(""), HUGE_VAL, -HUGE_VAL}) EXPECT_FALSE(safe_coordinate(v)) << v;
}

// ---- The triangulation ----

// Checks that triangles are the Delaunay triangulation of the distinct points x, y: every one
// counter-clockwise; every edge in one triangle or in two running opposite ways; the edges in one
// alone around the convex hull, with every point on it or to its left; every point a corner;
// 2n - 2 - h triangles for h points on the hull; and across every inner edge, the opposite corner
// not inside the circle (locally Delaunay everywhere is Delaunay). No triangle when all are
// collinear. Returns the number of inner edges whose four points are cocircular.
int expect_delaunay(const std::vector<double>& x, const std::vector<double>& y, const std::vector<Triangle>& t) {
    const size_t n = x.size();
    bool collinear = true;
    for (size_t i = 2; i < n && collinear; ++i) collinear = orient2d(x[0], y[0], x[1], y[1], x[i], y[i]) == 0;
    if (n < 3 || collinear) {
        EXPECT_TRUE(t.empty());
        return 0;
    }
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> opposite;  // directed edge -> the corner across
    std::vector<bool> corner(n, false);
    for (const Triangle& k : t) {
        EXPECT_TRUE(k.a < n && k.b < n && k.c < n);
        EXPECT_TRUE(k.a < k.b && k.a < k.c) << "listed from its lowest corner";
        EXPECT_GT(orient2d(x[k.a], y[k.a], x[k.b], y[k.b], x[k.c], y[k.c]), 0);
        const uint32_t v[3] = {k.a, k.b, k.c};
        for (int i = 0; i < 3; ++i) {
            corner[v[i]] = true;
            EXPECT_TRUE(opposite.emplace(std::make_pair(v[i], v[(i + 1) % 3]), v[(i + 2) % 3]).second)
                << "an edge twice in one direction";
        }
    }
    size_t hull = 0;
    int cocircular = 0;
    for (const auto& [edge, across] : opposite) {
        const auto other = opposite.find({edge.second, edge.first});
        if (other == opposite.end()) {
            ++hull;
            for (size_t p = 0; p < n; p += 1 + n / 2000)
                EXPECT_GE(orient2d(x[edge.first], y[edge.first], x[edge.second], y[edge.second], x[p], y[p]), 0);
            continue;
        }
        const double c = incircle(x[edge.first], y[edge.first], x[edge.second], y[edge.second], x[across], y[across],
                                  x[other->second], y[other->second]);
        EXPECT_LE(c, 0) << "not Delaunay across " << edge.first << "-" << edge.second;
        cocircular += c == 0;
    }
    EXPECT_EQ(std::count(corner.begin(), corner.end(), true), static_cast<long>(n));
    EXPECT_EQ(t.size(), 2 * n - 2 - hull);
    return cocircular / 2;
}

struct Points {
    std::vector<double> x, y;
    void add(double px, double py) {
        x.push_back(px);
        y.push_back(py);
    }
};

// The regular grid of side k from (x0, y0) at a spacing: every square's four corners cocircular.
Points lattice(int k, double x0, double y0, double spacing) {
    Points p;
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) p.add(x0 + i * spacing, y0 + j * spacing);
    return p;
}

struct TriangulationCase {
    const char* name;
    Points (*points)();
    bool all_cocircular_quads;  // inner edges with four cocircular points expected
};

class TriangulationCases : public ::testing::TestWithParam<TriangulationCase> {};

TEST_P(TriangulationCases, IsDelaunay) {
    const Points p = GetParam().points();
    const MergedPositions m = merge_positions(p.x, p.y);
    const std::vector<Triangle> t = delaunay_triangles(m.x, m.y);
    const int cocircular = expect_delaunay(m.x, m.y, t);
    if (GetParam().all_cocircular_quads) {
        EXPECT_GT(cocircular, 0);
    }
    // The same points in another order give the same triangles, by position.
    Points reversed = p;
    std::reverse(reversed.x.begin(), reversed.x.end());
    std::reverse(reversed.y.begin(), reversed.y.end());
    const std::vector<Triangle> u = delaunay_triangles(reversed.x, reversed.y);
    if (m.x.size() == p.x.size()) {  // no repeated point: both triangulate the same set
        auto corners = [](const Points& q, const std::vector<Triangle>& tt) {
            std::set<std::vector<double>> s;
            for (const Triangle& k : tt) {
                std::vector<std::pair<double, double>> c = {{q.x[k.a], q.y[k.a]}, {q.x[k.b], q.y[k.b]}, {q.x[k.c], q.y[k.c]}};
                std::sort(c.begin(), c.end());
                s.insert({c[0].first, c[0].second, c[1].first, c[1].second, c[2].first, c[2].second});
            }
            return s;
        };
        Points merged{m.x, m.y};
        EXPECT_EQ(corners(merged, t), corners(reversed, u));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Surface, TriangulationCases,
    ::testing::Values(
        TriangulationCase{"none", [] { return Points{}; }, false},
        TriangulationCase{"two", [] { Points p; p.add(0, 0); p.add(1, 1); return p; }, false},
        TriangulationCase{"one_triangle", [] { Points p; p.add(0, 0); p.add(1, 0); p.add(0, 1); return p; }, false},
        TriangulationCase{"three_collinear", [] { Points p; p.add(0, 0); p.add(2, 2); p.add(1, 1); return p; }, false},
        TriangulationCase{"square", [] { return lattice(2, 0, 0, 1); }, true},
        TriangulationCase{"collinear_line", [] {
            Points p;
            for (int i = 0; i < 1000; ++i) p.add(500000 + 0.25 * (i * 37 % 1000), 5000000 + 0.75 * (i * 37 % 1000));
            return p; }, false},
        TriangulationCase{"collinear_vertical", [] {
            Points p;
            for (int i = 0; i < 300; ++i) p.add(7, i * 7 % 300);
            return p; }, false},
        TriangulationCase{"collinear_then_one_off", [] {
            Points p;
            for (int i = 0; i < 300; ++i) p.add(i, 2 * i);
            p.add(nudged(150, 1), 300);
            return p; }, false},
        TriangulationCase{"repeated", [] {
            Points p;
            for (int i = 0; i < 2000; ++i) p.add(i % 7 * 0.5, i % 11 * 0.25);
            return p; }, true},
        TriangulationCase{"all_repeated", [] {
            Points p;
            for (int i = 0; i < 50; ++i) p.add(3, 4);
            return p; }, false},
        TriangulationCase{"lattice", [] { return lattice(60, 500000.5, 5000000.25, 0.5); }, true},
        TriangulationCase{"lattice_nudged_one_step", [] {
            Points p = lattice(50, 500000.5, 5000000.25, 0.5);
            Random rng(3);
            for (size_t i = 0; i < p.x.size(); ++i) {
                p.x[i] = nudged(p.x[i], rng.below(3) - 1);
                p.y[i] = nudged(p.y[i], rng.below(3) - 1);
            }
            return p; }, false},
        TriangulationCase{"on_one_circle", [] {
            // Every integer point of the circle of radius 5525 (180 of them), and its centre.
            Points p;
            const long r = 5525;
            for (long i = -r; i <= r; ++i) {
                const long j2 = r * r - i * i;
                const long j = std::lround(std::sqrt(static_cast<double>(j2)));
                if (j * j != j2) continue;
                p.add(500000 + i, 5000000 + j);
                if (j != 0) p.add(500000 + i, 5000000 - j);
            }
            return p; }, true},
        TriangulationCase{"circle_and_centre", [] {
            Points p;
            for (int k = 0; k < 360; ++k) {
                const double s = (k - 180) / 16.0;  // (1 - s^2, 2s) / (1 + s^2), rounded
                p.add(1000 * (1 - s * s) / (1 + s * s), 1000 * 2 * s / (1 + s * s));
            }
            p.add(0, 0);
            return p; }, false},
        TriangulationCase{"random", [] {
            Points p;
            Random rng(11);
            for (int i = 0; i < 20000; ++i) p.add(500000 + 300 * rng.unit(), 5000000 + 200 * rng.unit());
            return p; }, false},
        TriangulationCase{"profiles", [] {
            // Lines of picks 5 cm apart, 2 m between lines, each line slightly bent.
            Points p;
            for (int line = 0; line < 12; ++line)
                for (int k = 0; k < 800; ++k) p.add(500000 + k * 0.05, 5000000 + line * 2 + 1e-3 * (k % 13));
            return p; }, false},
        TriangulationCase{"clusters_far_apart", [] {
            Points p;
            Random rng(5);
            for (int i = 0; i < 3000; ++i) {
                const double cx = (i % 3) * 1e5, cy = (i % 3 == 1) * 1e5;
                p.add(cx + 1e-3 * rng.unit(), cy + 1e-3 * rng.unit());
            }
            return p; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Delaunay, MergedPositionsMapEveryPointAndLeaveOutTheUnsafe) {
    const std::vector<double> x = {1, 2, 1, -0.0, 0, std::nan(""), 1e31, 2};
    const std::vector<double> y = {5, 5, 5, 3, 3, 1, 1, 4};
    const MergedPositions m = merge_positions(x, y);
    EXPECT_EQ(m.x, (std::vector<double>{0, 1, 2, 2}));
    EXPECT_EQ(m.y, (std::vector<double>{3, 5, 4, 5}));
    EXPECT_EQ(m.of_point, (std::vector<uint32_t>{1, 3, 1, 0, 0, kNoPosition, kNoPosition, 2}));
    // Points repeated or unsafe, not merged first, give no triangle rather than a wrong one.
    EXPECT_TRUE(delaunay_triangles({0, 1, 0, 0}, {0, 0, 1, 0}).empty());
    EXPECT_TRUE(delaunay_triangles({0, 1, 0, 1e31}, {0, 0, 1, 0}).empty());
}

// FNV-1a over values, as the projection's test digests its bits.
struct Digest {
    uint64_t h = 1469598103934665603ull;
    void add(uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (8 * i)) & 0xff;
            h *= 1099511628211ull;
        }
    }
    void add_text(const std::string& s) {
        for (unsigned char c : s) {
            h ^= c;
            h *= 1099511628211ull;
        }
    }
};

// ---- The grid ----

// A generated site: profiles of picks 10 cm apart, 1.5 m between profiles, turned by the 3-4-5
// angle and placed at UTM coordinates; the middle profiles shorter (a bay the long triangles
// span), a pick repeated with two values around the surface's. value(x, y) gives the surface.
template <class Surface>
SurfacePoints site(Surface value, double& origin_x, double& origin_y) {
    origin_x = 500123.25;
    origin_y = 5041234.75;
    std::vector<double> x, y, v;
    for (int line = 0; line < 11; ++line) {
        const int picks = (line >= 4 && line <= 6) ? 150 : 400;
        for (int k = 0; k < picks; ++k) {
            const double u = k * 0.1, w = line * 1.5;
            const double px = origin_x + 0.8 * u - 0.6 * w, py = origin_y + 0.6 * u + 0.8 * w;
            x.push_back(px);
            y.push_back(py);
            v.push_back(value(px, py));
            if (k % 50 == 7) {  // the same position picked again, with values on each side
                x.push_back(px);
                y.push_back(py);
                v.push_back(value(px, py) + 0.25);
                v[v.size() - 2] -= 0.25;
            }
        }
    }
    x.push_back(origin_x);  // a pick without a value
    y.push_back(origin_y - 3);
    v.push_back(std::nan(""));
    return mean_at_positions(x, y, v);
}

double longest_kept_side(const SurfacePoints& p, const std::vector<Triangle>& t, double lato) {
    double longest = 0;
    for (const Triangle& k : t) {
        if (!triangle_kept(p, k, lato)) continue;
        for (auto [i, j] : {std::pair{k.a, k.b}, std::pair{k.b, k.c}, std::pair{k.c, k.a}})
            longest = std::max(longest, std::hypot(p.x[i] - p.x[j], p.y[i] - p.y[j]));
    }
    return longest;
}

// For each cell, whether its centre lies in a kept triangle: 2 strictly inside one, 1 on the
// edge of one (and in none strictly), 0 in none.
std::vector<int> coverage(const SurfaceGrid& g, const SurfacePoints& p, const std::vector<Triangle>& t, double lato) {
    std::vector<int> in(static_cast<size_t>(g.columns * g.rows), 0);
    for (const Triangle& k : t) {
        if (!triangle_kept(p, k, lato)) continue;
        const double xl = std::min({p.x[k.a], p.x[k.b], p.x[k.c]}), xh = std::max({p.x[k.a], p.x[k.b], p.x[k.c]});
        const double yl = std::min({p.y[k.a], p.y[k.b], p.y[k.c]}), yh = std::max({p.y[k.a], p.y[k.b], p.y[k.c]});
        for (int64_t r = 0; r < g.rows; ++r) {
            const double cy = cell_centre_y(g, r);
            if (cy < yl || cy > yh) continue;
            for (int64_t c = std::max<int64_t>(0, static_cast<int64_t>((xl - g.west) / g.cell) - 1);
                 c < g.columns && cell_centre_x(g, c) <= xh; ++c) {
                const double cx = cell_centre_x(g, c);
                const double o1 = orient2d(p.x[k.a], p.y[k.a], p.x[k.b], p.y[k.b], cx, cy);
                const double o2 = orient2d(p.x[k.b], p.y[k.b], p.x[k.c], p.y[k.c], cx, cy);
                const double o3 = orient2d(p.x[k.c], p.y[k.c], p.x[k.a], p.y[k.a], cx, cy);
                if (o1 < 0 || o2 < 0 || o3 < 0) continue;
                int& at = in[static_cast<size_t>(r * g.columns + c)];
                at = std::max(at, (o1 > 0 && o2 > 0 && o3 > 0) ? 2 : 1);
            }
        }
    }
    return in;
}

// Every cell with a value lies in a kept triangle, every cell strictly inside one has a value.
void expect_clipped_to_kept(const SurfaceGrid& g, const SurfacePoints& p, const std::vector<Triangle>& t, double lato) {
    const std::vector<int> in = coverage(g, p, t, lato);
    int64_t strictly = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        EXPECT_TRUE(!grid_has_value(g.value[i]) || in[i] > 0) << "a value outside the kept triangles, cell " << i;
        EXPECT_TRUE(in[i] != 2 || grid_has_value(g.value[i])) << "a hole inside a kept triangle, cell " << i;
        strictly += in[i] == 2;
    }
    EXPECT_GE(g.cells_with_value, strictly);
}

struct GridCase {
    double lato, cell;
};

class GridCases : public ::testing::TestWithParam<GridCase> {};

TEST_P(GridCases, ThePlaneIsReproducedAtEveryCell) {
    const auto [lato, cell] = GetParam();
    double x0, y0;
    auto plane = [&](double x, double y) { return 1.5 + 0.02 * (x - x0) - 0.035 * (y - y0); };
    x0 = 500123.25;
    y0 = 5041234.75;
    const SurfacePoints p = site(plane, x0, y0);
    const std::vector<Triangle> t = delaunay_triangles(p.x, p.y);
    const SurfaceGrid g = grid_surface(p, t, lato, cell);
    ASSERT_GT(g.cells_with_value, 100);
    EXPECT_EQ(g.doublings, 0);
    EXPECT_EQ(g.cell, cell);
    EXPECT_EQ(g.west, std::floor(g.west / cell) * cell);
    double worst = 0;
    for (int64_t r = 0; r < g.rows; ++r)
        for (int64_t c = 0; c < g.columns; ++c)
            if (grid_has_value(g.at(c, r)))
                worst = std::max(worst, std::fabs(g.at(c, r) - plane(cell_centre_x(g, c), cell_centre_y(g, r))));
    EXPECT_LT(worst, 1e-9);
    expect_clipped_to_kept(g, p, t, lato);
}

TEST_P(GridCases, TheParaboloidIsWithinTheBoundOfLinearInterpolation) {
    const auto [lato, cell] = GetParam();
    const double c = 0.01, xc = 500123.25 + 10, yc = 5041234.75 + 12;
    auto paraboloid = [&](double x, double y) { return c * ((x - xc) * (x - xc) + (y - yc) * (y - yc)); };
    double x0, y0;
    const SurfacePoints p = site(paraboloid, x0, y0);
    const std::vector<Triangle> t = delaunay_triangles(p.x, p.y);
    const SurfaceGrid g = grid_surface(p, t, lato, cell);
    ASSERT_GT(g.cells_with_value, 100);
    const double longest = longest_kept_side(p, t, lato);
    EXPECT_LE(longest, lato);
    const double bound = c * longest * longest / 3;
    double worst = 0;
    for (int64_t r = 0; r < g.rows; ++r)
        for (int64_t k = 0; k < g.columns; ++k) {
            if (!grid_has_value(g.at(k, r))) continue;
            const double d = g.at(k, r) - paraboloid(cell_centre_x(g, k), cell_centre_y(g, r));
            EXPECT_GE(d, -1e-9) << "a convex surface's interpolation lies above it";
            worst = std::max(worst, d);
        }
    EXPECT_LE(worst, bound + 1e-9);
    EXPECT_GT(worst, 0);
    expect_clipped_to_kept(g, p, t, lato);
}

// lato 10 keeps the long triangles across the bay of short profiles, 4 and 2 leave it blank.
INSTANTIATE_TEST_SUITE_P(Surface, GridCases,
                         ::testing::Values(GridCase{10, 0.5}, GridCase{4, 0.5}, GridCase{2, 0.25}, GridCase{1e9, 1.0},
                                           GridCase{1.6, 0.1}));

TEST(TinGrid, LatoLeavesTheBayBlank) {
    double x0, y0;
    const SurfacePoints p = site([](double, double) { return 1.0; }, x0, y0);
    const std::vector<Triangle> t = delaunay_triangles(p.x, p.y);
    const SurfaceGrid wide = grid_surface(p, t, 10, 0.5), narrow = grid_surface(p, t, 2, 0.5);
    // The bay: beyond the short profiles' end (15 m along), between the 4th and 6th profiles.
    auto in_bay = [&](const SurfaceGrid& g, int64_t c, int64_t r) {
        const double dx = cell_centre_x(g, c) - x0, dy = cell_centre_y(g, r) - y0;
        const double u = 0.8 * dx + 0.6 * dy, w = -0.6 * dx + 0.8 * dy;
        return u > 17 && u < 38 && w > 5 && w < 8.5;
    };
    int64_t wide_bay = 0, narrow_bay = 0;
    for (int64_t r = 0; r < wide.rows; ++r)
        for (int64_t c = 0; c < wide.columns; ++c) wide_bay += in_bay(wide, c, r) && grid_has_value(wide.at(c, r));
    for (int64_t r = 0; r < narrow.rows; ++r)
        for (int64_t c = 0; c < narrow.columns; ++c) narrow_bay += in_bay(narrow, c, r) && grid_has_value(narrow.at(c, r));
    EXPECT_GT(wide_bay, 100);
    EXPECT_EQ(narrow_bay, 0);
    EXPECT_LT(narrow.triangles_kept, wide.triangles_kept);
}

TEST(TinGrid, CentresOnEdgesAndCornersLeaveNoHole) {
    // Points at cell centres: every inner centre is a corner or on an edge that two triangles
    // share, and each is filled, once.
    // The lattice's points at every other centre, so that the centres between are on its edges
    // and its squares' diagonals.
    std::vector<double> x, y, v;
    for (int i = 0; i < 21; ++i)
        for (int j = 0; j < 21; ++j) {
            x.push_back(0.125 + 0.5 * i);
            y.push_back(0.125 + 0.5 * j);
            v.push_back(i + 100.0 * j);
        }
    const SurfacePoints p = mean_at_positions(x, y, v);
    const SurfaceGrid g = grid_surface(p, delaunay_triangles(p.x, p.y), 10, 0.25);
    EXPECT_EQ(g.west, 0);
    EXPECT_EQ(g.south, 0);
    ASSERT_EQ(g.columns, 41);
    ASSERT_EQ(g.rows, 41);
    // Every centre has the plane's value, but those on the hull's right and bottom edges, which
    // are left to the triangles beyond.
    for (int64_t r = 0; r + 1 < g.rows; ++r)
        for (int64_t c = 0; c + 1 < g.columns; ++c) {
            const double want = (cell_centre_x(g, c) - 0.125) / 0.5 + 100 * (cell_centre_y(g, r) - 0.125) / 0.5;
            ASSERT_TRUE(grid_has_value(g.at(c, r))) << c << " " << r;
            EXPECT_NEAR(g.at(c, r), want, 1e-9) << c << " " << r;
        }
}

TEST(TinGrid, TheCellDoublesUntilTheGridFits) {
    // A square of 5 km: 10,000^2 cells of 0.5 m, 2,500^2 of 2 m.
    const SurfacePoints p = mean_at_positions({0, 5000, 0, 5000}, {0, 0, 5000, 5000}, {1, 2, 3, 4});
    const std::vector<Triangle> t = delaunay_triangles(p.x, p.y);
    ASSERT_EQ(t.size(), 2u);
    const SurfaceGrid g = grid_surface(p, t, 1e9, 0.5);
    EXPECT_EQ(g.doublings, 2);
    EXPECT_EQ(g.cell, 2.0);
    EXPECT_EQ(g.cell_asked, 0.5);
    EXPECT_EQ(g.columns, 2501);
    EXPECT_EQ(g.rows, 2501);
    EXPECT_LE(g.columns * g.rows, kMostGridCells);
    EXPECT_EQ(g.cells_with_value, 2500 * 2500);
    // Kept by lato or not: 10 m keeps neither of the two triangles.
    EXPECT_EQ(grid_surface(p, t, 10, 0.5).columns, 0);
    for (double bad : {0.0, -1.0, std::nan(""), HUGE_VAL}) EXPECT_EQ(grid_surface(p, t, 10, bad).columns, 0);
}

TEST(TinGrid, MeansAtRepeatedPositions) {
    const SurfacePoints p = mean_at_positions({2, 1, 2, 2, 1, 3}, {0, 0, 0, 0, 0, 0}, {1, 5, 2, 6, std::nan(""), HUGE_VAL});
    EXPECT_EQ(p.x, (std::vector<double>{1, 2}));
    EXPECT_EQ(p.value, (std::vector<double>{5, 3}));
}

// ---- The files ----

TEST(EsriGrid, TextOfASmallGridAndTheUtmPrj) {
    SurfaceGrid g;
    g.columns = 3;
    g.rows = 2;
    g.west = 500000.5;
    g.south = 4999999;
    g.cell = 0.5;
    g.value = {1.23449, -0.0001, std::nan(""), 2, std::nan(""), -12.3456};
    EXPECT_EQ(esri_grid_text(g),
              "ncols         3\nnrows         2\nxllcorner     500000.500000\nyllcorner     4999999.000000\n"
              "cellsize      0.500000\nNODATA_value  -9999\n1.234 0.000 -9999\n2.000 -9999 -12.346\n");
    EXPECT_EQ(esri_utm_prj(32, true),
              "PROJCS[\"WGS_1984_UTM_Zone_32N\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\","
              "6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],"
              "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Easting\",500000.0],"
              "PARAMETER[\"False_Northing\",0.0],PARAMETER[\"Central_Meridian\",9.0],PARAMETER[\"Scale_Factor\",0.9996],"
              "PARAMETER[\"Latitude_Of_Origin\",0.0],UNIT[\"Meter\",1.0]]");
    EXPECT_NE(esri_utm_prj(1, false).find("Zone_1S\",") , std::string::npos);
    EXPECT_NE(esri_utm_prj(1, false).find("False_Northing\",10000000.0]"), std::string::npos);
    EXPECT_NE(esri_utm_prj(1, false).find("Central_Meridian\",-177.0]"), std::string::npos);
    EXPECT_NE(esri_utm_prj(60, true).find("Central_Meridian\",177.0]"), std::string::npos);
    EXPECT_EQ(esri_utm_prj(0, true), "");
    EXPECT_EQ(esri_utm_prj(61, true), "");
}

bool have_gdal() { return std::system("command -v gdalinfo >/dev/null 2>&1 && command -v gdallocationinfo >/dev/null 2>&1") == 0; }

// A command's standard output, run in a folder.
std::string output_of(const TempDir& dir, const std::string& command) {
    const std::string out = dir.path("command-output.txt");
    if (std::system(("cd '" + dir.dir + "' && " + command + " >'" + out + "' 2>&1").c_str()) != 0) return "(failed)";
    return dir.read("command-output.txt");
}

TEST(EsriGrid, GdalReadsTheGridWithItsZone) {
    if (!have_gdal()) GTEST_SKIP() << "no gdalinfo (apt-get install gdal-bin)";
    double x0, y0;
    auto plane = [&](double x, double y) { return 2 + 0.01 * (x - 500123.25) + 0.02 * (y - 5041234.75); };
    const SurfacePoints p = site(plane, x0, y0);
    const SurfaceGrid g = grid_surface(p, delaunay_triangles(p.x, p.y), 10, 0.5);
    TempDir dir;
    for (auto [zone, north] : {std::pair{32, true}, std::pair{33, false}}) {
        const std::string name = format<"grid%d">(zone);
        dir.write(name + ".asc", esri_grid_text(g));
        dir.write(name + ".prj", esri_utm_prj(zone, north));
        const std::string info = output_of(dir, "gdalinfo " + name + ".asc");
        EXPECT_NE(info.find(format<"Size is %ld, %ld">(g.columns, g.rows)), std::string::npos) << info;
        EXPECT_NE(info.find(format<"UTM zone %d%s">(zone, north ? "N" : "S")), std::string::npos) << info;
        // GDAL knows the zone by its EPSG conversion: 16032 for 32N, 17033 for 33S.
        EXPECT_NE(info.find(format<"PROJCRS[\"WGS 84 / UTM zone %d%s\"">(zone, north ? "N" : "S")), std::string::npos) << info;
        EXPECT_NE(info.find(north ? "ID[\"EPSG\",16032]" : "ID[\"EPSG\",17033]"), std::string::npos) << info;
        EXPECT_NE(info.find(format<"PARAMETER[\"Longitude of natural origin\",%d,">(6 * zone - 183)), std::string::npos);
        EXPECT_NE(info.find(format<"PARAMETER[\"False northing\",%s,">(north ? "0" : "10000000")), std::string::npos);
        EXPECT_NE(info.find("Pixel Size = (0.500000000000000,-0.500000000000000)"), std::string::npos) << info;
        EXPECT_NE(info.find("NoData Value=-9999"), std::string::npos) << info;
        // Values read back at cells with one and without, by pixel and line, all in one run.
        std::string cells;
        std::vector<std::pair<int64_t, int64_t>> asked;
        for (int64_t r = 0; r < g.rows; r += 3)
            for (int64_t c = r % 5; c < g.columns; c += 7) {
                cells += format<"%ld %ld\n">(c, r);
                asked.push_back({c, r});
            }
        dir.write("cells.txt", cells);
        std::istringstream values(output_of(dir, "gdallocationinfo -valonly " + name + ".asc <cells.txt"));
        int with = 0, without = 0;
        for (auto [c, r] : asked) {
            std::string v;
            ASSERT_TRUE(std::getline(values, v)) << c << " " << r;
            if (grid_has_value(g.at(c, r))) {
                // GDAL holds the grid's values as single-precision floats.
                EXPECT_NEAR(std::strtod(v.c_str(), nullptr), g.at(c, r), 6e-4) << c << " " << r << " " << v;
                ++with;
            } else {
                EXPECT_EQ(v, "-9999") << c << " " << r;
                ++without;
            }
        }
        EXPECT_GT(without, 5);
        EXPECT_GT(with, 5);
    }
}

TEST(EsriGrid, SameTrianglesGridAndImageOnEverySystem) {
    double x0, y0;
    const double c = 0.013, xc = 500123.25 + 7, yc = 5041234.75 + 9;
    const SurfacePoints p = site([&](double x, double y) { return 1 + c * ((x - xc) * (x - xc) + (y - yc) * (y - yc)); },
                                 x0, y0);
    const std::vector<Triangle> t = delaunay_triangles(p.x, p.y);
    Digest triangles, grid;
    for (const Triangle& k : t) triangles.add(uint64_t{k.a} << 40 | uint64_t{k.b} << 20 | k.c);
    const SurfaceGrid g = grid_surface(p, t, 4, 0.25);
    grid.add_text(esri_grid_text(g));
    grid.add_text(png_bytes(surface_image(g, 100).image));
    Random rng(2024);
    std::vector<double> x, y;
    for (int i = 0; i < 50000; ++i) {
        x.push_back(500000 + 100 * rng.unit());
        y.push_back(5000000 + 100 * rng.unit());
    }
    for (const Triangle& k : delaunay_triangles(x, y)) triangles.add(uint64_t{k.a} << 40 | uint64_t{k.b} << 20 | k.c);
    std::printf("  digests: triangles %016llx, grid %016llx\n", static_cast<unsigned long long>(triangles.h),
                static_cast<unsigned long long>(grid.h));
    EXPECT_EQ(triangles.h, 0xadbb6aa8147fef64ull);
    EXPECT_EQ(grid.h, 0x70ae9a5344dd5d5aull);
}

TEST(Png, ChecksAndBase64OnKnownVectors) {
    EXPECT_EQ(crc32_of("123456789"), 0xCBF43926u);
    EXPECT_EQ(crc32_of("6789", crc32_of("12345")), 0xCBF43926u);
    EXPECT_EQ(crc32_of(""), 0u);
    EXPECT_EQ(adler32_of("Wikipedia"), 0x11E60398u);
    EXPECT_EQ(adler32_of("pedia", adler32_of("Wiki")), 0x11E60398u);
    EXPECT_EQ(adler32_of(std::string(100000, '\xff')), 0x149a302cu);  // the sums reduced on the way
    const std::pair<const char*, const char*> rfc4648[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                           {"foo", "Zm9v"},   {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                                                           {"foobar", "Zm9vYmFy"}};
    for (auto [plain, coded] : rfc4648) EXPECT_EQ(base64_text(plain), coded);
    EXPECT_EQ(base64_text(std::string("\x89PNG\r\n\x1a\n", 8)), "iVBORw0KGgo=");
}

TEST(Png, StoredBlocksAndChunksByteForByte) {
    PngImage one;
    one.width = 1;
    one.height = 1;
    one.pixels = {255, 0, 0};
    const std::string png = png_bytes(one);
    // Signature; IHDR 1x1, 8 bits, colour 2; IDAT: 78 01, one final stored block of 4 bytes
    // (filter 0, then the pixel), Adler-32; IEND.
    const std::string idat("\x78\x01\x01\x04\x00\xfb\xff\x00\xff\x00\x00\x03\x01\x01\x00", 15);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png.substr(8, 8), std::string("\x00\x00\x00\x0dIHDR", 8));
    EXPECT_EQ(png.substr(16, 13), std::string("\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00\x00\x00", 13));
    EXPECT_EQ(png.substr(33, 8), std::string("\x00\x00\x00\x0fIDAT", 8));
    EXPECT_EQ(png.substr(41, 15), idat);
    EXPECT_EQ(png.substr(png.size() - 12), std::string("\x00\x00\x00\x00IEND\xae\x42\x60\x82", 12));
    EXPECT_EQ(adler32_of(std::string("\x00\xff\x00\x00", 4)), 0x03010100u);
    // Refused: no pixels, the wrong number of bytes, an index past the palette.
    EXPECT_EQ(png_bytes(PngImage{}), "");
    PngImage wrong = one;
    wrong.pixels.push_back(0);
    EXPECT_EQ(png_bytes(wrong), "");
    PngImage indexed{2, 1, PngColour::indexed, {0, 2}, {1, 2, 3, 4, 5, 6}, {}};
    EXPECT_EQ(png_bytes(indexed), "");
    indexed.pixels = {0, 1};
    EXPECT_NE(png_bytes(indexed), "");
}

TEST(Png, GdalReadsTheImageBack) {
    if (!have_gdal()) GTEST_SKIP() << "no gdalinfo (apt-get install gdal-bin)";
    TempDir dir;
    // 300 x 100 RGBA: 120,100 bytes of rows, so two stored blocks and a part.
    PngImage rgba;
    rgba.width = 300;
    rgba.height = 100;
    rgba.colour = PngColour::rgba;
    for (uint32_t y = 0; y < rgba.height; ++y)
        for (uint32_t x = 0; x < rgba.width; ++x)
            for (uint32_t b : {x % 256, y * 2, (x + y) % 256, x < 10 ? 0u : 255u}) rgba.pixels.push_back(static_cast<uint8_t>(b));
    dir.write("rgba.png", png_bytes(rgba));
    const std::string info = output_of(dir, "gdalinfo rgba.png");
    EXPECT_NE(info.find("Driver: PNG/Portable Network Graphics"), std::string::npos) << info;
    EXPECT_NE(info.find("Size is 300, 100"), std::string::npos) << info;
    EXPECT_NE(info.find("Band 4 Block=300x1 Type=Byte, ColorInterp=Alpha"), std::string::npos) << info;
    EXPECT_EQ(output_of(dir, "gdallocationinfo -valonly rgba.png 270 45"), "14\n90\n59\n255\n");
    EXPECT_EQ(output_of(dir, "gdallocationinfo -valonly rgba.png 3 99"), "3\n198\n102\n0\n");
    // Indexed, with the first colour transparent.
    PngImage indexed{4, 3, PngColour::indexed, {0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 2, 2}, {0, 0, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90}, {0}};
    dir.write("indexed.png", png_bytes(indexed));
    const std::string palette = output_of(dir, "gdalinfo indexed.png");
    EXPECT_NE(palette.find("Size is 4, 3"), std::string::npos) << palette;
    EXPECT_NE(palette.find("ColorInterp=Palette"), std::string::npos) << palette;
    EXPECT_NE(palette.find("1: 10,20,30,255"), std::string::npos) << palette;
    EXPECT_NE(palette.find("0: 0,0,0,0"), std::string::npos) << palette;
    EXPECT_EQ(output_of(dir, "gdallocationinfo -valonly indexed.png 1 1"), "2\n");
}

TEST(SurfaceImage, ColoursByTheScaleAndBlankWithoutValue) {
    SurfaceGrid g;
    g.columns = 3;
    g.rows = 2;
    g.cell = 0.5;
    g.value = {1, std::nan(""), 3, 2, 5, std::nan("")};
    g.cells_with_value = 4;
    const SurfaceImage s = surface_image(g);
    EXPECT_EQ(s.low, 1);
    EXPECT_EQ(s.high, 5);
    EXPECT_EQ(s.cells_a_pixel, 1);
    EXPECT_EQ(s.image.width, 3u);
    EXPECT_EQ(s.image.height, 2u);
    EXPECT_EQ(s.image.pixels, (std::vector<uint8_t>{1, 0, 128, 65, 255, 0}));
    EXPECT_EQ(s.image.palette.size(), 3u * 256);
    EXPECT_EQ(s.image.opacity, std::vector<uint8_t>{0});
    EXPECT_NE(png_bytes(s.image), "");
    // The scale's ends and middle: its anchors.
    EXPECT_EQ(scale_colour(0), (std::array<uint8_t, 3>{48, 18, 110}));
    EXPECT_EQ(scale_colour(127), (std::array<uint8_t, 3>{30, 150, 140}));
    EXPECT_EQ(scale_colour(254), (std::array<uint8_t, 3>{250, 230, 40}));
    // A wide grid: squares of 3 x 3 cells, each the mean of its cells with a value.
    SurfaceGrid wide;
    wide.columns = 2500;
    wide.rows = 4;
    wide.cell = 1;
    for (int64_t r = 0; r < wide.rows; ++r)
        for (int64_t c = 0; c < wide.columns; ++c) wide.value.push_back(c < 3 && r < 3 ? (c == 0 ? 0.0 : std::nan("")) : 1.0);
    wide.value[3] = 0.5;  // row 0, column 3: in the second square of the first row with seven 1s and another 0.5
    wide.value[4] = 0.5;
    wide.cells_with_value = 2500 * 4 - 6;
    const SurfaceImage w = surface_image(wide);
    EXPECT_EQ(w.cells_a_pixel, 3);
    EXPECT_EQ(w.image.width, 834u);
    EXPECT_EQ(w.image.height, 2u);
    EXPECT_EQ(w.image.pixels[0], 1);                            // three 0s
    EXPECT_EQ(w.image.pixels[1], 1 + static_cast<int>(254 * (8.0 / 9) + 0.5));  // (7 + 0.5 + 0.5) / 9
    EXPECT_EQ(w.image.pixels[834], 255);                        // the last row of cells: 1s
    EXPECT_TRUE(surface_image(SurfaceGrid{}).image.pixels.empty());
}

// ---- The layers' names ----

TEST(LayerFileNames, SafeAndDistinct) {
    const std::string forty(40, 'a');
    const struct {
        std::vector<std::string> layers, names;
    } cases[] = {
        {{"L1", "strato_2", "A-b"}, {"L1", "strato_2", "A-b"}},
        {{"../x"}, {"___x"}},
        {{"a/b\\c:d*e?f\"g<h>i|j k.l"}, {"a_b_c_d_e_f_g_h_i_j_k_l"}},
        {{"ghiaia \xc3\xa8"}, {"ghiaia___"}},
        {{""}, {"_"}},
        {{"x", "x", "x"}, {"x", "x-2", "x-3"}},
        {{"a.b", "a/b", "a_b"}, {"a_b", "a_b-2", "a_b-3"}},
        {{"Strato", "strato", "STRATO"}, {"Strato", "strato-2", "STRATO-3"}},
        {{"x", "x", "x-2"}, {"x", "x-2", "x-2-2"}},
        {{forty + "b", forty + "c"}, {forty, std::string(38, 'a') + "-2"}},
        {{std::string(45, '.')}, {std::string(40, '_')}},
    };
    for (const auto& k : cases) {
        const std::vector<std::string> got = layer_file_names(k.layers);
        EXPECT_EQ(got, k.names) << k.layers[0];
        for (const std::string& n : got) EXPECT_LE(n.size(), kLayerNameBytes);
    }
    std::vector<std::string> many(12, "L");
    const std::vector<std::string> got = layer_file_names(many);
    EXPECT_EQ(got[11], "L-12");
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), 12u);
}

}  // namespace
