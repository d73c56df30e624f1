// The Delaunay triangulation of points in the plane.
//
// L. Guibas and J. Stolfi, "Primitives for the Manipulation of General Subdivisions and the
// Computation of Voronoi Diagrams", ACM Transactions on Graphics 4(2), 74-123, 1985: the points
// sorted by x (then y), each half triangulated, the two halves merged along their lower common
// tangent upwards, on the quad-edge structure. O(n log n) in the worst case, recursion depth
// log2(n), and deterministic: the same triangles from the same points on every system. The
// orientation and in-circle questions are answered exactly (predicates.h), so collinear,
// cocircular and nearly so points never mislead it: all points collinear give no triangle, and
// four cocircular points give one of their two triangulations, always the same.
#pragma once

#include <cstdint>
#include <vector>

// The distinct positions among some points, and where each point went.
struct MergedPositions {
    std::vector<double> x, y;        // each distinct position once, sorted by x then y
    std::vector<uint32_t> of_point;  // for every point given, the index of its position in x, y
};
constexpr uint32_t kNoPosition = 0xffffffffu;  // of_point's value for a point left out

// Merges points at exactly the same position (the same two doubles; 0 and -0 are the same). A
// point whose coordinate is not safe for the predicates (safe_coordinate: not finite, or beyond
// 1e30) is left out: its of_point is kNoPosition.
MergedPositions merge_positions(const std::vector<double>& x, const std::vector<double>& y);

// A triangle by the indices of its corners, counter-clockwise.
struct Triangle {
    uint32_t a = 0, b = 0, c = 0;
};

// The Delaunay triangulation of distinct points (as merge_positions gives them; at most 2^30):
// triangles covering their convex hull, each counter-clockwise with a positive area, no point
// inside any triangle's circumcircle. Each triangle is listed from its corner of lowest index, in
// an order that depends only on the points. Fewer than three points, or all on one line, give no
// triangle. Points repeated or not safe for the predicates must have been merged or left out
// before: given any, the answer is no triangle.
std::vector<Triangle> delaunay_triangles(const std::vector<double>& x, const std::vector<double>& y);
