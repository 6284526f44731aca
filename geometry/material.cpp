#include "material.h"

#include "regions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv {
namespace {

constexpr std::uint32_t RUN = 8;  // edges per run

double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

double orient(const Point& a, const Point& b, const Point& c) {
    return cross(b.x - a.x, b.y - a.y, c.x - a.x, c.y - a.y);
}

bool on_segment(const Point& a, const Point& b, const Point& p) {  // p collinear with a-b
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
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
    for (std::uint32_t r = 0; r < rings_.size(); ++r) {
        const Polyline& ring = rings_[r];
        const std::uint32_t edges = ring.size() >= 2 ? static_cast<std::uint32_t>(ring.size() - 1) : 0;
        for (std::uint32_t s = 0; s < edges; s += RUN) {
            const std::uint32_t e = std::min(edges, s + RUN);
            runs_.push_back({bbox_range(ring, s, e), r, s, e});
        }
    }
    box_ = bbox(rings_);
}

inline int RegionRings::column_of(double x) const {
    // Clamped as a double first: a far-away x must not overflow the conversion.
    const double c = std::clamp((x - box_.minx) * column_w_, 0.0, static_cast<double>(column_start_.size() - 2));
    return static_cast<int>(c);  // truncation is the floor here: c >= 0
}

void RegionRings::index_columns() {
    constexpr int COLUMNS = 64;
    column_w_ = COLUMNS / std::max(box_.maxx - box_.minx, 1e-9);  // columns per mm
    column_start_.assign(COLUMNS + 1, 0);
    // Each edge's first and last column, found once for the count and the fill (64 fit a byte).
    // Plain locals and pointers: stores through a byte pointer would make the compiler reload
    // every member on each edge.
    thread_local std::vector<std::uint8_t> range;
    std::size_t edges = 0;
    for (const Polyline& ring : rings_) edges += ring.size() >= 2 ? ring.size() - 1 : 0;
    range.resize(2 * edges);
    std::uint8_t* rg = range.data();
    std::uint32_t count[COLUMNS + 1] = {};
    const double x0 = box_.minx, w = column_w_;
    const auto col = [x0, w](double x) {  // column_of with the index's size known
        return static_cast<int>(std::clamp((x - x0) * w, 0.0, static_cast<double>(COLUMNS - 1)));
    };
    for (const Polyline& ring : rings_) {
        const Point* pt = ring.data();
        const std::size_t n = ring.size();
        for (std::size_t i = 0; i + 1 < n; ++i, rg += 2) {
            const int c0 = col(std::min(pt[i].x, pt[i + 1].x)), c1 = col(std::max(pt[i].x, pt[i + 1].x));
            rg[0] = static_cast<std::uint8_t>(c0);
            rg[1] = static_cast<std::uint8_t>(c1);
            for (int c = c0; c <= c1; ++c) ++count[c + 1];
        }
    }
    for (int c = 0; c < COLUMNS; ++c) count[c + 1] += count[c];
    std::copy(count, count + COLUMNS + 1, column_start_.begin());
    column_edges_.resize(count[COLUMNS]);
    ColumnEdge* out = column_edges_.data();
    rg = range.data();
    for (std::uint32_t r = 0; r < rings_.size(); ++r) {
        const Point* pt = rings_[r].data();
        const auto n = static_cast<std::uint32_t>(rings_[r].size());
        for (std::uint32_t i = 0; i + 1 < n; ++i, rg += 2) {
            const Point& p = pt[i];
            const Point& q = pt[i + 1];
            const ColumnEdge ce{std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y), r, i};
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
        if (e.miny > y1 || e.minx > x || e.maxx < x) continue;
        const Point& p = rings_[e.ring][e.first];
        const Point& q = rings_[e.ring][e.first + 1];
        if (p.x == x && q.x == x) {  // along the line: boundary
            const double s0 = std::max(y0, e.miny), s1 = std::min(y1, e.maxy);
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

double RegionRings::inside_length(const Point& a, const Point& b) const {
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
    double lo = -INF, hi = INF;
    const auto slab = [&](double o, double d, double mn, double mx) {
        if (d == 0.0) {
            if (o < mn || o > mx) lo = INF;
            return;
        }
        double t0 = (mn - o) / d, t1 = (mx - o) / d;
        if (t0 > t1) std::swap(t0, t1);
        lo = std::max(lo, t0);
        hi = std::min(hi, t1);
    };
    slab(a.x, dx, box_.minx - 1.0, box_.maxx + 1.0);
    slab(a.y, dy, box_.miny - 1.0, box_.maxy + 1.0);
    if (!(lo <= hi) || hi < 0.0 || lo > 1.0) return 0.0;  // the segment misses the region's box
    const double t_lo = std::min(lo, 0.0);                 // a point outside the region
    // Only crossings between that point and b matter: they lie in the box of that stretch.
    const Point w{a.x + t_lo * dx, a.y + t_lo * dy};
    const Box wb{std::min(w.x, b.x), std::min(w.y, b.y), std::max(w.x, b.x), std::max(w.y, b.y)};

    // Reused between calls: this runs for every candidate move.
    thread_local std::vector<double> cross_t;
    thread_local std::vector<std::pair<double, double>> spans;  // inside or on the boundary, in [0, 1]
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
        for (std::uint32_t i = run.first; i < run.end; ++i) {
            const Point& p = ring[i];
            const Point& q = ring[i + 1];
            const double o1 = cross(dx, dy, p.x - a.x, p.y - a.y);
            const double o2 = cross(dx, dy, q.x - a.x, q.y - a.y);
            if (o1 == 0.0 && o2 == 0.0) {
                const double tp = ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
                const double tq = ((q.x - a.x) * dx + (q.y - a.y) * dy) / len2;
                const double s0 = std::max(0.0, std::min(tp, tq)), s1 = std::min(1.0, std::max(tp, tq));
                if (s0 < s1) spans.push_back({s0, s1});
                continue;
            }
            if ((o1 >= 0.0) == (o2 >= 0.0)) continue;
            const double ex = q.x - p.x, ey = q.y - p.y;
            const double t = cross(p.x - a.x, p.y - a.y, ex, ey) / cross(dx, dy, ex, ey);
            if (t < 1.0) cross_t.push_back(std::max(t, t_lo));
        }
    }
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
    return inside * std::sqrt(len2);
}

bool rings_are_simple(const Polylines& rings) {
    struct Edge {
        double minx, maxx, miny, maxy;
        std::uint32_t ring, index, count;  // count: edges of the ring
    };
    std::vector<Edge> edges;
    std::size_t total = 0;
    for (const Polyline& ring : rings) total += ring.size();
    edges.reserve(total);
    for (std::uint32_t r = 0; r < rings.size(); ++r) {
        const Polyline& ring = rings[r];
        if (ring.size() < 4 || !(_ring_area(ring) > 0.0)) return false;
        const auto n = static_cast<std::uint32_t>(ring.size() - 1);
        for (std::uint32_t i = 0; i < n; ++i) {
            const Point& p = ring[i];
            const Point& q = ring[i + 1];
            if (p == q) return false;
            edges.push_back({std::min(p.x, q.x), std::max(p.x, q.x), std::min(p.y, q.y), std::max(p.y, q.y), r, i, n});
        }
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.minx < b.minx; });
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const Edge& e = edges[i];
        const Point& a = rings[e.ring][e.index];
        const Point& b = rings[e.ring][e.index + 1];
        for (std::size_t j = i + 1; j < edges.size() && edges[j].minx <= e.maxx; ++j) {
            const Edge& f = edges[j];
            if (f.miny > e.maxy || f.maxy < e.miny) continue;
            const Point& c = rings[f.ring][f.index];
            const Point& d = rings[f.ring][f.index + 1];
            if (e.ring == f.ring) {
                const std::uint32_t lo = std::min(e.index, f.index), hi = std::max(e.index, f.index);
                const bool next = hi == lo + 1, wrap = lo == 0 && hi == e.count - 1;
                if (next || wrap) {
                    // Neighbours share one vertex; they must not fold back along each other.
                    const Point& s = next ? rings[e.ring][hi] : rings[e.ring][0];
                    const Point& u = next ? rings[e.ring][lo] : rings[e.ring][hi];
                    const Point& w = next ? rings[e.ring][hi + 1] : rings[e.ring][1];
                    if (orient(u, s, w) == 0.0 && (u.x - s.x) * (w.x - s.x) + (u.y - s.y) * (w.y - s.y) > 0.0)
                        return false;
                    continue;
                }
            }
            if (segments_meet(a, b, c, d)) return false;
        }
    }
    return true;
}

}  // namespace kv
