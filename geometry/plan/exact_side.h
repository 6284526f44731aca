// The side of a point against a line with an exact sign: the rounded determinant where it is
// clear of its error bound, else summed again without rounding. The planner's material measure
// and the lead-crossing measure share it (and their clipping of a move to a box), so that
// their lengths agree to the bit.
#pragma once

#include "geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace kv::exact {

inline double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

inline double two_sum(double a, double b, double& err) {
    const double s = a + b, bv = s - a;
    err = (a - (s - bv)) + (b - bv);
    return s;
}

// (b - a) x (p - a), the side of p against the line through a and b, with dx = b.x - a.x and
// dy = b.y - a.y. Where the rounded value is larger than its error bound it is returned as
// computed, so ordinary moves are measured exactly as ever; near the line, where rounding can
// flip the sign, the determinant is summed again without rounding (error-free differences and
// products into a nonoverlapping expansion, after Shewchuk) and returned to within an ulp, so
// its sign is exact. With `accurate`, the value is always summed so (for ratios of sides).
inline double side(const Point& a, const Point& b, const Point& p, double dx, double dy, bool accurate = false) {
    const double l = dx * (p.y - a.y), r = dy * (p.x - a.x);
    const double det = l - r;
    constexpr double EPS = std::numeric_limits<double>::epsilon() / 2;
    const double bound = (3.0 + 16.0 * EPS) * EPS * (std::abs(l) + std::abs(r));
    if (!std::isfinite(det) || (!accurate && std::abs(det) > bound)) return det;
    double e[2][2], f[2][2];  // each difference as hi + lo
    e[0][0] = two_sum(b.x, -a.x, e[0][1]);
    e[1][0] = two_sum(b.y, -a.y, e[1][1]);
    f[0][0] = two_sum(p.x, -a.x, f[0][1]);
    f[1][0] = two_sum(p.y, -a.y, f[1][1]);
    double terms[16];  // the four products of each side, each as hi + lo by fma
    int n = 0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const double u = e[0][i] * f[1][j], v = e[1][i] * f[0][j];
            terms[n++] = u;
            terms[n++] = std::fma(e[0][i], f[1][j], -u);
            terms[n++] = -v;
            terms[n++] = -std::fma(e[1][i], f[0][j], -v);
        }
    double x[16];  // grow-expansion: nonoverlapping, increasing magnitude
    int m = 0;
    for (double q : terms) {
        for (int i = 0; i < m; ++i) q = two_sum(q, x[i], x[i]);
        x[m++] = q;
    }
    double sum = 0.0;
    for (int i = 0; i < m; ++i) sum += x[i];
    return sum;
}
inline double accurate_side(const Point& a, const Point& b, const Point& p) { return side(a, b, p, b.x - a.x, b.y - a.y, true); }

// The parameters lo .. hi (as a + t (dx, dy)) where the line through a meets box widened by
// margin on every side; lo > hi (or NaN) when it misses. Slab by slab, as the measures clip.
inline std::pair<double, double> line_in_box(const Point& a, double dx, double dy, const Box& box, double margin) {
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
    slab(a.x, dx, box.minx - margin, box.maxx + margin);
    slab(a.y, dy, box.miny - margin, box.maxy + margin);
    return {lo, hi};
}

}  // namespace kv::exact
