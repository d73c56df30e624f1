// The transverse Mercator projection by the 6th-order Krüger series, as C. F. F. Karney gives it:
// "Transverse Mercator with an accuracy of a few nanometers", J. Geodesy 85 (2011) 475-485,
// arXiv:1002.1417. Equation numbers are the paper's.
//
// Everything is computed in quad precision (GCC's __float128 and libquadmath), which gives the
// same bits on every system that GCC builds for; the millimetre that is printed then never depends
// on the last bits of a function of the system's C library.
#include <quadmath.h>

#include "gnss/utm.h"

namespace {

using Quad = __float128;

// WGS84: the semi-major axis and the flattening; UTM's scale on the central meridian.
const Quad kA = 6378137;
const Quad kF = 1 / (298257223563 / Quad(1000000000));
const Quad kK0 = Quad(9996) / 10000;
constexpr double kFalseEasting = 500000, kFalseNorthingSouth = 10000000;

struct Series {
    Quad e;          // the eccentricity
    Quad big_a;      // the rectifying radius A, (14)
    Quad alpha[7];   // alpha_1 .. alpha_6, (35)
};

Series make_series() {
    Series s;
    Quad n = kF / (2 - kF);  // the third flattening
    Quad n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n, n6 = n5 * n;
    s.e = sqrtq(kF * (2 - kF));
    s.big_a = kA / (1 + n) * (1 + n2 / 4 + n4 / 64 + n6 / 256);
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

// Pi as libquadmath gives it, the same on every system.
const Quad kPi = 4 * atanq(Quad(1));

Quad radians(double degrees) { return Quad(degrees) * kPi / 180; }

}  // namespace

void utm_forward(const UtmZone& z, double lat, double lon, double& easting, double& northing) {
    const Series& s = series();
    Quad phi = radians(lat);
    Quad lambda = radians(lon - utm_central_meridian(z.number));
    // The conformal latitude through tau' = tan(chi), (7)-(9).
    Quad tau = tanq(phi);
    Quad sigma = sinhq(s.e * atanhq(s.e * tau / sqrtq(1 + tau * tau)));
    Quad tau1 = tau * sqrtq(1 + sigma * sigma) - sigma * sqrtq(1 + tau * tau);
    // The Gauss-Schreiber transverse Mercator coordinates on the sphere, (10)-(11).
    Quad cos_lambda = cosq(lambda);
    Quad xi1 = atan2q(tau1, cos_lambda);
    Quad eta1 = asinhq(sinq(lambda) / sqrtq(tau1 * tau1 + cos_lambda * cos_lambda));
    // The Krüger series, (11).
    Quad xi = xi1, eta = eta1;
    for (int j = 1; j <= 6; ++j) {
        xi += s.alpha[j] * sinq(2 * j * xi1) * coshq(2 * j * eta1);
        eta += s.alpha[j] * cosq(2 * j * xi1) * sinhq(2 * j * eta1);
    }
    // (13), then UTM's scale and false origin.
    Quad x = kK0 * s.big_a * eta, y = kK0 * s.big_a * xi;
    easting = static_cast<double>(x + kFalseEasting);
    northing = static_cast<double>(z.north ? y : y + kFalseNorthingSouth);
}
