#include "mappa/surface/tin_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "mappa/surface/predicates.h"

SurfacePoints mean_at_positions(const std::vector<double>& x, const std::vector<double>& y,
                                const std::vector<double>& value) {
    const size_t n = std::min({x.size(), y.size(), value.size()});
    std::vector<double> px, py;
    px.reserve(n);
    py.reserve(n);
    std::vector<size_t> taken;
    taken.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (!std::isfinite(value[i])) continue;
        px.push_back(x[i]);
        py.push_back(y[i]);
        taken.push_back(i);
    }
    const MergedPositions m = merge_positions(px, py);
    SurfacePoints s;
    s.x = m.x;
    s.y = m.y;
    s.value.assign(m.x.size(), 0);
    std::vector<uint32_t> count(m.x.size(), 0);
    for (size_t k = 0; k < taken.size(); ++k) {
        const uint32_t at = m.of_point[k];
        if (at == kNoPosition) continue;
        s.value[at] += value[taken[k]];
        ++count[at];
    }
    for (size_t i = 0; i < s.value.size(); ++i) s.value[i] /= count[i];
    return s;
}

namespace {

double squared_side(const SurfacePoints& p, uint32_t i, uint32_t j) {
    const double dx = p.x[j] - p.x[i], dy = p.y[j] - p.y[i];
    return dx * dx + dy * dy;
}

// The linear interpolation in a triangle a, b, c. In a triangle of a fair shape, by its slope:
// va + gx (px - ax) + gy (py - ay). In a sliver, where the slope can be steep across it and the
// sum cancel, by the barycentric weights: va + lb (vb - va) + lc (vc - va), lb and lc ratios of
// cross products; the weights of a point inside lie in [0, 1], so that the value is as good as
// the corners'. The slope and the weights come from cross products computed without cancellation
// (determinant2). The value is held within the corners' least and greatest all the same.
struct Interpolation {
    double ax, ay, va, bx, by, bv, cx, cy, cv, area, gx, gy, low, high;
    bool sliver;
    double at(double px, double py) const {
        const double dx = px - ax, dy = py - ay;
        double v;
        if (!sliver) {
            v = va + gx * dx + gy * dy;
        } else {
            const double lb = determinant2(dx, dy, cx, cy) / area, lc = determinant2(bx, by, dx, dy) / area;
            v = va + lb * bv + lc * cv;
        }
        return v < low ? low : (v > high ? high : v);
    }
};

Interpolation interpolation_of(const SurfacePoints& p, const Triangle& t) {
    Interpolation f;
    f.ax = p.x[t.a];
    f.ay = p.y[t.a];
    f.va = p.value[t.a];
    f.bx = p.x[t.b] - f.ax;
    f.by = p.y[t.b] - f.ay;
    f.bv = p.value[t.b] - f.va;
    f.cx = p.x[t.c] - f.ax;
    f.cy = p.y[t.c] - f.ay;
    f.cv = p.value[t.c] - f.va;
    f.area = determinant2(f.bx, f.by, f.cx, f.cy);  // twice the area
    f.low = std::min({p.value[t.a], p.value[t.b], p.value[t.c]});
    f.high = std::max({p.value[t.a], p.value[t.b], p.value[t.c]});
    if (!(f.area > 0)) {
        // Too thin to have an area in doubles: the corners' mean.
        f.va = (p.value[t.a] + p.value[t.b] + p.value[t.c]) / 3;
        f.bv = f.cv = f.gx = f.gy = 0;
        f.area = 1;
        f.sliver = false;
        return f;
    }
    // A sliver: twice its area below 2^-10 of its longest side squared (its height below 2^-10
    // of that side), so that the slope times the side may exceed the values' range 2^10 times.
    const double dx = f.cx - f.bx, dy = f.cy - f.by;
    const double longest = std::max({f.bx * f.bx + f.by * f.by, f.cx * f.cx + f.cy * f.cy, dx * dx + dy * dy});
    f.sliver = f.area < longest / 1024;
    f.gx = determinant2(f.bv, f.by, f.cv, f.cy) / f.area;
    f.gy = determinant2(f.bx, f.bv, f.cx, f.cv) / f.area;
    return f;
}

// Whether the edge from u to v belongs to the triangle on its left when a point lies on it: when
// it runs downwards, or leftwards when level. Of a triangle's neighbour across the edge, which
// runs it the other way, exactly one owns it.
bool owns_edge(double ux, double uy, double vx, double vy) { return vy < uy || (vy == uy && vx < ux); }

struct Corners {
    double x[3], y[3];
};

// Whether (px, py) lies in the triangle (counter-clockwise), its edges owned by owns_edge.
bool inside(const Corners& k, double px, double py) {
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        const double o = orient2d(k.x[i], k.y[i], k.x[j], k.y[j], px, py);
        if (o < 0) return false;
        if (o == 0 && !owns_edge(k.x[i], k.y[i], k.x[j], k.y[j])) return false;
    }
    return true;
}

// Fills the cells of the grid whose centres lie in one triangle.
void fill_triangle(SurfaceGrid& g, const SurfacePoints& p, const Triangle& t) {
    const Corners k = {{p.x[t.a], p.x[t.b], p.x[t.c]}, {p.y[t.a], p.y[t.b], p.y[t.c]}};
    const Interpolation f = interpolation_of(p, t);
    const double ylow = std::min({k.y[0], k.y[1], k.y[2]}), yhigh = std::max({k.y[0], k.y[1], k.y[2]});
    // Rows whose centre may lie within the triangle's height, a row more each way.
    const double last_row = static_cast<double>(g.rows - 1);
    const double r_from = std::clamp(std::floor(g.rows - 0.5 - (yhigh - g.south) / g.cell) - 1, 0.0, last_row);
    const double r_to = std::clamp(std::ceil(g.rows - 0.5 - (ylow - g.south) / g.cell) + 1, 0.0, last_row);
    const double last_column = static_cast<double>(g.columns - 1);
    for (int64_t r = static_cast<int64_t>(r_from); r <= static_cast<int64_t>(r_to); ++r) {
        const double yc = cell_centre_y(g, r);
        if (yc < ylow || yc > yhigh) continue;
        // Where the row's line crosses the edges, each crossing held within its edge's span.
        double xl = std::numeric_limits<double>::infinity(), xr = -xl;
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3;
            const double y0 = k.y[i], y1 = k.y[j];
            if ((yc < y0 && yc < y1) || (yc > y0 && yc > y1)) continue;
            double xc;
            if (y0 == y1) {
                xl = std::min({xl, k.x[i], k.x[j]});
                xr = std::max({xr, k.x[i], k.x[j]});
                continue;
            }
            xc = k.x[i] + (yc - y0) * (k.x[j] - k.x[i]) / (y1 - y0);
            xc = std::clamp(xc, std::min(k.x[i], k.x[j]), std::max(k.x[i], k.x[j]));
            xl = std::min(xl, xc);
            xr = std::max(xr, xc);
        }
        if (!(xl <= xr)) continue;
        // The centres from one before the span to one past it, searched exactly from each end:
        // those inside are one run, the triangle being convex. (The span is right to far less
        // than a cell; should a centre at an end of the search be inside, the run is followed
        // beyond it.)
        const int64_t c_from = static_cast<int64_t>(std::clamp(std::ceil((xl - g.west) / g.cell - 0.5) - 1, 0.0, last_column));
        const int64_t c_to = static_cast<int64_t>(std::clamp(std::floor((xr - g.west) / g.cell - 0.5) + 1, 0.0, last_column));
        int64_t first = c_from;
        while (first <= c_to && !inside(k, cell_centre_x(g, first), yc)) ++first;
        if (first > c_to) continue;
        if (first == c_from)
            while (first > 0 && inside(k, cell_centre_x(g, first - 1), yc)) --first;
        int64_t last = c_to;
        while (last > first && !inside(k, cell_centre_x(g, last), yc)) --last;
        if (last == c_to)
            while (last + 1 < g.columns && inside(k, cell_centre_x(g, last + 1), yc)) ++last;
        double* row = g.value.data() + r * g.columns;
        for (int64_t c = first; c <= last; ++c) row[c] = f.at(cell_centre_x(g, c), yc);
    }
}

}  // namespace

bool triangle_kept(const SurfacePoints& points, const Triangle& t, double lato) {
    const double most = lato * lato;
    return lato >= 0 && squared_side(points, t.a, t.b) <= most && squared_side(points, t.b, t.c) <= most &&
           squared_side(points, t.c, t.a) <= most;
}

double cell_centre_x(const SurfaceGrid& g, int64_t column) {
    return g.west + (static_cast<double>(column) + 0.5) * g.cell;
}

double cell_centre_y(const SurfaceGrid& g, int64_t row) {
    return g.south + (static_cast<double>(g.rows - row) - 0.5) * g.cell;
}

SurfaceGrid grid_surface(const SurfacePoints& points, const std::vector<Triangle>& triangles, double lato,
                         double cell) {
    SurfaceGrid g;
    g.cell_asked = cell;
    if (!(cell > 0) || !std::isfinite(cell)) return g;

    std::vector<size_t> kept;
    double xlow = std::numeric_limits<double>::infinity(), xhigh = -xlow, ylow = xlow, yhigh = -xlow;
    for (size_t i = 0; i < triangles.size(); ++i) {
        if (!triangle_kept(points, triangles[i], lato)) continue;
        kept.push_back(i);
        for (uint32_t v : {triangles[i].a, triangles[i].b, triangles[i].c}) {
            xlow = std::min(xlow, points.x[v]);
            xhigh = std::max(xhigh, points.x[v]);
            ylow = std::min(ylow, points.y[v]);
            yhigh = std::max(yhigh, points.y[v]);
        }
    }
    g.triangles_kept = kept.size();
    if (kept.empty()) return g;

    // Whole cells from 0: the corner's index and the count each way exact in doubles while the
    // cell is not below 2^-40 of the largest coordinate (a millimetre to 10^9 m: never on the Earth).
    const double largest = std::max({-xlow, xhigh, -ylow, yhigh});
    double columns, rows;
    for (;;) {
        const double i0 = std::floor(xlow / cell), j0 = std::floor(ylow / cell);
        columns = std::floor(xhigh / cell) - i0 + 1;
        rows = std::floor(yhigh / cell) - j0 + 1;
        if (columns * rows <= static_cast<double>(kMostGridCells) && cell * 1099511627776.0 >= largest) {
            g.west = i0 * cell;
            g.south = j0 * cell;
            break;
        }
        cell *= 2;
        ++g.doublings;
    }
    g.cell = cell;
    g.columns = static_cast<int64_t>(columns);
    g.rows = static_cast<int64_t>(rows);
    g.value.assign(static_cast<size_t>(g.columns * g.rows), std::numeric_limits<double>::quiet_NaN());
    for (size_t i : kept) fill_triangle(g, points, triangles[i]);
    for (double v : g.value) g.cells_with_value += grid_has_value(v);
    return g;
}
