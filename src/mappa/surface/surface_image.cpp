/*
 * Turns a grid of values into an indexed picture. One pass finds the least and greatest value, the
 * longer side sets how many cells a pixel covers, and each row of pixels then averages its band of
 * grid rows. Pixel bytes are scale steps plus one, matching a palette whose entry 0 is kept for no
 * value.
 */
#include "mappa/surface/surface_image.h"

#include <algorithm>
#include <vector>

std::array<uint8_t, 3> scale_colour(int i) {
    // Anchors along the scale, linearly between: dark blue, blue, teal, green, yellow.
    static constexpr uint8_t kAnchors[5][3] = {{48, 18, 110}, {40, 90, 170}, {30, 150, 140}, {110, 195, 70}, {250, 230, 40}};
    if (i < 0) i = 0;
    if (i > kScaleColours - 1) i = kScaleColours - 1;
    const int span = (kScaleColours - 1) * 1000 / 4;  // thousandths of a step between anchors
    // The last step, 254, gives at / span = 4, so k is held at 3 to keep k + 1 within the anchors;
    // within then equals span and yields the last anchor exactly. Step 100 gives k = 1, within =
    // 36500 of 63500.
    const int at = i * 1000, k = at / span < 3 ? at / span : 3, within = at - k * span;
    std::array<uint8_t, 3> c{};
    for (int j = 0; j < 3; ++j)
        c[j] = static_cast<uint8_t>((kAnchors[k][j] * (span - within) + kAnchors[k + 1][j] * within + span / 2) / span);
    return c;
}

SurfaceImage surface_image(const SurfaceGrid& g, uint32_t most_side) {
    SurfaceImage s;
    if (g.columns <= 0 || g.rows <= 0 || g.cells_with_value == 0 || most_side == 0) return s;
    bool any = false;
    for (double v : g.value) {
        if (!grid_has_value(v)) continue;
        if (!any || v < s.low) s.low = v;
        if (!any || v > s.high) s.high = v;
        any = true;
    }
    const int64_t side = g.columns > g.rows ? g.columns : g.rows;
    // Rounded up: a side of 2500 with most_side 1000 gives 3 cells a pixel, so 834 pixels.
    s.cells_a_pixel = (side + most_side - 1) / most_side;
    const int64_t k = s.cells_a_pixel;
    const int64_t width = (g.columns + k - 1) / k, height = (g.rows + k - 1) / k;
    PngImage& im = s.image;
    im.width = static_cast<uint32_t>(width);
    im.height = static_cast<uint32_t>(height);
    im.colour = PngColour::indexed;
    im.palette = {0, 0, 0};
    // With entry 0 this makes 256 colours, all that a one-byte index can reach.
    for (int i = 0; i < kScaleColours; ++i)
        for (uint8_t c : scale_colour(i)) im.palette.push_back(c);
    im.opacity = {0};
    im.pixels.assign(static_cast<size_t>(width * height), 0);
    const double range = s.high - s.low;
    std::vector<double> sum(static_cast<size_t>(width));
    std::vector<int64_t> count(static_cast<size_t>(width));
    for (int64_t py = 0; py < height; ++py) {
        std::fill(sum.begin(), sum.end(), 0.0);
        std::fill(count.begin(), count.end(), 0);
        for (int64_t r = py * k; r < (py + 1) * k && r < g.rows; ++r)
            for (int64_t c = 0; c < g.columns; ++c) {
                const double v = g.at(c, r);
                if (!grid_has_value(v)) continue;
                sum[static_cast<size_t>(c / k)] += v;
                ++count[static_cast<size_t>(c / k)];
            }
        for (int64_t px = 0; px < width; ++px) {
            if (count[static_cast<size_t>(px)] == 0) continue;
            const double mean = sum[static_cast<size_t>(px)] / static_cast<double>(count[static_cast<size_t>(px)]);
            // When all values are equal the middle step is used, byte 128, which avoids dividing
            // by zero.
            double t = range > 0 ? (mean - s.low) / range : 0.5;
            // Rounding in the mean may carry t slightly past an end; the clamp keeps the byte
            // within 1 to 255.
            t = t < 0 ? 0 : (t > 1 ? 1 : t);
            im.pixels[static_cast<size_t>(py * width + px)] = static_cast<uint8_t>(1 + static_cast<int>(t * (kScaleColours - 1) + 0.5));
        }
    }
    return s;
}
