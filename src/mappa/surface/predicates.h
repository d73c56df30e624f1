// The two geometric questions a triangulation asks, answered exactly on doubles: on which side of
// a line a point lies, and whether a point lies inside a circle through three others.
//
// J. R. Shewchuk, "Adaptive Precision Floating-Point Arithmetic and Fast Robust Geometric
// Predicates", Discrete & Computational Geometry 18(3), 305-363, 1997. The determinant is first
// evaluated in plain floating point and kept when its error bound shows its sign is right; else it
// is evaluated again in expansion arithmetic (a value held exactly as a sum of doubles that do not
// overlap, built by the error-free sum and product of two doubles), more precisely at each stage,
// until the sign is certain. The sign is exact, whatever the points, as long as no product
// overflows or underflows: coordinates of magnitude at most 1e30, and zero or at least 1e-30, are
// safe (kSafeCoordinate below).
//
// Exact only where a double operation is rounded once to double: IEEE double in SSE registers
// (x86-64), no fused multiply-add contracted by the compiler (-ffp-contract=off, which the build
// sets for every file), no fast math. This header refuses to compile where the arithmetic is
// otherwise.
#pragma once

#include <cfloat>

#if defined(__FAST_MATH__)
#error "the predicates need exact IEEE arithmetic: no -ffast-math"
#endif
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "the predicates need every double operation rounded to double (SSE arithmetic, not x87)"
#endif

// The largest and the smallest non-zero magnitude of a coordinate for which the answers are exact.
constexpr double kSafeCoordinate = 1e30;
constexpr double kSafeCoordinateSmallest = 1e-30;

// Whether a coordinate is in the predicates' safe range: finite, zero or of magnitude within
// [kSafeCoordinateSmallest, kSafeCoordinate].
bool safe_coordinate(double v);

// Positive when a, b, c turn counter-clockwise (c to the left of the line from a to b), negative
// when clockwise, zero exactly when they are collinear (or two of them the same point). The
// magnitude approximates twice the triangle's signed area.
inline double orient2d(double ax, double ay, double bx, double by, double cx, double cy);

// The stages after the first, for orient2d below: detsum is |detleft| + |detright|.
double orient2d_adapt(double ax, double ay, double bx, double by, double cx, double cy, double detsum);
// The first stage's error bound, (3 + 16 epsilon) epsilon with epsilon = 2^-53 (section 4.3).
constexpr double kOrientBoundA = (3.0 + 16.0 / 9007199254740992.0) / 9007199254740992.0;

// Stage A, here where every caller has it without a call: equation 2's determinant in floating
// point, kept when its error bound allows.
inline double orient2d(double ax, double ay, double bx, double by, double cx, double cy) {
    const double detleft = (ax - cx) * (by - cy);
    const double detright = (ay - cy) * (bx - cx);
    const double det = detleft - detright;
    double detsum;
    if (detleft > 0) {
        if (detright <= 0) return det;
        detsum = detleft + detright;
    } else if (detleft < 0) {
        if (detright >= 0) return det;
        detsum = -detleft - detright;
    } else {
        return det;
    }
    const double errbound = kOrientBoundA * detsum;
    if (det >= errbound || -det >= errbound) return det;
    return orient2d_adapt(ax, ay, bx, by, cx, cy, detsum);
}

// Positive when d lies inside the circle through a, b, c (taken counter-clockwise), negative when
// outside, zero exactly when the four points are cocircular (or three of them collinear with d on
// their line, or two the same). For a, b, c clockwise the sign is reversed.
double incircle(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy);

// a d - b c, correct to a few units in its last place unless it is below about 2^-100 of the
// products: each product's roundoff kept (Two-Product), so that the cancellation of two nearly
// equal products, as in a sliver of a triangle, loses nothing.
double determinant2(double a, double b, double c, double d);
