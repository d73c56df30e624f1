// Guibas and Stolfi's divide-and-conquer Delaunay triangulation (ACM Transactions on Graphics 4,
// 1985, section 8), on their quad-edge structure (section 4) held in arrays.
#include "mappa/surface/delaunay.h"

#include <algorithm>
#include <numeric>

#include "mappa/surface/predicates.h"

namespace {

// ---- The quad-edge structure ----
//
// A quad-edge is four directed edges: e (4q), its dual rotated a quarter turn (4q + 1), its
// opposite direction (4q + 2) and that one's dual (4q + 3). Every directed edge has Onext, the
// next edge counter-clockwise around its origin (or, for a dual edge, around its face); the
// primal edges have an origin, a point's index.
struct QuadEdges {
    std::vector<uint32_t> onext_of;   // by directed edge
    std::vector<uint32_t> origin_of;  // by primal directed edge e, at e / 2; kGone once deleted
    std::vector<uint32_t> unused;     // quad-edges deleted, made again before new ones
    const double* x = nullptr;
    const double* y = nullptr;
};
constexpr uint32_t kGone = 0xffffffffu;

inline uint32_t rot(uint32_t e) { return (e & ~3u) | ((e + 1) & 3u); }
inline uint32_t rot_inv(uint32_t e) { return (e & ~3u) | ((e + 3) & 3u); }
inline uint32_t sym(uint32_t e) { return e ^ 2u; }
inline uint32_t onext(const QuadEdges& q, uint32_t e) { return q.onext_of[e]; }
inline uint32_t oprev(const QuadEdges& q, uint32_t e) { return rot(q.onext_of[rot(e)]); }
inline uint32_t lnext(const QuadEdges& q, uint32_t e) { return rot(q.onext_of[rot_inv(e)]); }
inline uint32_t rprev(const QuadEdges& q, uint32_t e) { return q.onext_of[sym(e)]; }
inline uint32_t org(const QuadEdges& q, uint32_t e) { return q.origin_of[e >> 1]; }
inline uint32_t dest(const QuadEdges& q, uint32_t e) { return q.origin_of[sym(e) >> 1]; }

// A new edge from point a to point b, alone: each end its own ring, and its two faces one.
uint32_t make_edge(QuadEdges& q, uint32_t a, uint32_t b) {
    uint32_t e;
    if (!q.unused.empty()) {
        e = q.unused.back() * 4;
        q.unused.pop_back();
    } else {
        e = static_cast<uint32_t>(q.onext_of.size());
        q.onext_of.resize(e + 4);
        q.origin_of.resize(e / 2 + 2);
    }
    q.onext_of[e] = e;
    q.onext_of[e + 1] = e + 3;
    q.onext_of[e + 2] = e + 2;
    q.onext_of[e + 3] = e + 1;
    q.origin_of[e / 2] = a;
    q.origin_of[e / 2 + 1] = b;
    return e;
}

// Joins the rings of a and b around their origins, or parts them when they are one (section 4.4,
// Splice): the Onext of a and b are swapped, and those of the dual edges alpha, beta.
void splice(QuadEdges& q, uint32_t a, uint32_t b) {
    const uint32_t alpha = rot(onext(q, a)), beta = rot(onext(q, b));
    std::swap(q.onext_of[a], q.onext_of[b]);
    std::swap(q.onext_of[alpha], q.onext_of[beta]);
}

// A new edge from a's destination to b's origin, in the face that a's left and b's left share
// (section 8.3, Connect).
uint32_t connect(QuadEdges& q, uint32_t a, uint32_t b) {
    const uint32_t e = make_edge(q, dest(q, a), org(q, b));
    splice(q, e, lnext(q, a));
    splice(q, sym(e), b);
    return e;
}

void delete_edge(QuadEdges& q, uint32_t e) {
    splice(q, e, oprev(q, e));
    splice(q, sym(e), oprev(q, sym(e)));
    q.origin_of[(e & ~3u) / 2] = kGone;
    q.origin_of[(e & ~3u) / 2 + 1] = kGone;
    q.unused.push_back(e / 4);
}

// ---- The questions about points ----

inline bool ccw(const QuadEdges& q, uint32_t a, uint32_t b, uint32_t c) {
    return orient2d(q.x[a], q.y[a], q.x[b], q.y[b], q.x[c], q.y[c]) > 0;
}
inline bool right_of(const QuadEdges& q, uint32_t p, uint32_t e) { return ccw(q, p, dest(q, e), org(q, e)); }
inline bool left_of(const QuadEdges& q, uint32_t p, uint32_t e) { return ccw(q, p, org(q, e), dest(q, e)); }
// Whether d lies strictly inside the circle through a, b, c (counter-clockwise).
inline bool in_circle(const QuadEdges& q, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return incircle(q.x[a], q.y[a], q.x[b], q.y[b], q.x[c], q.y[c], q.x[d], q.y[d]) > 0;
}

// ---- Divide and conquer (section 8.3, Delaunay) ----

struct HullEdges {
    uint32_t left;   // counter-clockwise along the hull from the leftmost point
    uint32_t right;  // clockwise along the hull from the rightmost point
};

// The triangulation of the sorted points from..to-1 (at least two) merged from its halves'.
HullEdges triangulate(QuadEdges& q, uint32_t from, uint32_t to) {
    const uint32_t n = to - from;
    if (n == 2) {
        const uint32_t a = make_edge(q, from, from + 1);
        return {a, sym(a)};
    }
    if (n == 3) {
        const uint32_t s1 = from, s2 = from + 1, s3 = from + 2;
        const uint32_t a = make_edge(q, s1, s2), b = make_edge(q, s2, s3);
        splice(q, sym(a), b);
        const double turn = orient2d(q.x[s1], q.y[s1], q.x[s2], q.y[s2], q.x[s3], q.y[s3]);
        if (turn > 0) {
            connect(q, b, a);
            return {a, sym(b)};
        }
        if (turn < 0) {
            const uint32_t c = connect(q, b, a);
            return {sym(c), c};
        }
        return {a, sym(b)};  // collinear: a chain of two edges
    }
    const uint32_t middle = from + n / 2;
    const HullEdges l = triangulate(q, from, middle);
    const HullEdges r = triangulate(q, middle, to);
    uint32_t ldo = l.left, ldi = l.right, rdi = r.left, rdo = r.right;

    // The lower common tangent of the two hulls.
    for (;;) {
        if (left_of(q, org(q, rdi), ldi)) ldi = lnext(q, ldi);
        else if (right_of(q, org(q, ldi), rdi)) rdi = rprev(q, rdi);
        else break;
    }
    // The first cross edge, from the right half to the left; then up, one cross edge at a time.
    uint32_t basel = connect(q, sym(rdi), ldi);
    if (org(q, ldi) == org(q, ldo)) ldo = sym(basel);
    if (org(q, rdi) == org(q, rdo)) rdo = basel;
    auto valid = [&](uint32_t e) { return right_of(q, dest(q, e), basel); };
    for (;;) {
        // The left candidate: edges out of basel's left end whose next one's end lies in the
        // circle through basel and them are deleted; likewise on the right.
        // (A next edge back along basel itself ends at basel's other end, on the circle: not
        // in it, and no question to ask.)
        uint32_t lcand = onext(q, sym(basel));
        if (valid(lcand)) {
            while (onext(q, lcand) != sym(basel) &&
                   in_circle(q, dest(q, basel), org(q, basel), dest(q, lcand), dest(q, onext(q, lcand)))) {
                const uint32_t t = onext(q, lcand);
                delete_edge(q, lcand);
                lcand = t;
            }
        }
        uint32_t rcand = oprev(q, basel);
        if (valid(rcand)) {
            while (oprev(q, rcand) != basel &&
                   in_circle(q, dest(q, basel), org(q, basel), dest(q, rcand), dest(q, oprev(q, rcand)))) {
                const uint32_t t = oprev(q, rcand);
                delete_edge(q, rcand);
                rcand = t;
            }
        }
        const bool left_valid = valid(lcand), right_valid = valid(rcand);
        if (!left_valid && !right_valid) break;  // basel is the upper common tangent
        // The next cross edge goes to the candidate whose circle holds the other's end not.
        if (!left_valid ||
            (right_valid && in_circle(q, dest(q, lcand), org(q, lcand), org(q, rcand), dest(q, rcand))))
            basel = connect(q, rcand, sym(basel));
        else
            basel = connect(q, sym(basel), sym(lcand));
    }
    return {ldo, rdo};
}

// Whether point i comes before point j: by x, then by y.
struct ByPosition {
    const double* x;
    const double* y;
    bool operator()(uint32_t i, uint32_t j) const {
        if (x[i] != x[j]) return x[i] < x[j];
        if (y[i] != y[j]) return y[i] < y[j];
        return i < j;
    }
};

}  // namespace

MergedPositions merge_positions(const std::vector<double>& x, const std::vector<double>& y) {
    MergedPositions m;
    const size_t n = std::min(x.size(), y.size());
    m.of_point.assign(n, kNoPosition);
    std::vector<uint32_t> order;
    order.reserve(n);
    for (size_t i = 0; i < n; ++i)
        if (safe_coordinate(x[i]) && safe_coordinate(y[i])) order.push_back(static_cast<uint32_t>(i));
    std::sort(order.begin(), order.end(), ByPosition{x.data(), y.data()});
    for (size_t k = 0; k < order.size(); ++k) {
        const uint32_t i = order[k];
        if (k == 0 || x[i] != m.x.back() || y[i] != m.y.back()) {
            m.x.push_back(x[i]);
            m.y.push_back(y[i]);
        }
        m.of_point[i] = static_cast<uint32_t>(m.x.size() - 1);
    }
    return m;
}

std::vector<Triangle> delaunay_triangles(const std::vector<double>& x, const std::vector<double>& y) {
    std::vector<Triangle> triangles;
    const size_t n = std::min(x.size(), y.size());
    if (n < 3 || n > (size_t{1} << 28)) return triangles;
    for (size_t i = 0; i < n; ++i)
        if (!safe_coordinate(x[i]) || !safe_coordinate(y[i])) return triangles;

    // The points in order, held in that order for the recursion's sake.
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), ByPosition{x.data(), y.data()});
    std::vector<double> sx(n), sy(n);
    for (size_t k = 0; k < n; ++k) {
        sx[k] = x[order[k]];
        sy[k] = y[order[k]];
        if (k > 0 && sx[k] == sx[k - 1] && sy[k] == sy[k - 1]) return triangles;
    }

    QuadEdges q;
    q.x = sx.data();
    q.y = sy.data();
    q.onext_of.reserve(12 * n);
    q.origin_of.reserve(6 * n);
    triangulate(q, 0, static_cast<uint32_t>(n));

    // Every face whose three edges close on themselves counter-clockwise is a triangle (the outer
    // face of three points closes clockwise), listed once, from its edge out of its lowest point.
    triangles.reserve(2 * n);
    const uint32_t edges = static_cast<uint32_t>(q.onext_of.size());
    for (uint32_t e = 0; e < edges; e += 2) {
        if ((e & 3u) == 0 && q.origin_of[e >> 1] == kGone) {
            e += 2;  // both directions of a deleted edge
            continue;
        }
        const uint32_t f = lnext(q, e), g = lnext(q, f);
        if (lnext(q, g) != e) continue;
        const uint32_t a = org(q, e), b = org(q, f), c = org(q, g);
        if (a > b || a > c || !ccw(q, a, b, c)) continue;
        Triangle t{order[a], order[b], order[c]};
        // From the corner of lowest index given, keeping the turn.
        if (t.b < t.a && t.b < t.c) t = {t.b, t.c, t.a};
        else if (t.c < t.a && t.c < t.b) t = {t.c, t.a, t.b};
        triangles.push_back(t);
    }
    return triangles;
}
