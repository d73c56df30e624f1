// The transverse Mercator projection by the 6th-order Krüger series, as C. F. F. Karney gives it:
// "Transverse Mercator with an accuracy of a few nanometers", J. Geodesy 85 (2011) 475-485,
// arXiv:1002.1417. Equation numbers are the paper's.
//
// Everything is computed in double with the elementary functions of elementary.h, which are made of
// IEEE operations alone: the same bits on every system, whatever its C library. Rounding adds a few
// nanometres to the series' own error, against a millimetre printed.
#include "gnss/utm.h"

#include <cmath>

#include "gnss/elementary.h"

namespace {

// WGS84: the semi-major axis and the flattening; UTM's scale on the central meridian.
constexpr double kA = 6378137;
constexpr double kF = 1 / 298.257223563;
constexpr double kK0 = 0.9996;
constexpr double kFalseEasting = 500000, kFalseNorthingSouth = 10000000;
constexpr int kOrder = 6;

struct Series {
    double e;                  // the eccentricity
    double scale;              // k0 A, A the rectifying radius of (14)
    double alpha[kOrder + 1];  // alpha_1 .. alpha_6 of (35); alpha[0] unused
};

Series make_series() {
    Series s;
    const double n = kF / (2 - kF);  // the third flattening
    const double n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n, n6 = n5 * n;
    s.e = std::sqrt(kF * (2 - kF));
    s.scale = kK0 * (kA / (1 + n) * (1 + n2 / 4 + n4 / 64 + n6 / 256));
    s.alpha[0] = 0;
    s.alpha[1] = n / 2 - n2 * 2 / 3 + n3 * 5 / 16 + n4 * 41 / 180 - n5 * 127 / 288 + n6 * 7891 / 37800;
    s.alpha[2] = n2 * 13 / 48 - n3 * 3 / 5 + n4 * 557 / 1440 + n5 * 281 / 630 - n6 * 1983433 / 1935360;
    s.alpha[3] = n3 * 61 / 240 - n4 * 103 / 140 + n5 * 15061 / 26880 + n6 * 167603 / 181440;
    s.alpha[4] = n4 * 49561 / 161280 - n5 * 179 / 168 + n6 * 6601661 / 7257600;
    s.alpha[5] = n5 * 34729 / 80640 - n6 * 3418889 / 1995840;
    s.alpha[6] = n6 * 212378941 / 319334400;
    return s;
}

const Series& series() {
    static const Series s = make_series();
    return s;
}

double radians(double degrees) { return degrees * elementary::kPi / 180; }

// A complex number as two doubles, multiplied in one written order.
struct Complex {
    double re, im;
};
Complex times(Complex a, Complex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }

}  // namespace

void utm_forward(const UtmZone& z, double lat, double lon, double& easting, double& northing) {
    const Series& s = series();
    const double phi = radians(lat);
    const double lambda = radians(lon - utm_central_meridian(z.number));
    // The conformal latitude through tau' = tan(chi), (7)-(9).
    const double tau = elementary::tan(phi);
    const double root_tau = std::sqrt(1 + tau * tau);
    const double sigma = elementary::sinh(s.e * elementary::atanh(s.e * tau / root_tau));
    const double tau1 = tau * std::sqrt(1 + sigma * sigma) - sigma * root_tau;
    // The Gauss-Schreiber transverse Mercator coordinates on the sphere, (10).
    const double cos_lambda = elementary::cos(lambda);
    const double xi1 = elementary::atan2(tau1, cos_lambda);
    const double eta1 = elementary::asinh(elementary::sin(lambda) / std::sqrt(tau1 * tau1 + cos_lambda * cos_lambda));
    // The Krüger series (11), zeta = zeta' + sum alpha_j sin(2 j zeta') with zeta = xi + i eta,
    // summed by Clenshaw's method in complex arithmetic (C. W. Clenshaw, "A note on the summation
    // of Chebyshev series", MTAC 9 (1955) 118-120): b_j = alpha_j + 2 cos(2 zeta') b_(j+1) - b_(j+2),
    // and the sum is sin(2 zeta') b_1.
    const double s2 = elementary::sin(2 * xi1), c2 = elementary::cos(2 * xi1);
    const double sh2 = elementary::sinh(2 * eta1), ch2 = elementary::cosh(2 * eta1);
    const Complex two_cos = {2 * c2 * ch2, -2 * s2 * sh2};  // 2 cos(2 zeta')
    const Complex sine = {s2 * ch2, c2 * sh2};             // sin(2 zeta')
    Complex b1 = {0, 0}, b2 = {0, 0};
    for (int j = kOrder; j >= 1; --j) {
        const Complex t = times(two_cos, b1);
        const Complex b = {s.alpha[j] + t.re - b2.re, t.im - b2.im};
        b2 = b1;
        b1 = b;
    }
    const Complex sum = times(sine, b1);
    const double xi = xi1 + sum.re, eta = eta1 + sum.im;
    // (13), then UTM's false origin.
    const double x = s.scale * eta, y = s.scale * xi;
    easting = x + kFalseEasting;
    northing = z.north ? y : y + kFalseNorthingSouth;
}
