// The GPX reader's one step, for the log reader and the tests: it reads a GPX document a piece at
// a time (a tag, a text, a comment, a CDATA section), whatever its lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "gnss/log_reader.h"

// What a step gave: nothing yet, a point with a fix (its day and time in UTC), a point without a
// fix (fix none, or fewer than 3 satellites), a point with a position but no time, a point of no
// use, or a tag too long to read.
struct GpxLine {
    enum class Kind : uint8_t { nothing, fix, no_fix, untimed, none, unreadable } kind = Kind::nothing;
    int64_t day = 0, clock = 0;
    bool zoneless = false;  // a fix's or no fix's time had no zone, and was taken as UTC
    GnssFix fix;
};

// Reads the next piece of bytes into the point g, the points being the elements named points;
// the bytes taken, 0 when the piece is not whole in bytes and more are to come (at_end false).
size_t gpx_step(std::string_view bytes, bool at_end, GpxPoint& g, const std::string& points, GpxLine& out);
