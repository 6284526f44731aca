#include "topo_simplify.h"

#include "geos_wrap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

namespace kv {

namespace {

// Every coordinate is a multiple of 2^-12 below 2^13 in size (smoothed pixel outlines are), so
// the determinant in orient is computed without rounding.
bool exact_coords(const Polylines& rings) {
    for (const Polyline& r : rings)
        for (const Point& p : r)
            for (double v : {p.x, p.y}) {
                const double u = v * 4096.0;
                if (!(std::abs(v) < 8192.0) || u != std::floor(u)) return false;
            }
    return true;
}

// Sign of the turn a -> b -> c; a cheap filter first, GEOS's exact predicate when it cannot tell.
int orient(const Point& a, const Point& b, const Point& c, bool exact) {
    const double l = (b.x - a.x) * (c.y - a.y);
    const double r = (b.y - a.y) * (c.x - a.x);
    const double det = l - r;
    if (exact) return (det > 0) - (det < 0);
    const double bound = 1e-15 * (std::abs(l) + std::abs(r));
    if (det > bound) return 1;
    if (-det > bound) return -1;
    return geos::orientation_index(a, b, c);
}

bool in_box(const Point& a, const Point& b, const Point& q) {
    return q.x >= std::min(a.x, b.x) && q.x <= std::max(a.x, b.x) && q.y >= std::min(a.y, b.y) &&
           q.y <= std::max(a.y, b.y);
}

bool boxes_meet(const Point& p1, const Point& p2, const Point& q1, const Point& q2) {
    return !(std::min(p1.x, p2.x) > std::max(q1.x, q2.x) || std::max(p1.x, p2.x) < std::min(q1.x, q2.x) ||
             std::min(p1.y, p2.y) > std::max(q1.y, q2.y) || std::max(p1.y, p2.y) < std::min(q1.y, q2.y));
}

// The segments meet somewhere other than at a point that is an end of both (an overlap of two
// equal segments counts as meeting at their ends only).
bool interior_meet(const Point& p1, const Point& p2, const Point& q1, const Point& q2, bool exact) {
    if (!boxes_meet(p1, p2, q1, q2)) return false;
    const int pq1 = orient(p1, p2, q1, exact), pq2 = orient(p1, p2, q2, exact);
    if ((pq1 > 0 && pq2 > 0) || (pq1 < 0 && pq2 < 0)) return false;
    const int qp1 = orient(q1, q2, p1, exact), qp2 = orient(q1, q2, p2, exact);
    if ((qp1 > 0 && qp2 > 0) || (qp1 < 0 && qp2 < 0)) return false;
    const auto end_of_both = [&](const Point& x) { return (x == p1 || x == p2) && (x == q1 || x == q2); };
    if (pq1 == 0 && pq2 == 0 && qp1 == 0 && qp2 == 0) {
        const bool q1p = in_box(p1, p2, q1), q2p = in_box(p1, p2, q2);
        const bool p1q = in_box(q1, q2, p1), p2q = in_box(q1, q2, p2);
        Point a, b;
        bool single = false;
        if (q1p && q2p) std::tie(a, b) = std::pair{q1, q2};
        else if (p1q && p2q) std::tie(a, b) = std::pair{p1, p2};
        else if (q1p && p1q) std::tie(a, b, single) = std::tuple{q1, p1, q1 == p1 && !q2p && !p2q};
        else if (q1p && p2q) std::tie(a, b, single) = std::tuple{q1, p2, q1 == p2 && !q2p && !p1q};
        else if (q2p && p1q) std::tie(a, b, single) = std::tuple{q2, p1, q2 == p1 && !q1p && !p2q};
        else if (q2p && p2q) std::tie(a, b, single) = std::tuple{q2, p2, q2 == p2 && !q1p && !p1q};
        else return false;
        return !end_of_both(a) || (!single && !end_of_both(b));
    }
    if (pq1 == 0 || pq2 == 0 || qp1 == 0 || qp2 == 0) {
        Point x;
        if (p1 == q1 || p1 == q2) x = p1;
        else if (p2 == q1 || p2 == q2) x = p2;
        else if (pq1 == 0) x = q1;
        else if (pq2 == 0) x = q2;
        else if (qp1 == 0) x = p1;
        else x = p2;
        return !end_of_both(x);
    }
    return true;  // a proper crossing
}

double point_dist(const Point& p, const Point& a) {
    const double dx = p.x - a.x, dy = p.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Distance from p to the segment a-b, evaluated in the order GEOS evaluates it, so that ties
// between equally far points break the same way.
double seg_dist(const Point& p, const Point& a, const Point& b) {
    if (a == b) return point_dist(p, a);
    const double len2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    const double r = ((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y)) / len2;
    if (r <= 0.0) return point_dist(p, a);
    if (r >= 1.0) return point_dist(p, b);
    const double s = ((a.y - p.y) * (b.x - a.x) - (a.x - p.x) * (b.y - a.y)) / len2;
    return std::fabs(s) * std::sqrt(len2);
}

// Segments filed in every cell of a uniform grid that they may touch, as singly linked lists.
class Grid {
public:
    Grid(const Box& b, std::size_t segments) : ox_(b.minx), oy_(b.miny) {
        const double w = std::max(b.maxx - b.minx, 1e-9), h = std::max(b.maxy - b.miny, 1e-9);
        cell_ = std::max({std::sqrt(w * h / static_cast<double>(std::max<std::size_t>(segments, 1))) * 1.5,
                          std::max(w, h) / 2048.0, 1e-9});
        cols_ = static_cast<int>(w / cell_) + 1;
        rows_ = static_cast<int>(h / cell_) + 1;
        head_.assign(static_cast<std::size_t>(cols_) * rows_, -1);
    }
    void add(int id, const Point& a, const Point& b) {
        cells(a, b, [&](std::size_t c) {
            nodes_.push_back({id, head_[c]});
            head_[c] = static_cast<int>(nodes_.size()) - 1;
            return false;
        });
    }
    // Calls f(id) for the segments filed where a-b runs until f returns true; true if it did.
    template <class F>
    bool any(const Point& a, const Point& b, F f) const {
        return cells(a, b, [&](std::size_t c) {
            for (int n = head_[c]; n >= 0; n = nodes_[n].next)
                if (f(nodes_[n].id)) return true;
            return false;
        });
    }

private:
    // The cells along a-b, row by row, one cell to either side to absorb rounding.
    template <class F>
    bool cells(const Point& a, const Point& b, F f) const {
        const double miny = std::min(a.y, b.y), maxy = std::max(a.y, b.y);
        const double minx = std::min(a.x, b.x), maxx = std::max(a.x, b.x);
        const int r0 = row(miny), r1 = row(maxy);
        const double eps = cell_ * 1e-6;
        for (int r = r0; r <= r1; ++r) {
            double x0 = minx, x1 = maxx;
            if (b.y != a.y) {
                const double ylo = std::max(oy_ + r * cell_ - eps, miny), yhi = std::min(oy_ + (r + 1) * cell_ + eps, maxy);
                const double k = (b.x - a.x) / (b.y - a.y);
                const double xa = a.x + (ylo - a.y) * k, xb = a.x + (yhi - a.y) * k;
                x0 = std::clamp(std::min(xa, xb), minx, maxx);
                x1 = std::clamp(std::max(xa, xb), minx, maxx);
            }
            const int c0 = std::max(col(x0) - 1, 0), c1 = std::min(col(x1) + 1, cols_ - 1);
            const std::size_t base = static_cast<std::size_t>(r) * cols_;
            for (int c = c0; c <= c1; ++c)
                if (f(base + c)) return true;
        }
        return false;
    }
    int row(double y) const { return std::clamp(static_cast<int>(std::floor((y - oy_) / cell_)), 0, rows_ - 1); }
    int col(double x) const { return std::clamp(static_cast<int>(std::floor((x - ox_) / cell_)), 0, cols_ - 1); }

    struct Node {
        int id, next;
    };
    double ox_, oy_, cell_ = 1;
    int cols_ = 1, rows_ = 1;
    std::vector<int> head_;
    std::vector<Node> nodes_;
};

struct InSeg {
    int line, index;
};

}  // namespace

Polylines _simplify_rings(const Polylines& rings, double tol) {
    const bool exact = exact_coords(rings);
    Polylines out;
    std::vector<InSeg> in;
    std::size_t nseg = 0;
    for (const Polyline& r : rings) nseg += r.size() > 1 ? r.size() - 1 : 0;
    const Box box = bbox(rings);
    Grid input(box, nseg), output(box, nseg / 4 + 1);
    std::vector<std::size_t> first(rings.size());  // id of each ring's first segment
    in.reserve(nseg);
    for (std::size_t l = 0; l < rings.size(); ++l) {
        first[l] = in.size();
        for (std::size_t i = 0; i + 1 < rings[l].size(); ++i) {
            input.add(static_cast<int>(in.size()), rings[l][i], rings[l][i + 1]);
            in.push_back({static_cast<int>(l), static_cast<int>(i)});
        }
    }
    std::vector<std::uint8_t> removed(in.size(), 0);
    std::vector<std::pair<Point, Point>> flat;  // output segments by id

    constexpr std::size_t MIN_SIZE = 4;  // a ring keeps at least this many points
    for (std::size_t l = 0; l < rings.size(); ++l) {
        const Polyline& p = rings[l];
        Polyline res;
        if (p.size() < 3) {
            out.push_back(p);
            continue;
        }
        std::size_t segs = 0;
        const auto keep = [&](const Point& a, const Point& b) {
            if (segs == 0) res.push_back(a);
            res.push_back(b);
            ++segs;
        };
        // Sections (first, last, depth), left before right: the order of the recursion.
        std::vector<std::tuple<std::size_t, std::size_t, std::size_t>> todo{{0, p.size() - 1, 0}};
        while (!todo.empty()) {
            // Plain variables, not a structured binding: the lambdas below use i and j, and
            // clang before 16 cannot capture bindings.
            const std::size_t i = std::get<0>(todo.back()), j = std::get<1>(todo.back());
            std::size_t depth = std::get<2>(todo.back());
            todo.pop_back();
            ++depth;
            if (i + 1 == j) {
                keep(p[i], p[j]);
                continue;
            }
            bool ok = true;
            const std::size_t size = segs == 0 ? 0 : segs + 1;
            if (size < MIN_SIZE && depth + 1 < MIN_SIZE) ok = false;
            double far_d = -1.0;
            std::size_t far = i;
            for (std::size_t k = i + 1; k < j; ++k) {
                const double d = seg_dist(p[k], p[i], p[j]);
                if (d > far_d) {
                    far_d = d;
                    far = k;
                }
            }
            if (far_d > tol) ok = false;
            if (ok) {
                const Point &a = p[i], &b = p[j];
                const bool bad_out = output.any(a, b, [&](int id) {
                    return interior_meet(flat[id].first, flat[id].second, a, b, exact);
                });
                ok = !bad_out && !input.any(a, b, [&](int id) {
                    if (removed[id]) return false;
                    const InSeg& s = in[id];
                    const Polyline& q = rings[s.line];
                    if (!interior_meet(q[s.index], q[s.index + 1], a, b, exact)) return false;
                    const bool own_section = s.line == static_cast<int>(l) && static_cast<std::size_t>(s.index) >= i &&
                                             static_cast<std::size_t>(s.index) < j;
                    return !own_section;
                });
            }
            if (ok) {
                for (std::size_t k = i; k < j; ++k) removed[first[l] + k] = 1;
                output.add(static_cast<int>(flat.size()), p[i], p[j]);
                flat.push_back({p[i], p[j]});
                keep(p[i], p[j]);
                continue;
            }
            todo.push_back({far, j, depth});
            todo.push_back({i, far, depth});
        }
        out.push_back(std::move(res));
    }
    return out;
}

}  // namespace kv
