// The elementary functions of the UTM projection, in double, made of IEEE operations alone (+, -,
// *, / and the square root, each correctly rounded) in a fixed order: with contraction off they give
// the same bits on every system, where the C libraries' sin or atanh differ in their last bits.
// Called by their qualified names (elementary::sin), never in place of the C library's.
//
// Each is a published method: an argument reduction that is exact or nearly so (Cody and Waite),
// then a truncated Taylor series whose first omitted term is below 2^-56 of the result, summed by
// Horner's rule. The bounds are of the error against the exact value of the function at the double
// given, in units in the last place of that value (ulp), and are checked by the tests against a
// quad-precision library, on the arguments the projection meets and beyond.
//
// References:
//   W. J. Cody and W. Waite, Software Manual for the Elementary Functions, Prentice-Hall, 1980.
//   J.-M. Muller, Elementary Functions: Algorithms and Implementation, 3rd ed., Birkhäuser, 2016.
//   P. T. P. Tang, "Table-driven implementation of the exponential function in IEEE floating-point
//     arithmetic", ACM TOMS 15 (1989) 144-157: the table of reduced arguments, held in two parts.
//   D. Goldberg, "What every computer scientist should know about floating-point arithmetic", ACM
//     Computing Surveys 23 (1991) 5-48, theorem 4: ln(1+x).
#pragma once

namespace elementary {

// Pi, the double nearest it (0.5 ulp).
constexpr double kPi = 0x1.921fb54442d18p+1;

// The sine and cosine of x in radians: within 2 ulp for |x| <= 2^10, within 3 ulp to 2^19 pi, the
// reduction's roundings growing with x; NaN beyond, or for an infinity or NaN.
double sin(double x);
double cos(double x);
// The tangent, sin/cos of the one reduction: within 4 ulp for |x| <= 2^10, 5 ulp to 2^19 pi.
double tan(double x);
// The angle of the point (x, y) from the x axis, in [-pi, pi], with the C library's signs and zeros:
// within 3 ulp.
double atan2(double y, double x);
// The inverse hyperbolic sine: within 1 ulp for |x| < 1/8, within 4 ulp elsewhere.
double asinh(double x);
// The inverse hyperbolic tangent on (-1, 1): within 1 ulp for |x| < 1/8, within 4 ulp elsewhere;
// an infinity at +-1, NaN beyond.
double atanh(double x);
// The hyperbolic sine and cosine: within 3 ulp; an infinity where the value is beyond double.
double sinh(double x);
double cosh(double x);

}  // namespace elementary
