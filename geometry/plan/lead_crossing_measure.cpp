#include "lead_crossing_rings.h"

#include "exact_side.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Material::measure: RegionRings::inside_length over a piece's rings in place, and the edges
// along and across the move in the same walk.
namespace kv::crossing_detail {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

using exact::accurate_side;
using exact::cross;
using exact::side;

// A move a-b and the stretches of its line that the two measures read.
struct Move {
    Point a, b;
    double dx, dy, len2;  // b - a, and its square length (mm^2)
    double t_lo;          // where the line enters the region's box widened by 1 mm, or 0 if later
    Box wb;               // the box of the line from t_lo to b: the inside measure's crossings lie in it
    double l, ux, uy;     // the move's length (mm) and direction
    Box near;             // the move's box widened by a little more than OFF
};

constexpr double OFF = 1e-7;  // mm from the move's line that still counts as on it

// False when the move is a point or misses the region's box (then nothing of it is inside).
bool frame(const Point& a, const Point& b, const Box& region, Move& m) {
    m.a = a;
    m.b = b;
    m.dx = b.x - a.x;
    m.dy = b.y - a.y;
    m.len2 = m.dx * m.dx + m.dy * m.dy;
    if (!(m.len2 > 0.0)) return false;
    // The inside measure walks the line from a point outside the region (beyond its box) to b,
    // flipping inside/outside at every crossing.
    const auto [lo, hi] = exact::line_in_box(a, m.dx, m.dy, region, 1.0);
    if (!(lo <= hi) || hi < 0.0 || lo > 1.0) return false;
    m.t_lo = std::min(lo, 0.0);
    const Point w{a.x + m.t_lo * m.dx, a.y + m.t_lo * m.dy};
    m.wb = {std::min(w.x, b.x), std::min(w.y, b.y), std::max(w.x, b.x), std::max(w.y, b.y)};
    m.l = dist(a, b);
    m.ux = (b.x - a.x) / m.l;
    m.uy = (b.y - a.y) / m.l;
    // OFF and more than any rounding of the tests in pass_edge.
    const double g = OFF + 1e-9 * (1.0 + std::max({std::abs(a.x), std::abs(a.y), std::abs(b.x), std::abs(b.y)}));
    m.near = {std::min(a.x, b.x) - g, std::min(a.y, b.y) - g, std::max(a.x, b.x) + g, std::max(a.y, b.y) + g};
    return true;
}

// RegionRings' tests of a run: its box meets the stretch read, and not wholly on one side of the line.
bool inside_run(const Move& m, const Box& rb) {
    if (rb.minx > m.wb.maxx || rb.maxx < m.wb.minx || rb.miny > m.wb.maxy || rb.maxy < m.wb.miny) return false;
    const double c1 = cross(m.dx, m.dy, rb.minx - m.a.x, rb.miny - m.a.y);
    const double c2 = cross(m.dx, m.dy, rb.maxx - m.a.x, rb.miny - m.a.y);
    const double c3 = cross(m.dx, m.dy, rb.minx - m.a.x, rb.maxy - m.a.y);
    const double c4 = cross(m.dx, m.dy, rb.maxx - m.a.x, rb.maxy - m.a.y);
    return !((c1 > 0 && c2 > 0 && c3 > 0 && c4 > 0) || (c1 < 0 && c2 < 0 && c3 < 0 && c4 < 0));
}

// The inside measure of edge p-q, whose ends lie at sides o1 and o2 of the line.
void inside_edge(const Move& m, const Point& p, const Point& q, double o1, double o2, MaterialScratch& s) {
    const Point& a = m.a;
    if (o1 == 0.0 && o2 == 0.0) {  // along the line: boundary, which is inside
        const double tp = ((p.x - a.x) * m.dx + (p.y - a.y) * m.dy) / m.len2;
        const double tq = ((q.x - a.x) * m.dx + (q.y - a.y) * m.dy) / m.len2;
        const double s0 = std::max(0.0, std::min(tp, tq)), s1 = std::min(1.0, std::max(tp, tq));
        if (s0 < s1) s.spans.push_back({s0, s1});
        return;
    }
    if ((o1 >= 0.0) == (o2 >= 0.0)) return;
    const double ex = q.x - p.x, ey = q.y - p.y;
    const double den = cross(m.dx, m.dy, ex, ey);
    double t = cross(p.x - a.x, p.y - a.y, ex, ey) / den;
    if (!(std::abs(den) > 1e-6 * std::sqrt(m.len2 * (ex * ex + ey * ey)))) {
        // Nearly parallel: the sides of a and b against the edge decide, and with them the
        // well-conditioned fraction of the way from a to b.
        const double fa = accurate_side(p, q, a), fb = accurate_side(p, q, m.b);
        if ((fa > 0 && fb > 0) || (fa < 0 && fb < 0))
            t = std::abs(fa) > std::abs(fb) ? INF : m.t_lo;  // beyond b, or before a
        else
            t = fa == fb ? 0.0 : std::clamp(fa / (fa - fb), 0.0, 1.0);
    }
    if (t < 1.0) s.cross_t.push_back(std::max(t, m.t_lo));
}

// An edge whose ends lie oc and od (mm) from the move's line, tc and td along it.
void pass_edge(const Move& m, double oc, double od, double tc, double td, double& along, std::vector<double>& t) {
    if (std::abs(oc) <= OFF && std::abs(od) <= OFF) {
        along += std::max(0.0, std::min(m.l, std::max(tc, td)) - std::max(0.0, std::min(tc, td)));
        return;
    }
    // Half-open: an edge ending on the line counts on one side only, so a move through a
    // vertex crosses once and one that grazes it crosses twice or not at all.
    if ((oc >= 0.0) == (od >= 0.0)) return;
    const double s = (tc + (td - tc) * oc / (oc - od)) / m.l;
    if (s >= 0.0 && s <= 1.0) t.push_back(s);
}

// The fraction of the move inside: between crossings taken in pairs, and along edges.
double inside_fraction(MaterialScratch& s) {
    std::sort(s.cross_t.begin(), s.cross_t.end());
    for (std::size_t k = 0; k < s.cross_t.size(); k += 2) {
        const double s0 = std::max(0.0, s.cross_t[k]);
        const double s1 = k + 1 < s.cross_t.size() ? std::min(1.0, s.cross_t[k + 1]) : 1.0;  // still inside at b
        if (s0 < s1) s.spans.push_back({s0, s1});
    }
    if (s.spans.empty()) return 0.0;
    std::sort(s.spans.begin(), s.spans.end());
    double inside = 0.0, cur_lo = s.spans[0].first, cur_hi = s.spans[0].second;
    for (std::size_t k = 1; k < s.spans.size(); ++k) {
        if (s.spans[k].first > cur_hi) {
            inside += cur_hi - cur_lo;
            cur_lo = s.spans[k].first;
        }
        cur_hi = std::max(cur_hi, s.spans[k].second);
    }
    return inside + (cur_hi - cur_lo);
}

}  // namespace

// Each vertex's side is worked out once, not once per edge, which gives the same value. A ring
// whose box misses both stretches has no run that meets them, which RegionRings finds run by run.
double Material::measure(std::uint32_t p, const Point& a, const Point& b, MaterialScratch& scratch, std::vector<double>& t,
                         double& along) const {
    Move m;
    if (!frame(a, b, pieces_[p].region, m)) return 0.0;
    scratch.cross_t.clear();
    scratch.spans.clear();
    along = 0.0;
    t.clear();
    for_each_ring(p, [&](std::uint32_t ring) {
        const bool ring_in = overlaps(ring_boxes_[ring], m.wb), ring_near = overlaps(ring_boxes_[ring], m.near);
        if (!ring_in && !ring_near) return;
        const Polyline& r = *rings_[ring];
        for (std::uint32_t k = run_first_[ring]; k < run_first_[ring + 1]; ++k) {
            const bool in = ring_in && inside_run(m, runs_[k]);
            const bool by = ring_near && overlaps(runs_[k], m.near);
            if (!in && !by) continue;
            const std::size_t first = (k - run_first_[ring]) * RUN, last = std::min(r.size() - 1, first + RUN);
            const Point& f = r[first];
            double o1 = in ? side(a, b, f, m.dx, m.dy) : 0.0;
            double oc = (f.x - a.x) * m.uy - (f.y - a.y) * m.ux, tc = (f.x - a.x) * m.ux + (f.y - a.y) * m.uy;
            for (std::size_t i = first; i < last; ++i) {
                const Point& q = r[i + 1];
                if (in) {
                    const double o2 = side(a, b, q, m.dx, m.dy);
                    inside_edge(m, r[i], q, o1, o2, scratch);
                    o1 = o2;
                }
                if (by) {
                    const double od = (q.x - a.x) * m.uy - (q.y - a.y) * m.ux, td = (q.x - a.x) * m.ux + (q.y - a.y) * m.uy;
                    pass_edge(m, oc, od, tc, td, along, t);
                    oc = od;
                    tc = td;
                }
            }
        }
    });
    std::sort(t.begin(), t.end());
    return inside_fraction(scratch) * std::sqrt(m.len2);
}

}  // namespace kv::crossing_detail
