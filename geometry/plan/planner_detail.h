// What the planner's two entry searches share: the cost weights, points sampled along an outer
// contour, the cost of the material a move melts, and small box helpers.
#pragma once

#include "geos_wrap.h"
#include "pieces.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace kv::planner_detail {

// Running through material is a thousand times dearer than running through air.
constexpr double MATERIAL_COST = 10.0;  // per mm inside a piece
constexpr double LENGTH_COST = 0.01;    // per mm of move

// Sample counts along an outer contour of length L (mm): one every `step` mm, within limits.
inline std::size_t sample_count(double L, double step, double lo, double hi) {
    return static_cast<std::size_t>(std::floor(std::min(std::max(L / step, lo), hi)));
}

struct Samples {
    double L = 0.0;
    std::size_t n = 0;
};

// n points at lengths k L / n along the outer contour, written to pts (kept between calls, so
// its storage is reused) and each passed to f(k, point) as it is made; lengths ascend, so one
// pass suffices.
template <class F>
Samples sample_outer(const Polyline& outer, double step, double lo, double hi, std::vector<Point>& pts, F f) {
    Samples s;
    const std::vector<double> c = _cum(outer);
    s.L = c.empty() ? 0.0 : c.back();
    s.n = sample_count(s.L, step, lo, hi);
    pts.resize(s.n);
    std::size_t i = 0;
    for (std::size_t k = 0; k < s.n; ++k) {
        const double d = static_cast<double>(k) * s.L / static_cast<double>(s.n);
        while (i + 2 < outer.size() && c[i + 1] <= d) ++i;
        const double len = outer.size() >= 2 ? c[i + 1] - c[i] : 0.0;
        const double t = len > 0.0 ? std::clamp((d - c[i]) / len, 0.0, 1.0) : 0.0;
        const Point& a = outer[i];
        const Point& b = outer.size() >= 2 ? outer[i + 1] : outer[i];
        pts[k] = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
        f(k, pts[k]);
    }
    return s;
}

// MATERIAL_COST x the material of the move a-b over the pieces `near` (ascending, a superset
// of those whose bounds the move's box meets), summed in piece order as _inside_len sums. Stops
// as soon as base + the sum reaches best: the candidate can then no longer win, and the caller
// only compares.
inline double material_cost(const Point& a, const Point& b, const std::vector<Piece>& pieces,
                            const std::vector<std::size_t>& near, double base, double best) {
    return MATERIAL_COST *
           inside_len_over(a, b, pieces, near, [&](double sum) { return base + MATERIAL_COST * sum >= best; });
}

inline Box join(const Box& a, const Box& b) {
    return {std::min(a.minx, b.minx), std::min(a.miny, b.miny), std::max(a.maxx, b.maxx), std::max(a.maxy, b.maxy)};
}

// A piece with a region keeps that region's box already.
inline Box geom_box(const Piece& p) {
    if (p.poly && p.bounds) return *p.bounds;
    if (!p.poly && p.line_bounds) return *p.line_bounds;
    return p.geom() ? geos::bounds(p.geom()) : _bb(p.kind == "open" ? p.pts : p.outer);
}

inline Point centre(const Box& b) { return {(b.minx + b.maxx) / 2.0, (b.miny + b.maxy) / 2.0}; }

inline Polyline reversed(const Polyline& p) { return Polyline(p.rbegin(), p.rend()); }

}  // namespace kv::planner_detail
