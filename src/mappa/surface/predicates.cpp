// Shewchuk's adaptive predicates (Discrete & Computational Geometry 18, 1997), written from the
// paper. Section numbers and equations are the paper's.
#include "mappa/surface/predicates.h"


namespace {

// epsilon is half the spacing of doubles at 1 (2^-53): every operation's relative error is at
// most epsilon (section 2.1). The splitter 2^27 + 1 cuts a double into two halves of 26 bits each
// (section 2.6, Theorem 17).
constexpr double kEpsilon = 1.0 / 9007199254740992.0;
constexpr double kSplitter = 134217729.0;

// The error bounds of each stage (section 4.3 for orient2d, 4.4 for incircle).
constexpr double kResultErrorBound = (3.0 + 8.0 * kEpsilon) * kEpsilon;
constexpr double kOrientBoundB = (2.0 + 12.0 * kEpsilon) * kEpsilon;
constexpr double kOrientBoundC = (9.0 + 64.0 * kEpsilon) * kEpsilon * kEpsilon;
constexpr double kInCircleBoundA = (10.0 + 96.0 * kEpsilon) * kEpsilon;
constexpr double kInCircleBoundB = (4.0 + 48.0 * kEpsilon) * kEpsilon;

inline double absolute(double v) { return v >= 0 ? v : -v; }

// ---- The error-free transformations (section 2) ----

// a + b = x + y exactly, x the rounded sum, given |a| >= |b| (Theorem 6, Fast-Two-Sum).
inline void fast_two_sum(double a, double b, double& x, double& y) {
    x = a + b;
    const double b_virtual = x - a;
    y = b - b_virtual;
}

// a + b = x + y exactly, x the rounded sum, whatever the magnitudes (Theorem 7, Two-Sum).
inline void two_sum(double a, double b, double& x, double& y) {
    x = a + b;
    const double b_virtual = x - a;
    const double a_virtual = x - b_virtual;
    const double b_roundoff = b - b_virtual;
    const double a_roundoff = a - a_virtual;
    y = a_roundoff + b_roundoff;
}

// a - b = x + y exactly, x the rounded difference (Two-Sum of a and -b).
inline void two_diff(double a, double b, double& x, double& y) {
    x = a - b;
    const double b_virtual = a - x;
    const double a_virtual = x + b_virtual;
    const double b_roundoff = b_virtual - b;
    const double a_roundoff = a - a_virtual;
    y = a_roundoff + b_roundoff;
}

// The roundoff of x = a - b, x already computed.
inline double two_diff_tail(double a, double b, double x) {
    const double b_virtual = a - x;
    const double a_virtual = x + b_virtual;
    const double b_roundoff = b_virtual - b;
    const double a_roundoff = a - a_virtual;
    return a_roundoff + b_roundoff;
}

// a = high + low, each of at most 26 significant bits (Theorem 17, Split).
inline void split(double a, double& high, double& low) {
    const double c = kSplitter * a;
    const double a_big = c - a;
    high = c - a_big;
    low = a - high;
}

// a * b = x + y exactly, x the rounded product (Theorem 18, Two-Product): the four products of
// the halves are exact, and take the error off x one by one.
inline void two_product(double a, double b, double& x, double& y) {
    x = a * b;
    double a_high, a_low, b_high, b_low;
    split(a, a_high, a_low);
    split(b, b_high, b_low);
    const double err1 = x - a_high * b_high;
    const double err2 = err1 - a_low * b_high;
    const double err3 = err2 - a_high * b_low;
    y = a_low * b_low - err3;
}

// (a1 + a0) - (b1 + b0) = x3 + x2 + x1 + x0, an expansion of four components (the paper's
// Two-Two-Diff, two Two-One-Diff steps of Grow-Expansion, Theorem 10).
inline void two_two_diff(double a1, double a0, double b1, double b0, double x[4]) {
    double i, j, k;
    two_diff(a0, b0, i, x[0]);
    two_sum(a1, i, j, k);
    double l, m;
    two_diff(k, b1, l, x[1]);
    two_sum(j, l, m, x[2]);
    x[3] = m;
}

// ---- Expansions (section 2.5): components ordered by increasing magnitude, none overlapping ----

// h = e + f, zero components left out; returns h's length (Theorem 13, Fast-Expansion-Sum with
// zero elimination). h has room for elen + flen components. Needs round-to-even arithmetic.
int expansion_sum(int elen, const double* e, int flen, const double* f, double* h) {
    double q, q_new, h_here;
    double e_now = e[0], f_now = f[0];
    int ei = 0, fi = 0;
    if ((f_now > e_now) == (f_now > -e_now)) {
        q = e_now;
        e_now = ++ei < elen ? e[ei] : 0;
    } else {
        q = f_now;
        f_now = ++fi < flen ? f[fi] : 0;
    }
    int hi = 0;
    if (ei < elen && fi < flen) {
        if ((f_now > e_now) == (f_now > -e_now)) {
            fast_two_sum(e_now, q, q_new, h_here);
            e_now = ++ei < elen ? e[ei] : 0;
        } else {
            fast_two_sum(f_now, q, q_new, h_here);
            f_now = ++fi < flen ? f[fi] : 0;
        }
        q = q_new;
        if (h_here != 0) h[hi++] = h_here;
        while (ei < elen && fi < flen) {
            if ((f_now > e_now) == (f_now > -e_now)) {
                two_sum(q, e_now, q_new, h_here);
                e_now = ++ei < elen ? e[ei] : 0;
            } else {
                two_sum(q, f_now, q_new, h_here);
                f_now = ++fi < flen ? f[fi] : 0;
            }
            q = q_new;
            if (h_here != 0) h[hi++] = h_here;
        }
    }
    while (ei < elen) {
        two_sum(q, e_now, q_new, h_here);
        e_now = ++ei < elen ? e[ei] : 0;
        q = q_new;
        if (h_here != 0) h[hi++] = h_here;
    }
    while (fi < flen) {
        two_sum(q, f_now, q_new, h_here);
        f_now = ++fi < flen ? f[fi] : 0;
        q = q_new;
        if (h_here != 0) h[hi++] = h_here;
    }
    if (q != 0 || hi == 0) h[hi++] = q;
    return hi;
}

// h = b * e, zero components left out; returns h's length (Theorem 19, Scale-Expansion with zero
// elimination). h has room for 2 * elen components.
int scale_expansion(int elen, const double* e, double b, double* h) {
    double b_high, b_low;
    split(b, b_high, b_low);
    double q, h_here;
    auto product = [&](double a, double& x, double& y) {  // Two-Product with b already split
        x = a * b;
        double a_high, a_low;
        split(a, a_high, a_low);
        const double err1 = x - a_high * b_high;
        const double err2 = err1 - a_low * b_high;
        const double err3 = err2 - a_high * b_low;
        y = a_low * b_low - err3;
    };
    product(e[0], q, h_here);
    int hi = 0;
    if (h_here != 0) h[hi++] = h_here;
    for (int i = 1; i < elen; ++i) {
        double p1, p0, sum;
        product(e[i], p1, p0);
        two_sum(q, p0, sum, h_here);
        if (h_here != 0) h[hi++] = h_here;
        fast_two_sum(p1, sum, q, h_here);
        if (h_here != 0) h[hi++] = h_here;
    }
    if (q != 0 || hi == 0) h[hi++] = q;
    return hi;
}

// h = e * f; returns h's length. h has room for 2 * elen * flen components, scratch for as many
// more and 2 * elen besides.
int expansion_product(int elen, const double* e, int flen, const double* f, double* h, double* scratch) {
    double* part = scratch;
    double* sum = scratch + 2 * elen;
    int hlen = scale_expansion(elen, e, f[0], h);
    for (int i = 1; i < flen; ++i) {
        const int plen = scale_expansion(elen, e, f[i], part);
        const int slen = expansion_sum(hlen, h, plen, part, sum);
        for (int k = 0; k < slen; ++k) h[k] = sum[k];
        hlen = slen;
    }
    return hlen;
}

// An approximation of an expansion's value: the sum of its components (section 2.5, Estimate).
double estimate(int elen, const double* e) {
    double q = e[0];
    for (int i = 1; i < elen; ++i) q += e[i];
    return q;
}

// ---- orient2d (section 4.3) ----

}  // namespace

// Stages B, C and D: the determinant of the rounded differences as an expansion; then with the
// differences' roundoffs as a first-order correction; then exactly.
double orient2d_adapt(double ax, double ay, double bx, double by, double cx, double cy, double detsum) {
    const double acx = ax - cx, bcx = bx - cx, acy = ay - cy, bcy = by - cy;
    double detleft, detlefttail, detright, detrighttail;
    two_product(acx, bcy, detleft, detlefttail);
    two_product(acy, bcx, detright, detrighttail);
    double b[4];
    two_two_diff(detleft, detlefttail, detright, detrighttail, b);
    double det = estimate(4, b);
    double errbound = kOrientBoundB * detsum;
    if (det >= errbound || -det >= errbound) return det;

    const double acxtail = two_diff_tail(ax, cx, acx), bcxtail = two_diff_tail(bx, cx, bcx);
    const double acytail = two_diff_tail(ay, cy, acy), bcytail = two_diff_tail(by, cy, bcy);
    if (acxtail == 0 && acytail == 0 && bcxtail == 0 && bcytail == 0) return det;  // b is exact

    errbound = kOrientBoundC * detsum + kResultErrorBound * absolute(det);
    det += (acx * bcytail + bcy * acxtail) - (acy * bcxtail + bcx * acytail);
    if (det >= errbound || -det >= errbound) return det;

    double s1, s0, t1, t0, u[4];
    double c1[8], c2[12], d[16];
    two_product(acxtail, bcy, s1, s0);
    two_product(acytail, bcx, t1, t0);
    two_two_diff(s1, s0, t1, t0, u);
    const int c1len = expansion_sum(4, b, 4, u, c1);
    two_product(acx, bcytail, s1, s0);
    two_product(acy, bcxtail, t1, t0);
    two_two_diff(s1, s0, t1, t0, u);
    const int c2len = expansion_sum(c1len, c1, 4, u, c2);
    two_product(acxtail, bcytail, s1, s0);
    two_product(acytail, bcxtail, t1, t0);
    two_two_diff(s1, s0, t1, t0, u);
    const int dlen = expansion_sum(c2len, c2, 4, u, d);
    return d[dlen - 1];
}

namespace {

// ---- incircle (section 4.4) ----

// A point's difference from d, each coordinate exactly as a two-component expansion (roundoff
// first).
struct Difference {
    double x[2], y[2];
};

// The exact determinant, from the differences held exactly: the sum over a, b, c of
// (dx^2 + dy^2) times the 2x2 determinant of the other two (equation 4 expanded along its
// lifted column).
double incircle_exact(const Difference& a, const Difference& b, const Difference& c) {
    // The sizes of the parts: a difference has 2 components, a product of two 4 (the room held
    // 8), a 2x2 determinant 16, a squared length 16, a lifted term 512.
    double scratch[1024 + 32];
    auto lifted_term = [&](const Difference& p, const Difference& q, const Difference& r, double* out) {
        double qxry[8], rxqy[8], minor[16], px2[8], py2[8], lift[16];
        int n1 = expansion_product(2, q.x, 2, r.y, qxry, scratch);
        int n2 = expansion_product(2, r.x, 2, q.y, rxqy, scratch);
        for (int k = 0; k < n2; ++k) rxqy[k] = -rxqy[k];
        const int mlen = expansion_sum(n1, qxry, n2, rxqy, minor);
        n1 = expansion_product(2, p.x, 2, p.x, px2, scratch);
        n2 = expansion_product(2, p.y, 2, p.y, py2, scratch);
        const int llen = expansion_sum(n1, px2, n2, py2, lift);
        return expansion_product(llen, lift, mlen, minor, out, scratch);
    };
    double at[512], bt[512], ct[512], ab[1024], all[1536];
    const int alen = lifted_term(a, b, c, at);
    const int blen = lifted_term(b, c, a, bt);
    const int clen = lifted_term(c, a, b, ct);
    const int ablen = expansion_sum(alen, at, blen, bt, ab);
    const int len = expansion_sum(ablen, ab, clen, ct, all);
    return all[len - 1];
}

// Stage B, the determinant of the rounded differences as an expansion, exact when the
// differences were; else the exact determinant.
double incircle_adapt(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy,
                      double permanent) {
    const double adx = ax - dx, bdx = bx - dx, cdx = cx - dx;
    const double ady = ay - dy, bdy = by - dy, cdy = cy - dy;

    // lifted(p, q, r): (p.x^2 + p.y^2) (q.x r.y - r.x q.y) as an expansion (at most 32 components).
    auto lifted = [](double px, double py, double qx, double qy, double rx, double ry, double* out) {
        double m1, m0, n1, n0, minor[4], x1[8], xx[16], y1[8], yy[16];
        two_product(qx, ry, m1, m0);
        two_product(rx, qy, n1, n0);
        two_two_diff(m1, m0, n1, n0, minor);
        int xlen = scale_expansion(4, minor, px, x1);
        xlen = scale_expansion(xlen, x1, px, xx);
        int ylen = scale_expansion(4, minor, py, y1);
        ylen = scale_expansion(ylen, y1, py, yy);
        return expansion_sum(xlen, xx, ylen, yy, out);
    };
    double adet[32], bdet[32], cdet[32], abdet[64], fin[96];
    const int alen = lifted(adx, ady, bdx, bdy, cdx, cdy, adet);
    const int blen = lifted(bdx, bdy, cdx, cdy, adx, ady, bdet);
    const int clen = lifted(cdx, cdy, adx, ady, bdx, bdy, cdet);
    const int ablen = expansion_sum(alen, adet, blen, bdet, abdet);
    const int finlen = expansion_sum(ablen, abdet, clen, cdet, fin);
    const double det = estimate(finlen, fin);
    const double errbound = kInCircleBoundB * permanent;
    if (det >= errbound || -det >= errbound) return det;

    const double adxtail = two_diff_tail(ax, dx, adx), bdxtail = two_diff_tail(bx, dx, bdx);
    const double cdxtail = two_diff_tail(cx, dx, cdx), adytail = two_diff_tail(ay, dy, ady);
    const double bdytail = two_diff_tail(by, dy, bdy), cdytail = two_diff_tail(cy, dy, cdy);
    if (adxtail == 0 && bdxtail == 0 && cdxtail == 0 && adytail == 0 && bdytail == 0 && cdytail == 0)
        return fin[finlen - 1];  // fin is exact: its largest component carries the sign

    return incircle_exact({{adxtail, adx}, {adytail, ady}}, {{bdxtail, bdx}, {bdytail, bdy}},
                          {{cdxtail, cdx}, {cdytail, cdy}});
}

}  // namespace

bool safe_coordinate(double v) {
    const double a = absolute(v);
    return a == 0 || (a >= kSafeCoordinateSmallest && a <= kSafeCoordinate);
}

// Stage A: equation 4's determinant in floating point, with the permanent that bounds its error.
double incircle(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy) {
    const double adx = ax - dx, bdx = bx - dx, cdx = cx - dx;
    const double ady = ay - dy, bdy = by - dy, cdy = cy - dy;
    const double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy, alift = adx * adx + ady * ady;
    const double cdxady = cdx * ady, adxcdy = adx * cdy, blift = bdx * bdx + bdy * bdy;
    const double adxbdy = adx * bdy, bdxady = bdx * ady, clift = cdx * cdx + cdy * cdy;
    const double det = alift * (bdxcdy - cdxbdy) + blift * (cdxady - adxcdy) + clift * (adxbdy - bdxady);
    const double permanent = (absolute(bdxcdy) + absolute(cdxbdy)) * alift +
                             (absolute(cdxady) + absolute(adxcdy)) * blift +
                             (absolute(adxbdy) + absolute(bdxady)) * clift;
    const double errbound = kInCircleBoundA * permanent;
    if (det > errbound || -det > errbound) return det;
    return incircle_adapt(ax, ay, bx, by, cx, cy, dx, dy, permanent);
}

double determinant2(double a, double b, double c, double d) {
    double p1, p0, q1, q0;
    two_product(a, d, p1, p0);
    two_product(b, c, q1, q0);
    return (p1 - q1) + (p0 - q0);
}
