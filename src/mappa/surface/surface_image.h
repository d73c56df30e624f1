// A layer's surface as a picture for the page: the grid's values in colours of one scale, the
// cells without a value transparent, at most a given number of pixels a side.
#pragma once

#include <array>
#include <cstdint>

#include "mappa/surface/png.h"
#include "mappa/surface/tin_grid.h"

// The scale's colours: kScaleColours of them, from the least value to the greatest.
constexpr int kScaleColours = 255;

// The colour of step i of the scale (0 to kScaleColours - 1), r, g, b: from dark blue through
// green to yellow, lighter with the value.
std::array<uint8_t, 3> scale_colour(int i);

struct SurfaceImage {
    PngImage image;              // indexed: colour 0 transparent, 1 + i the scale's step i
    double low = 0, high = 0;    // the values at the scale's two ends (the least and greatest)
    int64_t cells_a_pixel = 1;   // a pixel is a square of this many cells a side
};

// The grid's picture, row 0 at the top (the north): a pixel for each square of k x k cells, k the
// least that keeps both sides within most_side pixels, coloured by the mean of its cells that
// have a value, transparent where none has. No pixels for an empty grid or one without values.
SurfaceImage surface_image(const SurfaceGrid& g, uint32_t most_side = 1000);
