// bench_surface: the Delaunay triangulation of random points in a square, at 125,000, 250,000,
// 500,000 and a million points: the best of three runs each, and the time over n log2 n, which
// stays level when the cost grows as n log n. The points are the same on every run (a fixed
// seed), with UTM-like coordinates (a 1 km square at 500 km, 5,000 km). Then the million
// points' surface on a grid of nearly the most cells allowed, and its ESRI text. The million
// points' triangulation is checked: 2n - 2 - h triangles for h edges on the hull, and across every
// inner edge the opposite corner not inside the circle (the exact incircle), which makes it the
// Delaunay triangulation.
// Usage: bench_surface [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "mappa/surface/delaunay.h"
#include "mappa/surface/esri_grid.h"
#include "mappa/surface/predicates.h"
#include "mappa/surface/tin_grid.h"
#include "splitmix.h"

namespace {

// Whether triangles are the Delaunay triangulation of x, y: each inner edge locally Delaunay, and
// as many triangles as a triangulation of all the points has. Prints what it found.
bool check_delaunay(const std::vector<double>& x, const std::vector<double>& y, const std::vector<Triangle>& t) {
    struct Side {
        uint64_t key;       // the edge's two ends, the lower first
        uint32_t a, b, c;   // its triangle, from the edge: a b along it, c across
    };
    std::vector<Side> sides;
    sides.reserve(3 * t.size());
    for (const Triangle& k : t) {
        const uint32_t v[3] = {k.a, k.b, k.c};
        for (int i = 0; i < 3; ++i) {
            const uint32_t a = v[i], b = v[(i + 1) % 3], c = v[(i + 2) % 3];
            sides.push_back({a < b ? uint64_t{a} << 32 | b : uint64_t{b} << 32 | a, a, b, c});
        }
    }
    std::sort(sides.begin(), sides.end(), [](const Side& p, const Side& q) { return p.key < q.key; });
    size_t hull = 0, inner = 0, bad = 0;
    for (size_t i = 0; i < sides.size();) {
        if (i + 1 < sides.size() && sides[i + 1].key == sides[i].key) {
            const Side& p = sides[i];
            const uint32_t d = sides[i + 1].c;
            bad += incircle(x[p.a], y[p.a], x[p.b], y[p.b], x[p.c], y[p.c], x[d], y[d]) > 0;
            ++inner;
            i += 2;
        } else {
            ++hull;
            ++i;
        }
    }
    const bool right = bad == 0 && t.size() == 2 * x.size() - 2 - hull;
    std::printf("  checked: %zu inner edges, %zu not locally Delaunay; %zu triangles for 2n - 2 - h = %zu: %s\n", inner,
                bad, t.size(), 2 * x.size() - 2 - hull, right ? "right" : "WRONG");
    return right;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::printf("the Delaunay triangulation of n random points: best of %d runs\n", rounds);
    std::printf("  %10s %12s %12s %22s\n", "n", "triangles", "seconds", "ns / (n log2 n)");
    double first = 0, last = 0;
    std::vector<double> x, y;
    std::vector<Triangle> triangles;
    for (size_t n : {125000u, 250000u, 500000u, 1000000u}) {
        SplitMix random{2024};
        x.assign(n, 0);
        y.assign(n, 0);
        for (size_t i = 0; i < n; ++i) {
            x[i] = 500000 + 1000 * random.unit();
            y[i] = 5000000 + 1000 * random.unit();
        }
        double best = 1e30;
        for (int r = 0; r < rounds; ++r) {
            const auto start = std::chrono::steady_clock::now();
            triangles = delaunay_triangles(x, y);
            best = std::min(best, seconds_since(start));
        }
        const double per = best / (static_cast<double>(n) * std::log2(static_cast<double>(n))) * 1e9;
        if (first == 0) first = per;
        last = per;
        std::printf("  %10zu %12zu %12.3f %22.2f\n", n, triangles.size(), best, per);
    }
    std::printf("time / (n log2 n) at a million points against 125,000: %.2f (1 is n log n exactly)\n", last / first);
    const bool right = check_delaunay(x, y, triangles);

    // The million points with the values of a tilted plane, on cells of 0.26 m (3,847 a side).
    std::vector<double> value(x.size());
    for (size_t i = 0; i < x.size(); ++i) value[i] = 2 + 0.001 * (x[i] - 500000) - 0.002 * (y[i] - 5000000);
    auto start = std::chrono::steady_clock::now();
    const SurfacePoints points = mean_at_positions(x, y, value);
    const double merging = seconds_since(start);
    triangles = delaunay_triangles(points.x, points.y);  // by the merged points' indices
    start = std::chrono::steady_clock::now();
    const SurfaceGrid grid = grid_surface(points, triangles, 10, 0.26);
    const double gridding = seconds_since(start);
    start = std::chrono::steady_clock::now();
    const size_t bytes = esri_grid_text(grid).size();
    const double writing = seconds_since(start);
    std::printf("the million points' surface: %lld x %lld cells of %.2f m, %lld with a value\n",
                static_cast<long long>(grid.columns), static_cast<long long>(grid.rows), grid.cell,
                static_cast<long long>(grid.cells_with_value));
    std::printf("  %-34s %8.3f s\n", "means at distinct positions", merging);
    std::printf("  %-34s %8.3f s   %.1f ns a cell\n", "grid, triangle by triangle", gridding,
                gridding / static_cast<double>(grid.columns * grid.rows) * 1e9);
    std::printf("  %-34s %8.3f s   %.1f MB\n", "ESRI ASCII text", writing, static_cast<double>(bytes) / 1e6);
    return right ? 0 : 1;
}
