#include "ring_nesting.h"

#include "box_grid.h"
#include "material.h"
#include "regions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <utility>

namespace kv {

namespace {

// point_in_poly for a ring asked about many points (an outer contour around a whole line of
// letters, asked once for every hole): its edges in bands along the ring's longer side, so a
// point looks only at the edges of its band. Across a tall ring the bands run in y and the test
// is point_in_poly's own (the same crossings, whose parity does not depend on their order).
// Along a wide ring they run in x, with the ray cast in y: both rays give the true answer for a
// point farther than a tolerance from every edge, which the edges of the nearby bands confirm;
// a point nearer than that is answered by point_in_poly itself.
class BandedRing {
public:
    explicit BandedRing(const Polyline& ring) : ring_(ring) {
        const std::size_t n = ring.size();
        bool finite = n > 0;
        for (const Point& q : ring) finite = finite && std::isfinite(q.x) && std::isfinite(q.y);
        if (!finite) return;  // point_in_poly itself answers
        const Box b = _bb(ring);
        across_ = b.maxx - b.minx > b.maxy - b.miny;
        lo_ = across_ ? b.minx : b.miny;
        hi_ = across_ ? b.maxx : b.maxy;
        tol_ = 1e-8 * std::max({1.0, std::abs(b.minx), std::abs(b.maxx), std::abs(b.miny), std::abs(b.maxy)});
        double rise = 0.0;  // the edges' extents along the bands' axis, summed
        for (std::size_t i = 0; i < n; ++i) rise += std::abs(u(ring[i]) - u(ring[i == 0 ? n - 1 : i - 1]));
        // Bands about three edges wide on average, so an edge lands in a few of them.
        const double want = rise > 0.0 ? std::min(static_cast<double>(n) / 4.0, (hi_ - lo_) * static_cast<double>(n) / (3.0 * rise)) : 1.0;
        const std::size_t bands = static_cast<std::size_t>(std::clamp(want, 1.0, 65536.0));
        scale_ = hi_ > lo_ ? static_cast<double>(bands) / (hi_ - lo_) : 0.0;
        start_.assign(bands + 1, 0);
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<std::uint32_t> fill;
            if (pass == 1) {
                for (std::size_t k = 0; k < bands; ++k) start_[k + 1] += start_[k];
                edges_.resize(start_[bands]);
                fill.assign(start_.begin(), start_.end() - 1);
            }
            for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
                const std::size_t b0 = band(std::min(u(ring[i]), u(ring[j]))), b1 = band(std::max(u(ring[i]), u(ring[j])));
                for (std::size_t k = b0; k <= b1; ++k) {
                    if (pass == 0)
                        ++start_[k + 1];
                    else
                        edges_[fill[k]++] = static_cast<std::uint32_t>(i);
                }
            }
        }
    }

    bool contains(const Point& p) const {
        if (start_.empty()) return point_in_poly(p, ring_);
        return across_ ? contains_across(p) : contains_along(p);
    }

private:
    double u(const Point& q) const { return across_ ? q.x : q.y; }
    std::size_t band(double v) const {
        const double q = (v - lo_) * scale_;
        return static_cast<std::size_t>(std::clamp(q, 0.0, static_cast<double>(start_.size() - 2)));
    }
    const Point& from(std::size_t i) const { return ring_[i == 0 ? ring_.size() - 1 : i - 1]; }

    // point_in_poly over the edges of p's band of y.
    bool contains_along(const Point& p) const {
        if (!(p.y >= lo_ && p.y < hi_)) return false;  // no edge has an end on each side of p.y
        bool inside = false;
        const std::size_t b = band(p.y);
        for (std::size_t k = start_[b]; k < start_[b + 1]; ++k) {
            const Point& a = ring_[edges_[k]];
            const Point& c = from(edges_[k]);
            if ((a.y > p.y) != (c.y > p.y)) {
                const double xc = c.x + (p.y - c.y) * (a.x - c.x) / (a.y - c.y);
                if (p.x < xc) inside = !inside;
            }
        }
        return inside;
    }

    // The ray from p up, over the edges of p's band of x, once no edge comes within tol_ of p.
    bool contains_across(const Point& p) const {
        if (!(p.x >= lo_ - tol_ && p.x <= hi_ + tol_)) return false;  // far beside the ring
        const double t2 = tol_ * tol_;
        for (std::size_t b = band(p.x - tol_), e = band(p.x + tol_); b <= e; ++b)
            for (std::size_t k = start_[b]; k < start_[b + 1]; ++k) {
                const Point& a = ring_[edges_[k]];
                const Point& c = from(edges_[k]);
                const double dx = a.x - c.x, dy = a.y - c.y, len2 = dx * dx + dy * dy;
                const double t = len2 > 0.0 ? std::clamp(((p.x - c.x) * dx + (p.y - c.y) * dy) / len2, 0.0, 1.0) : 0.0;
                const double qx = c.x + t * dx - p.x, qy = c.y + t * dy - p.y;
                if (!(qx * qx + qy * qy > t2)) return point_in_poly(p, ring_);
            }
        bool inside = false;
        const std::size_t b = band(p.x);
        for (std::size_t k = start_[b]; k < start_[b + 1]; ++k) {
            const Point& a = ring_[edges_[k]];
            const Point& c = from(edges_[k]);
            if ((a.x > p.x) != (c.x > p.x)) {
                const double yc = c.y + (p.x - c.x) * (a.y - c.y) / (a.x - c.x);
                if (p.y < yc) inside = !inside;
            }
        }
        return inside;
    }

    const Polyline& ring_;
    bool across_ = false;  // bands in x, the ray in y
    double lo_ = 0.0, hi_ = 0.0, scale_ = 0.0, tol_ = 0.0;
    std::vector<std::uint32_t> start_;  // band b: edges_[start_[b] .. start_[b + 1])
    std::vector<std::uint32_t> edges_;  // i: the edge from ring[i - 1] (ring[n - 1] for 0) to ring[i]
};

// The rings that may hold ring i: those filed in the cell of i's lower-left corner (any ring
// whose box holds i's box covers that cell) that are larger than i, in increasing area and
// then input order. The grid files the rings in that order, by rank.
class Holders {
public:
    Holders(const std::vector<std::optional<Box>>& boxes, const std::vector<double>& areas) : areas_(areas) {
        const std::size_t n = boxes.size();
        // A NaN area is never larger than another, so it sorts first, out of every search.
        const auto key = [&](std::size_t i) { return std::isnan(areas[i]) ? -HUGE_VAL : areas[i]; };
        order_.resize(n);
        std::iota(order_.begin(), order_.end(), std::size_t{0});
        std::sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
            return key(a) < key(b) || (key(a) == key(b) && a < b);
        });
        std::vector<std::optional<Box>> ranked(n);
        for (std::size_t r = 0; r < n; ++r) ranked[r] = boxes[order_[r]];
        grid_ = BoxGrid(ranked);
    }

    // Ranks (indices into order()) of the rings that may hold ring i, whose box is bi.
    std::pair<const std::size_t*, const std::size_t*> of(std::size_t i, const Box& bi) const {
        auto [lo, hi] = grid_.cell_at({bi.minx, bi.miny});
        if (lo == hi || std::isnan(areas_[i])) return {hi, hi};
        const double a = areas_[i];
        lo = std::partition_point(lo, hi, [&](std::size_t r) { return !(areas_[order_[r]] > a); });
        return {lo, hi};
    }
    // The rings by increasing area, ties in input order.
    const std::vector<std::size_t>& order() const { return order_; }

private:
    const std::vector<double>& areas_;
    std::vector<std::size_t> order_;
    BoxGrid grid_;
};

// Do the rings nest as the parents say, without touching? Each ring with the rings it directly
// holds, and the outermost rings together, have no two edges that meet. Then all the rings are
// simple and pairwise apart: a ring is inside its parent, and children of one parent lie apart
// (one inside another would have been the other's parent), so every two rings either nest or
// lie apart, and a ring's holders are its parent and the parent's holders.
bool nests_apart(const Polylines& rings, const std::vector<std::ptrdiff_t>& parent) {
    const std::size_t n = rings.size();
    std::vector<std::vector<std::size_t>> children(n + 1);  // n: the outermost rings
    for (std::size_t i = 0; i < n; ++i)
        children[parent[i] < 0 ? n : static_cast<std::size_t>(parent[i])].push_back(i);
    for (const Polyline& r : rings)
        if (r.empty() || !(r.front() == r.back())) return false;  // the edge back is not drawn
    // Every ring is in one family: its parent's, or the outermost rings'.
    for (std::size_t k = 0; k <= n; ++k) {
        if (k < n && children[k].empty()) continue;
        Polylines family;
        if (k < n) family.push_back(rings[k]);
        for (std::size_t c : children[k]) family.push_back(rings[c]);
        if (!family.empty() && !rings_are_simple(family)) return false;
    }
    return true;
}

}  // namespace

Nesting nest_rings(const Polylines& rings, const std::vector<std::optional<Box>>& boxes,
                   const std::vector<double>& areas) {
    const std::size_t n = rings.size();
    const Holders holders(boxes, areas);
    const std::vector<std::size_t>& order = holders.order();
    // Large rings asked about more than once get their bands.
    std::vector<std::unique_ptr<BandedRing>> banded(n);
    std::vector<std::uint8_t> asked(n, 0);
    const auto inside = [&](const Point& p, std::size_t j) {
        if (rings[j].size() < 256 || asked[j] == 0) {
            asked[j] = 1;
            return point_in_poly(p, rings[j]);
        }
        if (!banded[j]) banded[j] = std::make_unique<BandedRing>(rings[j]);
        return banded[j]->contains(p);
    };
    // Ring i's holders among its candidates; all of them, or only the first (the parent).
    const auto scan = [&](std::size_t i, bool all, Nesting& out) {
        if (rings[i].empty()) return;
        const Box& bi = *boxes[i];
        const auto [lo, hi] = holders.of(i, bi);
        for (const std::size_t* r = lo; r != hi; ++r) {
            const std::size_t j = order[*r];
            if (!_bb_inside(bi, *boxes[j]) || !inside(rings[i][0], j)) continue;
            if (out.parent[i] < 0) out.parent[i] = static_cast<std::ptrdiff_t>(j);
            ++out.depth[i];
            if (!all) return;
        }
    };
    Nesting out{std::vector<int>(n, 0), std::vector<std::ptrdiff_t>(n, -1)};
    // Counting every holder costs a test per candidate, which deeply nested rings make
    // quadratic. There a ring's depth is its parent's plus one, once the rings are shown to
    // nest apart; rings that touch or cross are counted after all.
    std::size_t candidates = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (!rings[i].empty()) {
            const auto [lo, hi] = holders.of(i, *boxes[i]);
            candidates += static_cast<std::size_t>(hi - lo);
        }
    if (candidates > 16 * n + 1024) {
        for (std::size_t i = 0; i < n; ++i) scan(i, false, out);
        // A parent is larger than its child, so it comes later in order.
        for (std::size_t r = n; r-- > 0;) {
            const std::size_t i = order[r];
            if (out.parent[i] >= 0) out.depth[i] = out.depth[static_cast<std::size_t>(out.parent[i])] + 1;
        }
        if (nests_apart(rings, out.parent)) return out;
        out = Nesting{std::vector<int>(n, 0), std::vector<std::ptrdiff_t>(n, -1)};
    }
    for (std::size_t i = 0; i < n; ++i) scan(i, true, out);
    return out;
}

}  // namespace kv
