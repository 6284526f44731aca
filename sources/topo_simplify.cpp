#include "topo_simplify.h"

#include "geos_wrap.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv {

namespace {

// Sign of the turn a -> b -> c: 1 left, -1 right, 0 straight. Smoothed pixel outlines have few
// fraction bits, so the determinant is exact for them; close calls elsewhere go to GEOS's exact
// predicate.
int orient(const Point& a, const Point& b, const Point& c) {
    if (c == a || c == b || a == b) return 0;
    const double l = (b.x - a.x) * (c.y - a.y), r = (b.y - a.y) * (c.x - a.x);
    const double det = l - r;
    const double bound = 8 * DBL_EPSILON * (std::abs(l) + std::abs(r));
    if (det > bound) return 1;
    if (det < -bound) return -1;
    return geos::orientation_index(a, b, c);
}

// Whether a candidate segment p-q may stand beside the kept segment a-b: they must have no point
// in common, except one end that is an end of both (where two neighbours of a ring meet, or
// where two rings already shared a point), and then must not run on together along a line.
bool clash(const Point& p, const Point& q, const Point& a, const Point& b) {
    if (std::max(a.x, b.x) < std::min(p.x, q.x) || std::min(a.x, b.x) > std::max(p.x, q.x) ||
        std::max(a.y, b.y) < std::min(p.y, q.y) || std::min(a.y, b.y) > std::max(p.y, q.y))
        return false;
    const int oa = orient(p, q, a), ob = orient(p, q, b);
    if (oa * ob > 0) return false;
    const int op = orient(a, b, p), oq = orient(a, b, q);
    if (op * oq > 0) return false;
    if (oa == 0 && ob == 0) {
        // On one line: they clash when their shadows on the line overlap in more than a point.
        const bool by_x = std::abs(q.x - p.x) >= std::abs(q.y - p.y);
        const auto along = [by_x](const Point& v) { return by_x ? v.x : v.y; };
        const double lo = std::max(std::min(along(p), along(q)), std::min(along(a), along(b)));
        const double hi = std::min(std::max(along(p), along(q)), std::max(along(a), along(b)));
        return hi > lo;
    }
    const bool shared_end = p == a || p == b || q == a || q == b;
    return !shared_end;
}

double dist2_to_segment(const Point& v, const Point& a, const Point& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((v.x - a.x) * dx + (v.y - a.y) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x + t * dx - v.x, ey = a.y + t * dy - v.y;
    return ex * ex + ey * ey;
}

// The point of ring[i + 1 .. j - 1] farthest from the segment ring[i]-ring[j], and its squared
// distance. Where the points farthest from the line through the ends are already more than
// sqrt(tol2) from it, the section is split there without the segment's distance (a split
// point as good as the other), so that most sections take one branch-free pass.
std::pair<int, double> farthest(const Point* ring, int i, int j, double tol2) {
    const Point& a = ring[i];
    const Point& b = ring[j];
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    int k = i + 1;
    double best = -1;
    if (len2 > 0) {
        double lo = 0, hi = len2;  // the shadows of the points on the line, times the length
        for (int m = i + 1; m < j; ++m) {
            const Point& v = ring[m];
            const double ux = v.x - a.x, uy = v.y - a.y;
            const double cross = ux * dy - uy * dx;
            const double along = ux * dx + uy * dy;
            if (cross * cross > best) best = cross * cross, k = m;
            lo = std::min(lo, along);
            hi = std::max(hi, along);
        }
        if (best / len2 > tol2 || (lo >= 0 && hi <= len2)) return {k, best / len2};
    }
    best = -1;
    for (int m = i + 1; m < j; ++m) {
        const double d = dist2_to_segment(ring[m], a, b);
        if (d > best) best = d, k = m;
    }
    return {k, best};
}

// A segment from point a to point b of the same ring (a < b), numbered over all rings' points.
struct Seg {
    int a, b;
};

// A uniform grid of cells over a box, and the cells that a segment's neighbourhood reaches.
class CellMap {
public:
    CellMap(const Box& b, double cell) {
        x0_ = b.minx;
        y0_ = b.miny;
        const double w = std::max(b.maxx - b.minx, 1e-9), h = std::max(b.maxy - b.miny, 1e-9);
        cell = std::max(cell, 1e-9);
        nx_ = std::clamp(static_cast<int>(w / cell) + 1, 1, 4096);
        ny_ = std::clamp(static_cast<int>(h / cell) + 1, 1, 4096);
        inv_x_ = nx_ / (w * (1 + 1e-9));
        inv_y_ = ny_ / (h * (1 + 1e-9));
        cw_ = 1 / inv_x_;
    }

    std::size_t size() const { return static_cast<std::size_t>(nx_) * ny_; }
    int nx() const { return nx_; }
    std::size_t cell_of(const Point& p) const { return static_cast<std::size_t>(row(p.y)) * nx_ + col(p.x); }

    // visit(cell) for each cell that the points within `margin` of p-q may fall in, column by
    // column (so a long slanted segment visits a band of cells, not its whole bounding box),
    // until visit returns true; returns whether it did.
    template <class V>
    bool cells(const Point& p, const Point& q, double margin, V&& visit) const {
        const Point& l = p.x <= q.x ? p : q;
        const Point& r = p.x <= q.x ? q : p;
        const int c0 = col(l.x - margin - slack(l.x)), c1 = col(r.x + margin + slack(r.x));
        const double slope = (r.y - l.y) / (r.x - l.x);
        if (c0 == c1 || !std::isfinite(slope)) {
            // One column, or an upright segment on a column boundary (its slack reaches the
            // next column): each column holds the whole height.
            for (int c = c0; c <= c1; ++c)
                if (rows(c, std::min(l.y, r.y), std::max(l.y, r.y), margin, visit)) return true;
            return false;
        }
        for (int c = c0; c <= c1; ++c) {
            const double xa = std::max(l.x, x0_ + c * cw_ - margin);
            const double xb = std::min(r.x, x0_ + (c + 1) * cw_ + margin);
            const double ya = l.y + slope * (std::min(xa, r.x) - l.x);
            const double yb = l.y + slope * (std::max(xb, l.x) - l.x);
            if (rows(c, std::min(ya, yb), std::max(ya, yb), margin, visit)) return true;
        }
        return false;
    }

    int col(double x) const { return cell_index((x - x0_) * inv_x_, nx_); }
    int row(double y) const { return cell_index((y - y0_) * inv_y_, ny_); }
    // Covers the rounding of cell boundaries, so that both of two touching segments reach the
    // cell of their common point.
    static double slack(double v) { return 1e-9 * (1 + std::abs(v)); }

private:
    // Cell v of n, clamped before the conversion so that no value is out of int's range.
    // Truncation stands in for floor: below the box both give 0.
    static int cell_index(double v, int n) { return v >= 0 ? (v < n ? static_cast<int>(v) : n - 1) : 0; }

    template <class V>
    bool rows(int c, double ya, double yb, double margin, V& visit) const {
        const int r0 = row(ya - margin - slack(ya)), r1 = row(yb + margin + slack(yb));
        for (int k = r0; k <= r1; ++k)
            if (visit(static_cast<std::size_t>(k) * nx_ + c)) return true;
        return false;
    }

    double x0_ = 0, y0_ = 0, inv_x_ = 1, inv_y_ = 1, cw_ = 1;  // cw_: cell width
    int nx_ = 1, ny_ = 1;
};

Box bounds_of(const Polylines& rings) {
    Box b{1e300, 1e300, -1e300, -1e300};
    for (const Polyline& r : rings)
        for (const Point& p : r) b = {std::min(b.minx, p.x), std::min(b.miny, p.y), std::max(b.maxx, p.x), std::max(b.maxy, p.y)};
    return b;
}

// Every segment of the rings in each cell it reaches (compact, filled once), and shortcuts
// added later in per-cell chains.
class SegmentGrid {
public:
    // pts: all rings' points one after the other, ring r from off[r] to off[r + 1] - 1 (its
    // closing point included).
    SegmentGrid(const std::vector<Point>& pts, const std::vector<int>& off, const Box& box, std::size_t segments)
        // About one cell per two segments: on the outlines a cell holds a few, most are empty.
        : map_(box, std::sqrt(4 * (box.maxx - box.minx) * (box.maxy - box.miny) / static_cast<double>(std::max<std::size_t>(segments, 1)))) {
        fill(pts, off);
        summarise();
        head_.assign(map_.size(), -1);
    }

    void add(const Seg& s, const Point& p, const Point& q) {
        map_.cells(p, q, 0.0, [&](std::size_t c) {
            extra_.push_back({s, head_[c]});
            head_[c] = static_cast<int>(extra_.size() - 1);
            return false;
        });
    }

    // f(seg) for the segments in every cell that p-q reaches, until f returns true; returns
    // whether it did. A segment may come more than once. The input segments of a cell are
    // passed over at once when all of them start at points i ... j - 1 (the ones a shortcut
    // from i to j replaces).
    template <class F>
    bool any_near(const Point& p, const Point& q, int i, int j, F&& f) const {
        return map_.cells(p, q, 0.0, [&](std::size_t c) {
            const Solo& solo = solo_[c];
            if (!(solo.lo >= i && solo.hi < j))
                for (std::uint32_t k = start_[c]; k < start_[c + 1]; ++k)
                    if (f(base_[k])) return true;
            for (int e = head_[c]; e >= 0; e = extra_[static_cast<std::size_t>(e)].next)
                if (f(extra_[static_cast<std::size_t>(e)].seg)) return true;
            return false;
        });
    }

private:
    struct Chained {
        Seg seg;
        int next;
    };
    // The first and last starting point of the input segments of a cell.
    struct Solo {
        int lo = 0, hi = -1;
    };

    void summarise() {
        solo_.assign(map_.size(), Solo{});
        for (std::size_t c = 0; c < map_.size(); ++c) {
            if (start_[c] == start_[c + 1]) continue;
            Solo s{base_[start_[c]].a, base_[start_[c]].a};
            for (std::uint32_t k = start_[c] + 1; k < start_[c + 1]; ++k) {
                s.lo = std::min(s.lo, base_[k].a);
                s.hi = std::max(s.hi, base_[k].a);
            }
            solo_[c] = s;
        }
    }

    // The cells of a short segment: those of its bounding box, with the slack the traversal
    // uses (an input segment is shorter than a cell, so its box holds at most four).
    template <class V>
    void box_cells(const Point& p, const Point& q, V&& visit) const {
        const double x0 = std::min(p.x, q.x), x1 = std::max(p.x, q.x), y0 = std::min(p.y, q.y), y1 = std::max(p.y, q.y);
        const int c0 = map_.col(x0 - CellMap::slack(x0)), c1 = map_.col(x1 + CellMap::slack(x1));
        const int r0 = map_.row(y0 - CellMap::slack(y0)), r1 = map_.row(y1 + CellMap::slack(y1));
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) visit(static_cast<std::size_t>(r) * map_.nx() + c);
    }

    void fill(const std::vector<Point>& pts, const std::vector<int>& off) {
        const std::size_t n = map_.size();
        start_.assign(n + 1, 0);
        const auto each = [&](auto&& put) {
            for (std::size_t r = 0; r + 1 < off.size(); ++r)
                for (int i = off[r]; i + 1 < off[r + 1]; ++i)
                    box_cells(pts[static_cast<std::size_t>(i)], pts[static_cast<std::size_t>(i) + 1], [&](std::size_t c) { put(c, i); });
        };
        each([&](std::size_t c, int) { ++start_[c + 1]; });
        for (std::size_t c = 0; c < n; ++c) start_[c + 1] += start_[c];
        base_.resize(start_[n]);
        std::vector<std::uint32_t> at(start_.begin(), start_.end() - 1);
        each([&](std::size_t c, int i) { base_[at[c]++] = {i, i + 1}; });
    }

    CellMap map_;
    std::vector<std::uint32_t> start_;
    std::vector<Seg> base_;
    std::vector<Solo> solo_;
    std::vector<int> head_;
    std::vector<Chained> extra_;
};

// One point of each small ring (its point 0, which is always kept), by cell.
class PointIndex {
public:
    PointIndex(const Box& box, double cell, const std::vector<std::pair<Point, int>>& pts) : map_(box, cell) {
        if (pts.empty()) return;
        start_.assign(map_.size() + 1, 0);
        for (const auto& pt : pts) ++start_[map_.cell_of(pt.first) + 1];
        for (std::size_t c = 0; c + 1 < start_.size(); ++c) start_[c + 1] += start_[c];
        ids_.resize(pts.size());
        std::vector<std::uint32_t> at(start_.begin(), start_.end() - 1);
        for (const auto& pt : pts) ids_[at[map_.cell_of(pt.first)]++] = pt.second;
    }

    // f(ring) for the points in every cell within `margin` of p-q, until f returns true.
    template <class F>
    bool any_near(const Point& p, const Point& q, double margin, F&& f) const {
        if (ids_.empty()) return false;
        return map_.cells(p, q, margin, [&](std::size_t c) {
            for (std::uint32_t k = start_[c]; k < start_[c + 1]; ++k)
                if (f(ids_[k])) return true;
            return false;
        });
    }

private:
    CellMap map_;
    std::vector<std::uint32_t> start_;
    std::vector<int> ids_;
};

double area_of(const Polyline& r) {
    double s = 0;
    for (std::size_t i = 0; i + 1 < r.size(); ++i) s += r[i].x * r[i + 1].y - r[i + 1].x * r[i].y;
    return std::abs(s) / 2;
}

// The ring fits in a band `width` wide, as far as its area and perimeter tell: its area is
// at most the width times half its perimeter. The perimeter's sum of |dx| + |dy|, never less
// than the perimeter, settles most rings without a square root.
bool may_fit_in_band(const Polyline& r, double width) {
    const double area = area_of(r);
    double manhattan = 0;
    for (std::size_t i = 0; i + 1 < r.size(); ++i) manhattan += std::abs(r[i + 1].x - r[i].x) + std::abs(r[i + 1].y - r[i].y);
    if (area > width * manhattan / 2) return false;
    double perimeter = 0;
    for (std::size_t i = 0; i + 1 < r.size(); ++i) perimeter += std::hypot(r[i + 1].x - r[i].x, r[i + 1].y - r[i].y);
    return area <= width * perimeter / 2;
}

// Point in the closed polygon pts[i..j] + the shortcut back to pts[i] (even-odd).
bool inside_section(const Point& v, const std::vector<Point>& pts, int i, int j) {
    bool in = false;
    for (int k = i; k <= j; ++k) {
        const Point& a = pts[static_cast<std::size_t>(k)];
        const Point& b = pts[static_cast<std::size_t>(k == j ? i : k + 1)];
        if ((a.y > v.y) != (b.y > v.y) && v.x < a.x + (v.y - a.y) * (b.x - a.x) / (b.y - a.y)) in = !in;
    }
    return in;
}

class Simplifier {
public:
    Simplifier(const Polylines& rings, double tol)
        : rings_(rings), tol_(tol), off_(offsets(rings)), pts_(flat(rings)), box_(bounds_of(rings)),
          grid_(pts_, off_, box_, pts_.size()), small_(box_, std::max(64 * tol, 16.0), small_rings(rings, tol)), next_(pts_.size()) {
        for (std::size_t i = 0; i < next_.size(); ++i) next_[i] = static_cast<int>(i + 1);
    }

    Polylines run() {
        for (std::size_t r = 0; r < rings_.size(); ++r) simplify_ring(static_cast<int>(r));
        Polylines out(rings_.size());
        for (std::size_t r = 0; r < rings_.size(); ++r) {
            const int o = off_[r], e = off_[r + 1] - 1;  // e: the closing point
            if (e - o < 4) {
                out[r] = rings_[r];
                continue;
            }
            int n = 1;
            for (int i = o; i < e; i = next_[static_cast<std::size_t>(i)]) ++n;
            out[r].reserve(static_cast<std::size_t>(n));
            for (int i = o; i < e; i = next_[static_cast<std::size_t>(i)]) out[r].push_back(pts_[static_cast<std::size_t>(i)]);
            out[r].push_back(pts_[static_cast<std::size_t>(e)]);
        }
        return out;
    }

private:
    static std::vector<int> offsets(const Polylines& rings) {
        std::vector<int> off = {0};
        for (const Polyline& r : rings) off.push_back(off.back() + static_cast<int>(r.size()));
        return off;
    }

    static std::vector<Point> flat(const Polylines& rings) {
        std::vector<Point> pts;
        for (const Polyline& r : rings) pts.insert(pts.end(), r.begin(), r.end());
        return pts;
    }

    // Rings that fit in a band twice the tolerance wide, once simplified themselves (so four
    // times as wide now), could end up wholly between a shortcut and the points it skips; only
    // such rings are looked for there.
    static std::vector<std::pair<Point, int>> small_rings(const Polylines& rings, double tol) {
        std::vector<std::pair<Point, int>> out;
        for (std::size_t r = 0; r < rings.size(); ++r)
            if (rings[r].size() >= 4 && may_fit_in_band(rings[r], 4 * tol))
                out.push_back({rings[r][0], static_cast<int>(r)});
        return out;
    }

    // Douglas-Peucker from the two points farthest apart along the ring (its first point and
    // the one farthest from it), sections worked through on a stack; indices into pts_.
    void simplify_ring(int r) {
        const int o = off_[static_cast<std::size_t>(r)], e = off_[static_cast<std::size_t>(r) + 1] - 1;
        if (e - o < 4) return;  // three points or fewer
        const Point* p = pts_.data();
        int far = o + 1;
        double best = -1;
        for (int i = o + 1; i < e; ++i) {
            const double dx = p[i].x - p[o].x, dy = p[i].y - p[o].y;
            if (dx * dx + dy * dy > best) best = dx * dx + dy * dy, far = i;
        }
        int kept = e - o;
        std::vector<std::pair<int, int>>& stack = stack_;
        stack.assign({{far, e}, {o, far}});
        const double tol2 = tol_ * tol_;
        while (!stack.empty()) {
            const auto [i, j] = stack.back();
            stack.pop_back();
            if (j - i < 2) continue;
            const auto [k, dmax] = farthest(p, i, j, tol2);
            if (dmax <= tol2 && kept - (j - i - 1) >= 3 && may_shortcut(r, i, j)) {
                for (int m = i + 1; m < j; ++m) next_[static_cast<std::size_t>(m)] = -1;
                next_[static_cast<std::size_t>(i)] = j;
                kept -= j - i - 1;
                grid_.add({i, j}, p[i], p[j]);
            } else {
                stack.push_back({k, j});
                stack.push_back({i, k});
            }
        }
    }

    // The shortcut from point i to point j (of ring r) touches no kept segment but the ones it
    // replaces, and leaves no small ring between itself and the points it skips.
    bool may_shortcut(int r, int i, int j) const {
        const Point& p = pts_[static_cast<std::size_t>(i)];
        const Point& q = pts_[static_cast<std::size_t>(j)];
        const double x0 = std::min(p.x, q.x), x1 = std::max(p.x, q.x), y0 = std::min(p.y, q.y), y1 = std::max(p.y, q.y);
        const bool blocked = grid_.any_near(p, q, i, j, [&](const Seg& s) {
            if (s.a >= i && s.a < j) return false;  // replaced by the shortcut
            const Point& a = pts_[static_cast<std::size_t>(s.a)];
            const Point& b = pts_[static_cast<std::size_t>(s.b)];
            if (std::max(a.x, b.x) < x0 || std::min(a.x, b.x) > x1 || std::max(a.y, b.y) < y0 || std::min(a.y, b.y) > y1)
                return false;
            if (next_[static_cast<std::size_t>(s.a)] != s.b) return false;  // replaced earlier
            return clash(p, q, a, b);
        });
        if (blocked) return false;
        // A ring wholly between the shortcut and the skipped points lies within the tolerance
        // of the shortcut; point 0 of every ring is always kept, so it stands for its ring.
        // The cells are large, so that a shortcut looks at one or two; their points are
        // sifted by the shortcut's box first.
        return !small_.any_near(p, q, tol_, [&](int s) {
            const Point& v = pts_[static_cast<std::size_t>(off_[static_cast<std::size_t>(s)])];
            if (v.x < x0 - tol_ || v.x > x1 + tol_ || v.y < y0 - tol_ || v.y > y1 + tol_) return false;
            return s != r && inside_section(v, pts_, i, j);
        });
    }

    const Polylines& rings_;
    double tol_;
    std::vector<int> off_;    // ring r's points are pts_[off_[r]] ... pts_[off_[r + 1] - 1]
    std::vector<Point> pts_;  // every ring's points, closing points included
    Box box_;
    SegmentGrid grid_;
    PointIndex small_;
    std::vector<int> next_;  // for each kept point, the next kept point of its ring
    std::vector<std::pair<int, int>> stack_;  // sections still to simplify, kept from ring to ring
};

}  // namespace

Polylines _simplify_rings(const Polylines& rings, double tolerance) { return Simplifier(rings, tolerance).run(); }

}  // namespace kv
