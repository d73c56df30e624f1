// The elementary functions of the projection from IEEE operations alone: see elementary.h for the
// methods, their references and their bounds. Every constant is written in hexadecimal, as the
// double it is; the Taylor coefficients 1/n! and 1/n are exact quotients, rounded once by the
// compiler as IEEE division rounds them.
#include "gnss/elementary.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace elementary {
namespace {

// pi/2 in three parts for Cody and Waite's reduction: the first two of 33 bits, so that k times
// each is exact for |k| < 2^20, the third the rest rounded (pi/2 within 2^-122 in all, which keeps
// the reduced argument of the double nearest a multiple k pi/2 true to its last bits).
constexpr double kHalfPi1 = 0x1.921fb544p+0, kHalfPi2 = 0x1.0b4611a6p-34, kHalfPi3 = 0x1.3198a2e037073p-69;
// pi/2 and pi in two parts, the second the rounding of the first: for a sum that keeps them whole.
constexpr double kHalfPiHi = 0x1.921fb54442d18p+0, kHalfPiLo = 0x1.1a62633145c07p-54;
constexpr double kPiHi = 0x1.921fb54442d18p+1, kPiLo = 0x1.1a62633145c07p-53;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// ln 2 in two parts, the first of 42 bits so that k times it is exact for |k| < 2^11.
constexpr double kLn2Hi = 0x1.62e42fefa38p-1, kLn2Lo = 0x1.ef35793c7673p-45;
constexpr double kLn2 = 0x1.62e42fefa39efp-1;
constexpr double kInvLn2 = 0x1.71547652b82fep+0;
constexpr double kSqrt2 = 0x1.6a09e667f3bcdp+0;
constexpr double kLargest = 0x1.fffffffffffffp+1023;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// atan(i/8) for i = 0 .. 8, each in two parts (the second the first's rounding): Tang's table.
constexpr double kAtanHi[9] = {0,
                               0x1.fd5ba9aac2f6ep-4,
                               0x1.f5b75f92c80ddp-3,
                               0x1.6f61941e4def1p-2,
                               0x1.dac670561bb4fp-2,
                               0x1.1e00babdefeb4p-1,
                               0x1.4978fa3269ee1p-1,
                               0x1.700a7c5784634p-1,
                               0x1.921fb54442d18p-1};
constexpr double kAtanLo[9] = {0,
                               -0x1.cd37686760c17p-59,
                               0x1.8ab6e3cf7afbdp-57,
                               -0x1.c63aae6f6e918p-56,
                               0x1.a2b7f222f65e2p-56,
                               -0x1.928df287a668fp-58,
                               0x1.2419a87f2a458p-56,
                               -0x1.8c34d25aadef6p-56,
                               0x1.1a62633145c07p-55};

// The reductions by pi/2 and ln 2 take k below these.
constexpr double kMostQuarterTurns = 0x1p19 * kPiHi;  // |k| < 2^20
constexpr double kMostExp = 0x1.62e42fefa39efp+9;     // ln of the largest double: 709.78

uint64_t bits_of(double x) { return std::bit_cast<uint64_t>(x); }
double double_of(uint64_t b) { return std::bit_cast<double>(b); }
double magnitude(double x) { return double_of(bits_of(x) & ~(uint64_t{1} << 63)); }
bool negative(double x) { return bits_of(x) >> 63 != 0; }
double with_sign(double value, double sign) { return negative(sign) ? -value : value; }

// The integer nearest v, ties to even, for |v| < 2^51: the addition rounds away the fraction.
double nearest(double v) {
    constexpr double kRounder = 0x1.8p52;
    return (v + kRounder) - kRounder;
}

// 2^k as a double, for -1022 <= k <= 1023.
double power_of_two(int k) { return double_of(static_cast<uint64_t>(k + 1023) << 52); }

// x times 2^k, for the k of a result of exp near the ends of the range.
double scaled(double x, int k) {
    if (k > 1023) return x * power_of_two(1023) * power_of_two(k - 1023);
    if (k < -1022) return x * power_of_two(-1022) * power_of_two(k + 1022);
    return x * power_of_two(k);
}

// ---------------------------------------------------------------------------------------------
// Sine and cosine: x = k pi/2 + r with |r| <= pi/4 (Cody and Waite, chapter 8), then the series of
// r on that interval. The first term left out is r^21/21! (sine) and r^20/20! (cosine): below
// 2^-62 of the value. The reduction's r is within 2^-60 of r's ulp.

struct Quarter {
    double r;
    int quadrant;  // k mod 4
};

Quarter reduce_quarter(double x) {
    const double k = nearest(x * kTwoOverPi);
    const double r = ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
    return {r, static_cast<int>(static_cast<int64_t>(k) & 3)};
}

// sin r = r + r^3 (-1/3! + r^2/5! - ...), to r^19/19!.
double sin_series(double r) {
    const double z = r * r;
    const double p =
        -1.0 / 6 +
        z * (1.0 / 120 +
             z * (-1.0 / 5040 +
                  z * (1.0 / 362880 +
                       z * (-1.0 / 39916800 +
                            z * (1.0 / 6227020800 +
                                 z * (-1.0 / 1307674368000 + z * (1.0 / 355687428096000 + z * (-1.0 / 121645100408832000))))))));
    return r + (r * z) * p;
}

// cos r = 1 - r^2/2 + r^4 (1/4! - r^2/6! + ...), to r^18/18!. The rounding of 1 - r^2/2 is taken
// back exactly (both differences are exact by Sterbenz's lemma), so the sum is rounded once.
double cos_series(double r) {
    const double z = r * r;
    const double q =
        1.0 / 24 +
        z * (-1.0 / 720 +
             z * (1.0 / 40320 +
                  z * (-1.0 / 3628800 +
                       z * (1.0 / 479001600 +
                            z * (-1.0 / 87178291200 + z * (1.0 / 20922789888000 + z * (-1.0 / 6402373705728000)))))));
    const double half = 0.5 * z;
    const double w = 1 - half;
    return w + (((1 - w) - half) + (z * z) * q);
}

// ---------------------------------------------------------------------------------------------
// Arctangent on [0, 1]: t = c + (t - c) with c = i/8 the nearest eighth, and
// atan t = atan c + atan u, u = (t - c)/(1 + t c), |u| <= 1/16 (Muller, chapter 6; Tang's table).

// atan u = u + u^3 (-1/3 + u^2/5 - ...), to u^15/15: the first term left out, u^17/17, is below
// 2^-68 of u for |u| <= 1/16.
double atan_series(double u) {
    const double z = u * u;
    const double p =
        -1.0 / 3 + z * (1.0 / 5 + z * (-1.0 / 7 + z * (1.0 / 9 + z * (-1.0 / 11 + z * (1.0 / 13 + z * (-1.0 / 15))))));
    return u + (u * z) * p;
}

double atan_unit(double t) {
    const int i = static_cast<int>(8 * t + 0.5);
    if (i == 0) return atan_series(t);
    const double c = i * 0.125;
    const double u = (t - c) / (1 + t * c);
    return kAtanHi[i] + (kAtanLo[i] + atan_series(u));
}

// ---------------------------------------------------------------------------------------------
// Logarithms: x = 2^k m with sqrt(1/2) <= m < sqrt(2), f = m - 1 (exact), s = f/(2 + f), and
// ln m = 2 atanh s = f - f^2/2 + s (f^2/2 + R), R = 2 (s^2/3 + s^4/5 + ...), to s^22/23: the first
// term left out is below 2^-58 of ln m for |s| <= 0.1716 (Cody and Waite, chapter 5).

double log_positive(double x) {  // x > 0, finite
    int k = 0;
    if (bits_of(x) < (uint64_t{1} << 52)) {  // subnormal
        x *= 0x1p54;
        k = -54;
    }
    const uint64_t b = bits_of(x);
    k += static_cast<int>(b >> 52) - 1023;
    double m = double_of((b & ((uint64_t{1} << 52) - 1)) | (uint64_t{1023} << 52));
    if (m > kSqrt2) {
        m *= 0.5;
        ++k;
    }
    const double f = m - 1;
    const double s = f / (2 + f);
    const double z = s * s;
    const double r =
        z * (2.0 / 3 +
             z * (2.0 / 5 +
                  z * (2.0 / 7 +
                       z * (2.0 / 9 +
                            z * (2.0 / 11 +
                                 z * (2.0 / 13 +
                                      z * (2.0 / 15 + z * (2.0 / 17 + z * (2.0 / 19 + z * (2.0 / 21 + z * (2.0 / 23)))))))))));
    const double half_square = 0.5 * f * f;
    const double dk = k;
    return dk * kLn2Hi - ((half_square - (s * (half_square + r) + dk * kLn2Lo)) - f);
}

// ln(1 + x) for x > -1, by Goldberg's theorem 4: w = 1 + x rounded, then ln w x/(w - 1), which
// takes back the rounding of w.
double log1p_of(double x) {
    const double w = 1 + x;
    if (w == 1) return x;
    return log_positive(w) * (x / (w - 1));
}

// ---------------------------------------------------------------------------------------------
// Exponentials: x = k ln 2 + r with |r| <= ln2/2 (Cody and Waite, chapter 6), e^r - 1 = r + r^2/2!
// + ... to r^14/14!: the first term left out is below 2^-61 of r.

struct Exponent {
    double p;  // e^r - 1
    int k;
};

Exponent reduce_exp(double x) {  // |x| <= kMostExp + 1
    const double k = nearest(x * kInvLn2);
    const double r = (x - k * kLn2Hi) - k * kLn2Lo;
    const double q =
        1.0 / 2 +
        r * (1.0 / 6 +
             r * (1.0 / 24 +
                  r * (1.0 / 120 +
                       r * (1.0 / 720 +
                            r * (1.0 / 5040 +
                                 r * (1.0 / 40320 +
                                      r * (1.0 / 362880 +
                                           r * (1.0 / 3628800 +
                                                r * (1.0 / 39916800 +
                                                     r * (1.0 / 479001600 + r * (1.0 / 6227020800 + r * (1.0 / 87178291200))))))))))));
    return {r + (r * r) * q, static_cast<int>(k)};
}

// e^x - 1 for 0 <= x < 22: 2^k (1 + p) - 1 = (2^k - 1) + 2^k p, the first term and the product
// exact, one rounding.
double expm1_small(double x) {
    const Exponent e = reduce_exp(x);
    if (e.k == 0) return e.p;
    const double two_k = power_of_two(e.k);
    return (two_k - 1) + two_k * e.p;
}

// e^x for 0 <= x <= kMostExp.
double exp_nonnegative(double x) {
    const Exponent e = reduce_exp(x);
    return scaled(1 + e.p, e.k);
}

// e^x / 2 for x >= 22, where e^-x is below the rounding: past the largest exponential, as
// (e^(x/2) / 2) e^(x/2).
double half_exp_large(double x) {
    if (!(x <= 2 * kMostExp)) return x * 0x1p1023;  // an infinity (or NaN for NaN)
    if (x <= kMostExp) return 0.5 * exp_nonnegative(x);
    const double h = exp_nonnegative(0.5 * x);
    return (0.5 * h) * h;
}

}  // namespace

double sin(double x) {
    if (!(magnitude(x) <= kMostQuarterTurns)) return kNaN;
    if (magnitude(x) < 0x1p-27) return x;  // x^3/6 is below half an ulp of x; -0 stays -0
    const Quarter q = reduce_quarter(x);
    switch (q.quadrant) {
        case 0: return sin_series(q.r);
        case 1: return cos_series(q.r);
        case 2: return -sin_series(q.r);
        default: return -cos_series(q.r);
    }
}

double cos(double x) {
    if (!(magnitude(x) <= kMostQuarterTurns)) return kNaN;
    const Quarter q = reduce_quarter(x);
    switch (q.quadrant) {
        case 0: return cos_series(q.r);
        case 1: return -sin_series(q.r);
        case 2: return -cos_series(q.r);
        default: return sin_series(q.r);
    }
}

double tan(double x) {
    if (!(magnitude(x) <= kMostQuarterTurns)) return kNaN;
    if (magnitude(x) < 0x1p-27) return x;
    const Quarter q = reduce_quarter(x);
    const double s = sin_series(q.r), c = cos_series(q.r);
    return q.quadrant % 2 == 0 ? s / c : -c / s;
}

double atan2(double y, double x) {
    if (x != x || y != y) return x + y;
    const double ax = magnitude(x), ay = magnitude(y);
    double a;
    if (ay <= ax) {
        a = ax == 0 ? 0 : atan_unit(ay == ax ? 1 : ay / ax);  // two infinities make pi/4
    } else {
        a = kHalfPiHi - (atan_unit(ax / ay) - kHalfPiLo);
    }
    if (negative(x)) a = kPiHi - (a - kPiLo);
    return with_sign(a, y);
}

double asinh(double x) {
    const double ax = magnitude(x);
    double a;
    if (!(ax <= kLargest)) return x;  // NaN, or an infinity
    if (ax < 0.125) {
        // asinh x = x - x^3/6 + 3x^5/40 - ..., the n-th coefficient (-1)^n (2n)!/(4^n n!^2 (2n+1)),
        // to x^17: the first term left out is below 2^-57 of x.
        const double z = ax * ax;
        const double p =
            -1.0 / 6 +
            z * (3.0 / 40 +
                 z * (-5.0 / 112 +
                      z * (35.0 / 1152 + z * (-63.0 / 2816 + z * (231.0 / 13312 + z * (-143.0 / 10240 + z * (6435.0 / 557056)))))));
        a = ax + (ax * z) * p;
    } else if (ax < 0x1p28) {
        // ln(x + sqrt(x^2 + 1)) = ln(1 + x + x^2/(1 + sqrt(x^2 + 1))).
        a = log1p_of(ax + (ax * ax) / (1 + std::sqrt(1 + ax * ax)));
    } else {
        a = log_positive(ax) + kLn2;
    }
    return with_sign(a, x);
}

double atanh(double x) {
    const double ax = magnitude(x);
    double a;
    if (!(ax < 1)) return ax == 1 ? with_sign(INFINITY, x) : kNaN;
    if (ax < 0.125) {
        // x + x^3/3 + x^5/5 + ..., to x^17/17: the first term left out is below 2^-58 of x.
        const double z = ax * ax;
        const double p =
            1.0 / 3 + z * (1.0 / 5 + z * (1.0 / 7 + z * (1.0 / 9 + z * (1.0 / 11 + z * (1.0 / 13 + z * (1.0 / 15 + z * (1.0 / 17)))))));
        a = ax + (ax * z) * p;
    } else if (ax < 0.5) {
        // atanh x = ln((1 + x)/(1 - x))/2 = ln(1 + 2x + 2x^2/(1 - x))/2.
        const double t = ax + ax;
        a = 0.5 * log1p_of(t + t * ax / (1 - ax));
    } else {
        a = 0.5 * log1p_of((ax + ax) / (1 - ax));
    }
    return with_sign(a, x);
}

double sinh(double x) {
    const double ax = magnitude(x);
    double a;
    if (!(ax == ax)) return x;
    if (ax < 1) {
        // With t = e^x - 1: sinh x = (t + t/(1 + t))/2 = (2t - t^2/(1 + t))/2.
        const double t = expm1_small(ax);
        a = 0.5 * (2 * t - t * t / (1 + t));
    } else if (ax < 22) {
        const double t = expm1_small(ax);
        a = 0.5 * (t + t / (1 + t));
    } else {
        a = half_exp_large(ax);
    }
    return with_sign(a, x);
}

double cosh(double x) {
    const double ax = magnitude(x);
    if (!(ax == ax)) return x;
    if (ax < 22) {
        const double e = exp_nonnegative(ax);
        return 0.5 * e + 0.5 / e;
    }
    return half_exp_large(ax);
}

}  // namespace elementary
