#include "material.h"

#include "exact_side.h"
#include "regions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv {
namespace {

using exact::accurate_side;
using exact::cross;
using exact::side;

constexpr std::uint32_t RUN = 8;  // edges per run

double orient(const Point& a, const Point& b, const Point& c) {
    return cross(b.x - a.x, b.y - a.y, c.x - a.x, c.y - a.y);
}

bool on_segment(const Point& a, const Point& b, const Point& p) {  // p collinear with a-b
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

// exact::side, its plain determinant answered here when that is clearly far from zero (the
// walk below asks for every vertex it passes; the test is exact::side's own, so either way the
// sign is the exact one).
inline double quick_side(const Point& a, const Point& b, const Point& p, double dx, double dy) {
    const double l = dx * (p.y - a.y), r = dy * (p.x - a.x);
    const double det = l - r;
    constexpr double EPS = std::numeric_limits<double>::epsilon() / 2;
    if (std::abs(det) > (3.0 + 16.0 * EPS) * EPS * (std::abs(l) + std::abs(r))) return det;  // false for NaN
    return side(a, b, p, dx, dy);
}

// Closed segments a-b and c-d share at least one point.
bool segments_meet(const Point& a, const Point& b, const Point& c, const Point& d) {
    const double o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
    if (((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0))) return true;
    return (o1 == 0 && on_segment(a, b, c)) || (o2 == 0 && on_segment(a, b, d)) ||
           (o3 == 0 && on_segment(c, d, a)) || (o4 == 0 && on_segment(c, d, b));
}

}  // namespace

RegionRings::RegionRings(Polylines rings) : rings_(std::move(rings)) {
    std::size_t count = 0;
    bool lone = false;  // a ring of one point: in no run
    for (const Polyline& ring : rings_) {
        if (ring.size() >= 2) count += (ring.size() - 1 + RUN - 1) / RUN;
        lone = lone || ring.size() == 1;
    }
    runs_.reserve(count);
    for (std::uint32_t r = 0; r < rings_.size(); ++r) {
        const Polyline& ring = rings_[r];
        const std::uint32_t edges = ring.size() >= 2 ? static_cast<std::uint32_t>(ring.size() - 1) : 0;
        for (std::uint32_t s = 0; s < edges; s += RUN) {
            const std::uint32_t e = std::min(edges, s + RUN);
            runs_.push_back({bbox_range(ring, s, e), r, s, e});
        }
    }
    // The runs cover every point in order, and the run boxes and bbox both keep the first of
    // equal extremes, so the run boxes combine to bbox(rings_) exactly; bbox skips a NaN,
    // which a run box may start from, and sees lone points.
    bool nan = lone || runs_.empty();
    if (!nan) {
        box_ = runs_[0].box;
        for (const Run& run : runs_) {
            const Box& b = run.box;
            nan = nan || b.minx != b.minx || b.miny != b.miny || b.maxx != b.maxx || b.maxy != b.maxy;
            box_.minx = b.minx < box_.minx ? b.minx : box_.minx;
            box_.miny = b.miny < box_.miny ? b.miny : box_.miny;
            box_.maxx = box_.maxx < b.maxx ? b.maxx : box_.maxx;
            box_.maxy = box_.maxy < b.maxy ? b.maxy : box_.maxy;
        }
    }
    if (nan) box_ = bbox(rings_);
}

inline int RegionRings::column_of(double x) const {
    // Clamped as a double first: a far-away x must not overflow the conversion.
    const double c = std::clamp((x - box_.minx) * column_w_, 0.0, static_cast<double>(column_start_.size() - 2));
    return static_cast<int>(c);  // truncation is the floor here: c >= 0
}

void RegionRings::index_columns() {
    MaterialScratch scratch;
    index_columns(scratch);
}

void RegionRings::index_columns(MaterialScratch& scratch) {
    constexpr int COLUMNS = 64;
    column_w_ = COLUMNS / std::max(box_.maxx - box_.minx, 1e-9);  // columns per mm
    column_start_.assign(COLUMNS + 1, 0);
    // Each edge's first and last column, found once for the count and the fill (64 fit a byte).
    // Plain locals and pointers: stores through a byte pointer would make the compiler reload
    // every member on each edge.
    std::vector<std::uint8_t>& range = scratch.range;
    std::size_t edges = 0;
    for (const Polyline& ring : rings_) edges += ring.size() >= 2 ? ring.size() - 1 : 0;
    range.resize(2 * edges);
    std::uint8_t* rg = range.data();
    std::uint32_t count[COLUMNS + 1] = {};
    const double x0 = box_.minx, w = column_w_;
    const auto col = [x0, w](double x) {  // column_of with the index's size known
        return static_cast<int>(std::clamp((x - x0) * w, 0.0, static_cast<double>(COLUMNS - 1)));
    };
    // diff[c] gathers the change in the number of edges over column c from c - 1: two writes
    // per edge, however many columns it crosses. col is monotone, so the column of an edge's
    // lower x is the lower of its ends' columns: one col per vertex.
    std::int32_t diff[COLUMNS + 1] = {};
    for (const Polyline& ring : rings_) {
        const Point* pt = ring.data();
        const std::size_t n = ring.size();
        int cq = n >= 2 ? col(pt[0].x) : 0;
        for (std::size_t i = 0; i + 1 < n; ++i, rg += 2) {
            const int cp = cq;
            cq = col(pt[i + 1].x);
            const int c0 = std::min(cp, cq), c1 = std::max(cp, cq);
            rg[0] = static_cast<std::uint8_t>(c0);
            rg[1] = static_cast<std::uint8_t>(c1);
            ++diff[c0];
            --diff[c1 + 1];
        }
    }
    // Edges over column c, then the index's column starts.
    std::int32_t over = 0;
    for (int c = 0; c < COLUMNS; ++c) {
        over += diff[c];
        count[c + 1] = count[c] + static_cast<std::uint32_t>(over);
    }
    std::copy(count, count + COLUMNS + 1, column_start_.begin());
    column_edges_.resize(count[COLUMNS]);
    ColumnEdge* out = column_edges_.data();
    rg = range.data();
    for (std::uint32_t r = 0; r < rings_.size(); ++r) {
        const auto n = static_cast<std::uint32_t>(rings_[r].size());
        for (std::uint32_t i = 0; i + 1 < n; ++i, rg += 2) {
            const ColumnEdge ce{r, i};
            for (int c = rg[0]; c <= rg[1]; ++c) out[count[c]++] = ce;
        }
    }
}

double RegionRings::vertical_length(double x, double y0, double y1, bool& done) const {
    // The same walk as below for a vertical line: from below the region up to y1, flipping at
    // every edge that has one end at or right of x and the other left of it.
    done = false;
    constexpr std::size_t MAX = 64;
    struct Span {
        double lo, hi;  // left uninitialised: this runs for every candidate move
        bool operator<(const Span& o) const { return lo < o.lo || (lo == o.lo && hi < o.hi); }
    };
    double ys[MAX];
    Span sp[MAX];
    std::size_t n = 0, m = 0;
    const auto c = static_cast<std::size_t>(column_of(x));
    for (std::uint32_t k = column_start_[c]; k < column_start_[c + 1]; ++k) {
        const ColumnEdge& e = column_edges_[k];
        const Point& p = rings_[e.ring][e.first];
        const Point& q = rings_[e.ring][e.first + 1];
        if (std::min(p.y, q.y) > y1 || std::min(p.x, q.x) > x || std::max(p.x, q.x) < x) continue;
        if (p.x == x && q.x == x) {  // along the line: boundary
            const double s0 = std::max(y0, std::min(p.y, q.y)), s1 = std::min(y1, std::max(p.y, q.y));
            if (s0 < s1) {
                if (m == MAX) return 0.0;
                sp[m++] = {s0, s1};
            }
            continue;
        }
        if ((p.x >= x) == (q.x >= x)) continue;
        const double y = p.y + (x - p.x) * (q.y - p.y) / (q.x - p.x);
        if (y > y1) continue;
        if (n == MAX) return 0.0;
        ys[n++] = y;
    }
    std::sort(ys, ys + n);
    for (std::size_t k = 0; k < n; k += 2) {
        const double s0 = std::max(y0, ys[k]);
        const double s1 = k + 1 < n ? std::min(y1, ys[k + 1]) : y1;
        if (s0 < s1) {
            if (m == MAX) return 0.0;
            sp[m++] = {s0, s1};
        }
    }
    done = true;
    if (m == 0) return 0.0;
    std::sort(sp, sp + m);
    double inside = 0.0, lo = sp[0].lo, hi = sp[0].hi;
    for (std::size_t k = 1; k < m; ++k) {
        if (sp[k].lo > hi) {
            inside += hi - lo;
            lo = sp[k].lo;
        }
        hi = std::max(hi, sp[k].hi);
    }
    return inside + (hi - lo);
}

namespace {

// The fraction of the way from a to b that lies in the region: between each pair of
// crossings (at fractions cross_t, sorted here; inside from an odd last one to b), and along
// the spans of boundary that spans already holds, overlaps counted once.
double covered_fraction(std::vector<double>& cross_t, std::vector<std::pair<double, double>>& spans) {
    std::sort(cross_t.begin(), cross_t.end());
    for (std::size_t k = 0; k < cross_t.size(); k += 2) {
        const double s0 = std::max(0.0, cross_t[k]);
        const double s1 = k + 1 < cross_t.size() ? std::min(1.0, cross_t[k + 1]) : 1.0;  // still inside at b
        if (s0 < s1) spans.push_back({s0, s1});
    }
    if (spans.empty()) return 0.0;
    std::sort(spans.begin(), spans.end());
    double inside = 0.0, cur_lo = spans[0].first, cur_hi = spans[0].second;
    for (std::size_t k = 1; k < spans.size(); ++k) {
        if (spans[k].first > cur_hi) {
            inside += cur_hi - cur_lo;
            cur_lo = spans[k].first;
        }
        cur_hi = std::max(cur_hi, spans[k].second);
    }
    inside += cur_hi - cur_lo;
    return inside;
}

}  // namespace

double RegionRings::inside_length(const Point& a, const Point& b) const {
    MaterialScratch scratch;
    return inside_length(a, b, scratch);
}

double RegionRings::inside_length(const Point& a, const Point& b, MaterialScratch& scratch) const {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    if (!(len2 > 0.0) || runs_.empty()) return 0.0;
    if (dx == 0.0 && !column_start_.empty()) {
        if (a.x < box_.minx || a.x > box_.maxx) return 0.0;
        bool done = false;
        const double v = vertical_length(a.x, std::min(a.y, b.y), std::max(a.y, b.y), done);
        if (done) return v;  // else too many crossings for the short path: walk in general
    }
    // Walk the line through a and b from a point outside the region (beyond the region's box)
    // to b, flipping inside/outside at every crossing. The side test puts points on the line on
    // one side, so a vertex on the line is counted once and edges along it not at all; those
    // count as boundary, which belongs to the region.
    constexpr double INF = std::numeric_limits<double>::infinity();
    const auto [lo, hi] = exact::line_in_box(a, dx, dy, box_, 1.0);
    if (!(lo <= hi) || hi < 0.0 || lo > 1.0) return 0.0;  // the segment misses the region's box
    const double t_lo = std::min(lo, 0.0);                 // a point outside the region
    // Only crossings between that point and b matter: they lie in the box of that stretch.
    const Point w{a.x + t_lo * dx, a.y + t_lo * dy};
    const Box wb{std::min(w.x, b.x), std::min(w.y, b.y), std::max(w.x, b.x), std::max(w.y, b.y)};

    std::vector<double>& cross_t = scratch.cross_t;
    std::vector<std::pair<double, double>>& spans = scratch.spans;
    cross_t.clear();
    spans.clear();
    for (const Run& run : runs_) {
        const Box& rb = run.box;
        if (rb.minx > wb.maxx || rb.maxx < wb.minx || rb.miny > wb.maxy || rb.maxy < wb.miny) continue;
        // A run whose box lies wholly on one side of the line cannot cross it.
        const double c1 = cross(dx, dy, rb.minx - a.x, rb.miny - a.y);
        const double c2 = cross(dx, dy, rb.maxx - a.x, rb.miny - a.y);
        const double c3 = cross(dx, dy, rb.minx - a.x, rb.maxy - a.y);
        const double c4 = cross(dx, dy, rb.maxx - a.x, rb.maxy - a.y);
        if ((c1 > 0 && c2 > 0 && c3 > 0 && c4 > 0) || (c1 < 0 && c2 < 0 && c3 < 0 && c4 < 0)) continue;
        const Polyline& ring = rings_[run.ring];
        // Each vertex's side once: an edge's end is the next one's start.
        double o1 = quick_side(a, b, ring[run.first], dx, dy), o2 = 0.0;
        for (std::uint32_t i = run.first; i < run.end; ++i, o1 = o2) {
            const Point& p = ring[i];
            const Point& q = ring[i + 1];
            o2 = quick_side(a, b, q, dx, dy);
            if (o1 == 0.0 && o2 == 0.0) {
                const double tp = ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
                const double tq = ((q.x - a.x) * dx + (q.y - a.y) * dy) / len2;
                const double s0 = std::max(0.0, std::min(tp, tq)), s1 = std::min(1.0, std::max(tp, tq));
                if (s0 < s1) spans.push_back({s0, s1});
                continue;
            }
            if ((o1 >= 0.0) == (o2 >= 0.0)) continue;
            const double ex = q.x - p.x, ey = q.y - p.y;
            const double den = cross(dx, dy, ex, ey);
            double t = cross(p.x - a.x, p.y - a.y, ex, ey) / den;
            if (!(std::abs(den) > 1e-6 * std::sqrt(len2 * (ex * ex + ey * ey)))) {
                // Nearly parallel: that quotient's error grows as the angle shrinks, enough to
                // put a crossing beyond b on the wrong side of it. The sides of a and b
                // against the edge decide instead, and with them the well-conditioned
                // fraction of the way from a to b.
                const double fa = accurate_side(p, q, a), fb = accurate_side(p, q, b);
                if ((fa > 0 && fb > 0) || (fa < 0 && fb < 0))
                    t = std::abs(fa) > std::abs(fb) ? INF : t_lo;  // beyond b, or before a
                else
                    t = fa == fb ? 0.0 : std::clamp(fa / (fa - fb), 0.0, 1.0);
            }
            if (t < 1.0) cross_t.push_back(std::max(t, t_lo));
        }
    }
    return covered_fraction(cross_t, spans) * std::sqrt(len2);
}

namespace {

// The pair search of rings_are_simple over monotone chains: runs of edges along which x and y
// each never turn back, so the box of a run is the box of its two end points.
class EdgePairs {
public:
    EdgePairs(const Polylines& rings, const std::vector<std::uint32_t>& edges) : rings_(rings), edges_(edges) {}

    // True when some edge of a (edges a0 .. a1-1 of ring ra) and some edge of b meet where
    // they must not. Every pair whose boxes overlap is tested; pairs of neighbours are left
    // to the caller.
    bool meet(std::uint32_t ra, std::uint32_t a0, std::uint32_t a1, std::uint32_t rb, std::uint32_t b0,
              std::uint32_t b1) const {
        const Polyline& A = rings_[ra];
        const Polyline& B = rings_[rb];
        if (!boxes_overlap(A[a0], A[a1], B[b0], B[b1])) return false;
        constexpr std::uint32_t LEAF = 4;  // edges
        if (a1 - a0 <= LEAF && b1 - b0 <= LEAF) {
            EdgeBox ea[LEAF], eb[LEAF];  // no initialisers: filled right away
            for (std::uint32_t i = a0; i < a1; ++i) ea[i - a0] = edge_box(A[i], A[i + 1]);
            for (std::uint32_t j = b0; j < b1; ++j) eb[j - b0] = edge_box(B[j], B[j + 1]);
            for (std::uint32_t i = a0; i < a1; ++i) {
                const EdgeBox& e = ea[i - a0];
                for (std::uint32_t j = b0; j < b1; ++j) {
                    const EdgeBox& f = eb[j - b0];
                    if (f.minx > e.maxx || f.maxx < e.minx || f.miny > e.maxy || f.maxy < e.miny) continue;
                    if (ra == rb) {
                        const std::uint32_t lo = std::min(i, j), hi = std::max(i, j);
                        if (hi == lo + 1 || (lo == 0 && hi == edges_[ra] - 1)) continue;  // neighbours
                    }
                    if (segments_meet(A[i], A[i + 1], B[j], B[j + 1])) return true;
                }
            }
            return false;
        }
        if (a1 - a0 >= b1 - b0) {
            const std::uint32_t m = a0 + (a1 - a0) / 2;
            return meet(ra, a0, m, rb, b0, b1) || meet(ra, m, a1, rb, b0, b1);
        }
        const std::uint32_t m = b0 + (b1 - b0) / 2;
        return meet(ra, a0, a1, rb, b0, m) || meet(ra, a0, a1, rb, m, b1);
    }

private:
    // The closed boxes spanned by p-q and by u-v share a point.
    static bool boxes_overlap(const Point& p, const Point& q, const Point& u, const Point& v) {
        return !(std::min(u.x, v.x) > std::max(p.x, q.x) || std::max(u.x, v.x) < std::min(p.x, q.x) ||
                 std::min(u.y, v.y) > std::max(p.y, q.y) || std::max(u.y, v.y) < std::min(p.y, q.y));
    }

    struct EdgeBox {
        double minx, miny, maxx, maxy;
    };
    static EdgeBox edge_box(const Point& p, const Point& q) {
        return {std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
    }

    const Polylines& rings_;
    const std::vector<std::uint32_t>& edges_;  // of each ring
};

// A run of a ring's edges along which x and y each only rise or only fall (or stand).
struct Chain {
    double minx, maxx, miny, maxy;
    std::uint32_t ring, first, end;  // edges first .. end-1
    unsigned dirs;                   // as in monotone_chains
};

// Ring r cut into chains, appended to chains. False when the ring alone shows it is not
// simple: too few points, an edge of no length, neighbours folding back along each other, no
// area.
bool monotone_chains(const Polyline& ring, std::uint32_t r, std::vector<Chain>& chains) {
    if (ring.size() < 4) return false;
    const auto n = static_cast<std::uint32_t>(ring.size() - 1);
    double area2 = 0.0;  // the sum _ring_area takes, in its order
    // Directions the open chain has taken: 1 x rose, 2 x fell, 4 y rose, 8 y fell. The sign
    // of a difference is that of the comparison; a NaN (from equal infinities) counts
    // as standing still, like equal ends.
    unsigned dirs = 0;
    chains.push_back({0, 0, 0, 0, r, 0, n, 0});
    for (std::uint32_t i = 0; i < n; ++i) {
        const Point p = ring[i], q = ring[i + 1];
        const double dx = q.x - p.x, dy = q.y - p.y;
        const unsigned m = static_cast<unsigned>(dx > 0.0) | static_cast<unsigned>(dx < 0.0) << 1 |
                           static_cast<unsigned>(dy > 0.0) << 2 | static_cast<unsigned>(dy < 0.0) << 3;
        if (m == 0 && p == q) return false;  // equal ends leave no direction
        area2 += p.x * q.y - q.x * p.y;
        const unsigned t = dirs | m;
        if (!(t & (t >> 1) & 5u)) {
            dirs = t;
            continue;
        }
        // x or y turned back at p: a new chain. This edge and the one before share p, so
        // their boxes overlap, and they must not fold back along each other; only at a turn
        // can they (else neither product in the test's dot product is positive).
        const Point& u = ring[i - 1];
        if (orient(u, p, q) == 0.0 && (u.x - p.x) * (q.x - p.x) + (u.y - p.y) * (q.y - p.y) > 0.0) return false;
        chains.back().end = i;
        chains.back().dirs = dirs;
        chains.push_back({0, 0, 0, 0, r, i, n, 0});
        dirs = m;
    }
    chains.back().dirs = dirs;
    {
        // The last edge and the first share a vertex only when the ring is closed.
        const Point &p = ring[n - 1], &q = ring[n], &s = ring[0], &w = ring[1];
        if (!(std::min(p.x, q.x) > std::max(s.x, w.x) || std::max(p.x, q.x) < std::min(s.x, w.x) ||
              std::min(p.y, q.y) > std::max(s.y, w.y) || std::max(p.y, q.y) < std::min(s.y, w.y)) &&
            orient(p, s, w) == 0.0 && (p.x - s.x) * (w.x - s.x) + (p.y - s.y) * (w.y - s.y) > 0.0)
            return false;
    }
    return std::abs(area2) / 2.0 > 0.0;  // exactly _ring_area(ring) > 0
}

enum class PairTest { apart, meet, full };

// Two chains a and b of one ring whose boxes overlap. When one follows the other (d starts
// where c ends, or at the ring's start, where a closed ring comes back to) and neither turns
// back in y, one lies below their shared vertex v and the other above, so only edges at v's
// height can overlap: the last few of c, the first few of d. Likewise in x. full: the pair
// needs the test over all their edges.
PairTest following_chains(const Chain& a, const Chain& b, const Polyline& ring, std::uint32_t n, const EdgePairs& pairs) {
    const bool closed = ring[n] == ring[0];
    const Chain* c = nullptr;
    const Chain* d = nullptr;
    if (a.end == b.first || (closed && a.end == n && b.first == 0)) {
        c = &a;
        d = &b;
    } else if (b.end == a.first || (closed && b.end == n && a.first == 0)) {
        c = &b;
        d = &a;
    }
    const unsigned both = c ? c->dirs | d->dirs : 15u;
    const bool by_y = (both & 12u) != 12u, by_x = (both & 3u) != 3u;
    if (!by_y && !by_x) return PairTest::full;
    const Point v = ring[c->end];
    const auto level = [&](std::uint32_t k) { return by_y ? ring[k].y == v.y : ring[k].x == v.x; };
    std::uint32_t k0 = c->end - 1, j1 = d->first + 1;
    while (k0 > c->first && level(k0)) --k0;
    while (j1 < d->end && level(j1)) ++j1;
    // Commonly that is only the two neighbours at v, which meet would skip.
    if (k0 + 1 == c->end && j1 == d->first + 1) return PairTest::apart;
    return pairs.meet(c->ring, k0, c->end, d->ring, d->first, j1) ? PairTest::meet : PairTest::apart;
}

}  // namespace

bool rings_are_simple(const Polylines& rings) {
    // Tests every pair of edges whose boxes overlap: neighbours must not fold back onto each
    // other, all others must not meet. Both tests are symmetric in the two edges, so only which
    // pairs are tested matters, not in what order.
    std::vector<Chain> chains;
    std::vector<std::uint32_t> edges(rings.size());
    for (std::uint32_t r = 0; r < rings.size(); ++r) {
        if (!monotone_chains(rings[r], r, chains)) return false;
        edges[r] = static_cast<std::uint32_t>(rings[r].size() - 1);
    }
    for (Chain& c : chains) {
        const Point& p = rings[c.ring][c.first];
        const Point& q = rings[c.ring][c.end];
        c.minx = std::min(p.x, q.x);
        c.maxx = std::max(p.x, q.x);
        c.miny = std::min(p.y, q.y);
        c.maxy = std::max(p.y, q.y);
    }
    // Two edges of one chain never overlap unless neighbours: x and y would both have to stand
    // still between them, on an edge of no length. So only pairs of chains are searched, those
    // whose boxes overlap found by a sweep in x.
    std::sort(chains.begin(), chains.end(), [](const Chain& a, const Chain& b) { return a.minx < b.minx; });
    const EdgePairs pairs(rings, edges);
    for (std::size_t i = 0; i < chains.size(); ++i) {
        const Chain& a = chains[i];
        for (std::size_t j = i + 1; j < chains.size() && chains[j].minx <= a.maxx; ++j) {
            const Chain& b = chains[j];
            if (b.miny > a.maxy || b.maxy < a.miny) continue;
            if (a.ring == b.ring) {
                const PairTest t = following_chains(a, b, rings[a.ring], edges[a.ring], pairs);
                if (t == PairTest::meet) return false;
                if (t == PairTest::apart) continue;
            }
            if (pairs.meet(a.ring, a.first, a.end, b.ring, b.first, b.end)) return false;
        }
    }
    return true;
}

}  // namespace kv
