// A surface sampled on a regular grid: the triangulated points' values interpolated linearly at
// the centre of every cell that lies in a triangle short enough to be trusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mappa/surface/delaunay.h"

// Points with a value, each position once.
struct SurfacePoints {
    std::vector<double> x, y, value;
};

// The points at distinct positions, each with the mean of the values given there (summed in the
// order given). Points with a value that is not finite, or a coordinate not safe for the
// predicates (merge_positions), are left out. Sorted by x, then y.
SurfacePoints mean_at_positions(const std::vector<double>& x, const std::vector<double>& y,
                                const std::vector<double>& value);

// Whether a triangle is kept: each of its three sides at most lato long (the squared lengths
// compared in double).
bool triangle_kept(const SurfacePoints& points, const Triangle& t, double lato);

// The most cells a grid may have; beyond, the cell is doubled until the grid fits.
constexpr int64_t kMostGridCells = 16000000;

// A grid of values, row 0 the northernmost, column 0 the westernmost. A cell without a value
// holds NaN (grid_has_value).
struct SurfaceGrid {
    int64_t columns = 0, rows = 0;     // both 0 when no triangle was kept
    double west = 0, south = 0;        // the grid's lower left corner, a whole number of cells
    double cell = 0;                   // the side of a cell used
    double cell_asked = 0;
    int doublings = 0;                 // cell = cell_asked * 2^doublings
    size_t triangles_kept = 0;
    int64_t cells_with_value = 0;
    std::vector<double> value;         // columns * rows, row by row from the north
    double at(int64_t column, int64_t row) const { return value[static_cast<size_t>(row * columns + column)]; }
};

inline bool grid_has_value(double v) { return v == v; }

// The centre of a cell, as the grid computes it (the point its value is interpolated at).
double cell_centre_x(const SurfaceGrid& g, int64_t column);
double cell_centre_y(const SurfaceGrid& g, int64_t row);

// The grid over the kept triangles (triangle_kept) of the points' triangulation (triangles by the
// indices of these points: delaunay_triangles(points.x, points.y)): its extent theirs, widened to
// whole cells of side cell counted from 0 (the cell doubled until there are at most
// kMostGridCells, and until it is at least 2^-40 of the largest coordinate's magnitude). Each
// cell whose centre lies inside a kept triangle has the value of the plane through the triangle's
// corners there. A centre on an edge belongs to the triangle for which the edge runs downwards
// (or leftwards when level), so that of two kept triangles sharing it exactly one fills it, and a
// centre on the kept area's border may stay without a value. Filled triangle by triangle, row by
// row, each row's run of centres found by the exact orient2d. A cell of zero, negative or not
// finite side, or no kept triangle, gives an empty grid (columns and rows 0).
SurfaceGrid grid_surface(const SurfacePoints& points, const std::vector<Triangle>& triangles, double lato,
                         double cell);
