#include "material.h"

#include "regions.h"

#include <algorithm>
#include <cmath>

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
            Box b{ring[s].x, ring[s].y, ring[s].x, ring[s].y};
            for (std::uint32_t k = s + 1; k <= e; ++k) {
                b.minx = std::min(b.minx, ring[k].x);
                b.miny = std::min(b.miny, ring[k].y);
                b.maxx = std::max(b.maxx, ring[k].x);
                b.maxy = std::max(b.maxy, ring[k].y);
            }
            runs_.push_back({b, r, s, e});
        }
    }
}

bool RegionRings::contains(const Point& p) const {
    bool inside = false;
    for (const Run& run : runs_) {
        if (p.y < run.box.miny || p.y > run.box.maxy || p.x > run.box.maxx) continue;
        const Polyline& ring = rings_[run.ring];
        for (std::uint32_t i = run.first; i < run.end; ++i) {
            const Point& a = ring[i + 1];
            const Point& b = ring[i];
            if ((a.y > p.y) != (b.y > p.y)) {
                const double xc = b.x + (p.y - b.y) * (a.x - b.x) / (a.y - b.y);
                if (p.x < xc) inside = !inside;
            }
        }
    }
    return inside;
}

double RegionRings::inside_length(const Point& a, const Point& b) const {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    if (!(len2 > 0.0)) return 0.0;
    const Box sb{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    // Parameters along a-b where it meets an edge; runs along an edge count as inside.
    std::vector<double> ts{0.0, 1.0};
    std::vector<std::pair<double, double>> along;
    for (const Run& run : runs_) {
        const Box& rb = run.box;
        if (rb.minx > sb.maxx || rb.maxx < sb.minx || rb.miny > sb.maxy || rb.maxy < sb.miny) continue;
        const Polyline& ring = rings_[run.ring];
        for (std::uint32_t i = run.first; i < run.end; ++i) {
            const Point& p = ring[i];
            const Point& q = ring[i + 1];
            const double o1 = cross(dx, dy, p.x - a.x, p.y - a.y);
            const double o2 = cross(dx, dy, q.x - a.x, q.y - a.y);
            if (o1 == 0.0 && o2 == 0.0) {
                const double tp = ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
                const double tq = ((q.x - a.x) * dx + (q.y - a.y) * dy) / len2;
                const double lo = std::max(0.0, std::min(tp, tq)), hi = std::min(1.0, std::max(tp, tq));
                if (lo <= hi) {
                    along.push_back({lo, hi});
                    ts.push_back(lo);
                    ts.push_back(hi);
                }
                continue;
            }
            if ((o1 > 0.0 && o2 > 0.0) || (o1 < 0.0 && o2 < 0.0)) continue;  // edge on one side
            const double ex = q.x - p.x, ey = q.y - p.y;
            const double den = cross(dx, dy, ex, ey);
            if (den == 0.0) continue;
            const double t = cross(p.x - a.x, p.y - a.y, ex, ey) / den;
            if (t > 0.0 && t < 1.0) ts.push_back(t);
        }
    }
    std::sort(ts.begin(), ts.end());
    double inside = 0.0;
    for (std::size_t k = 0; k + 1 < ts.size(); ++k) {
        const double t0 = ts[k], t1 = ts[k + 1];
        if (!(t1 > t0)) continue;
        const double tm = (t0 + t1) / 2.0;
        bool in = false;
        for (const auto& [lo, hi] : along)
            if (lo <= tm && tm <= hi) in = true;
        if (!in) in = contains({a.x + tm * dx, a.y + tm * dy});
        if (in) inside += t1 - t0;
    }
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
