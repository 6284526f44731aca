// Checks on sets of closed rings for the tracing tests: where rings meet, which ring lies in
// which, distances between rings, the even-odd area, the pixels that differ from a mask.
#pragma once

#include "geometry.h"
#include "image_trace.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace kv::test {

inline int turn(const Point& a, const Point& b, const Point& c) {
    const long double d = (static_cast<long double>(b.x) - a.x) * (static_cast<long double>(c.y) - a.y) -
                          (static_cast<long double>(b.y) - a.y) * (static_cast<long double>(c.x) - a.x);
    return (d > 0) - (d < 0);
}

// The segments have a point in common other than one end that is an end of both, or run on
// together along a line.
inline bool segments_meet(const Point& p, const Point& q, const Point& a, const Point& b) {
    const int oa = turn(p, q, a), ob = turn(p, q, b), op = turn(a, b, p), oq = turn(a, b, q);
    if (oa * ob > 0 || op * oq > 0) return false;
    if (oa == 0 && ob == 0) {
        const bool by_x = std::abs(q.x - p.x) + std::abs(b.x - a.x) >= std::abs(q.y - p.y) + std::abs(b.y - a.y);
        const auto t = [by_x](const Point& v) { return by_x ? v.x : v.y; };
        return std::min(std::max(t(p), t(q)), std::max(t(a), t(b))) > std::max(std::min(t(p), t(q)), std::min(t(a), t(b)));
    }
    return !(p == a || p == b || q == a || q == b);
}

// "" when no two segments of the rings meet (neighbours along a ring at their common point
// aside); otherwise where the first meeting is. With shared_points, rings may also touch at
// a point that is a vertex of both.
inline std::string where_rings_meet(const Polylines& rings, bool shared_points = false) {
    struct S {
        double x0, x1;
        std::size_t ring, i;
    };
    std::vector<S> segs;
    for (std::size_t r = 0; r < rings.size(); ++r)
        for (std::size_t i = 0; i + 1 < rings[r].size(); ++i)
            segs.push_back({std::min(rings[r][i].x, rings[r][i + 1].x), std::max(rings[r][i].x, rings[r][i + 1].x), r, i});
    std::sort(segs.begin(), segs.end(), [](const S& a, const S& b) { return a.x0 < b.x0; });
    for (std::size_t u = 0; u < segs.size(); ++u)
        for (std::size_t v = u + 1; v < segs.size() && segs[v].x0 <= segs[u].x1; ++v) {
            const S& s = segs[u];
            const S& t = segs[v];
            const Polyline& rs = rings[s.ring];
            const Polyline& rt = rings[t.ring];
            const Point &p = rs[s.i], &q = rs[s.i + 1], &a = rt[t.i], &b = rt[t.i + 1];
            if (std::max(a.y, b.y) < std::min(p.y, q.y) || std::min(a.y, b.y) > std::max(p.y, q.y)) continue;
            const bool shares = p == a || p == b || q == a || q == b;
            if (!segments_meet(p, q, a, b)) {
                if (!shares || shared_points) continue;
                const std::size_t n = rs.size() - 1;
                const bool neighbours = s.ring == t.ring && ((s.i + 1) % n == t.i || (t.i + 1) % n == s.i);
                if (neighbours) continue;
            }
            std::ostringstream m;
            m << "ring " << s.ring << " segment " << s.i << " (" << p.x << "," << p.y << ")-(" << q.x << "," << q.y
              << ") meets ring " << t.ring << " segment " << t.i << " (" << a.x << "," << a.y << ")-(" << b.x << ","
              << b.y << ")";
            return m.str();
        }
    return "";
}

// Even-odd: the point lies inside the closed ring.
inline bool inside(const Point& v, const Polyline& ring) {
    bool in = false;
    for (std::size_t k = 0; k + 1 < ring.size(); ++k) {
        const Point& a = ring[k];
        const Point& b = ring[k + 1];
        if ((a.y > v.y) != (b.y > v.y) && v.x < a.x + (v.y - a.y) * (b.x - a.x) / (b.y - a.y)) in = !in;
    }
    return in;
}

// For each ring, the rings that hold its first point (the nesting of a set of disjoint rings).
inline std::vector<std::vector<std::size_t>> nesting(const Polylines& rings) {
    std::vector<Box> boxes;
    for (const Polyline& r : rings) boxes.push_back(bbox({r}));
    std::vector<std::vector<std::size_t>> out(rings.size());
    for (std::size_t i = 0; i < rings.size(); ++i)
        for (std::size_t j = 0; j < rings.size(); ++j) {
            const Point& v = rings[i][0];
            const Box& b = boxes[j];
            if (i != j && v.x >= b.minx && v.x <= b.maxx && v.y >= b.miny && v.y <= b.maxy && inside(v, rings[j]))
                out[i].push_back(j);
        }
    return out;
}

inline double ring_area(const Polyline& r) {
    double s = 0;
    for (std::size_t i = 0; i + 1 < r.size(); ++i) s += r[i].x * r[i + 1].y - r[i + 1].x * r[i].y;
    return std::abs(s) / 2;
}

// Area covered by disjoint rings under the even-odd rule.
inline double even_odd_area(const Polylines& rings) {
    const auto depth = nesting(rings);
    double a = 0;
    for (std::size_t i = 0; i < rings.size(); ++i) a += (depth[i].size() % 2 == 0 ? 1 : -1) * ring_area(rings[i]);
    return a;
}

inline double dist_to_segment(const Point& v, const Point& a, const Point& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    const double t = l2 > 0 ? std::clamp(((v.x - a.x) * dx + (v.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
    return std::hypot(a.x + t * dx - v.x, a.y + t * dy - v.y);
}

inline double dist_to_ring(const Point& v, const Polyline& ring) {
    double d = 1e300;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) d = std::min(d, dist_to_segment(v, ring[i], ring[i + 1]));
    return d;
}

// The larger of the two one-way distances between the rings, with the segments of each sampled
// every `step`.
inline double hausdorff(const Polyline& a, const Polyline& b, double step = 0.05) {
    const auto one_way = [step](const Polyline& from, const Polyline& to) {
        double worst = 0;
        for (std::size_t i = 0; i + 1 < from.size(); ++i) {
            const double len = std::hypot(from[i + 1].x - from[i].x, from[i + 1].y - from[i].y);
            const int k = std::max(1, static_cast<int>(len / step));
            for (int j = 0; j < k; ++j) {
                const double t = double(j) / k;
                const Point v{from[i].x + t * (from[i + 1].x - from[i].x), from[i].y + t * (from[i + 1].y - from[i].y)};
                worst = std::max(worst, dist_to_ring(v, to));
            }
        }
        return worst;
    };
    return std::max(one_way(a, b), one_way(b, a));
}

}  // namespace kv::test

namespace kv::test {

// Pixels of the mask whose centre is inside the rings (even-odd; rings in pixel units, y up)
// where the mask is clear, or outside where it is set.
inline long xor_pixels(const Mask& m, const Polylines& rings) {
    std::vector<std::vector<double>> cross(static_cast<std::size_t>(m.h));
    for (const Polyline& ring : rings)
        for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
            const Point& a = ring[i];
            const Point& b = ring[i + 1];
            const double lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
            const int r0 = std::max(0, static_cast<int>(std::floor(m.h - hi - 0.5)));
            const int r1 = std::min(m.h - 1, static_cast<int>(std::ceil(m.h - lo - 0.5)));
            for (int r = r0; r <= r1; ++r) {
                const double y = m.h - r - 0.5;
                if ((a.y > y) != (b.y > y)) cross[static_cast<std::size_t>(r)].push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
            }
        }
    long diff = 0;
    for (int r = 0; r < m.h; ++r) {
        std::vector<double>& xs = cross[static_cast<std::size_t>(r)];
        std::sort(xs.begin(), xs.end());
        std::size_t k = 0;
        bool in = false;
        for (int c = 0; c < m.w; ++c) {
            while (k < xs.size() && xs[k] <= c + 0.5) in = !in, ++k;
            diff += in != m.at(r, c);
        }
    }
    return diff;
}

}  // namespace kv::test
