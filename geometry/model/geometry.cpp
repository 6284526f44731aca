#include "geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace kv {

// Plain square root: hypot's guard against overflow costs several times more, and millimetre
// coordinates never come near it. Planning and the G-code writer call this millions of times.
double dist(const Point& a, const Point& b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

bool is_closed(const Polyline& p) { return p.size() >= 4 && dist(p.front(), p.back()) < POINT_EPS; }

Polyline dedupe(const Polyline& p, double eps) {
    // Squared lengths far beyond eps need no square root; the rest take the exact test.
    const double far2 = eps > 1e-100 ? 4.0 * eps * eps : std::numeric_limits<double>::infinity();
    const auto apart = [&](const Point& a, const Point& q) {
        const double dx = q.x - a.x, dy = q.y - a.y, d2 = dx * dx + dy * dy;
        return d2 > far2 || std::sqrt(d2) > eps;
    };
    // Most polylines have no repeats: while every point enters, the last one in is the one
    // before, so the leading stretch is found first and copied whole.
    std::size_t k = 1;
    while (k < p.size() && apart(p[k - 1], p[k])) ++k;
    Polyline out;
    out.reserve(p.size());
    out.assign(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(std::min(k, p.size())));
    for (; k < p.size(); ++k)
        if (apart(out.back(), p[k])) out.push_back(p[k]);
    return out;
}

Box bbox(const Polylines& polys) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    Box b{inf, inf, -inf, -inf};
    bool any = false;
    for (const Polyline& p : polys)
        for (const Point& q : p) {
            any = true;
            b.minx = std::min(b.minx, q.x);
            b.miny = std::min(b.miny, q.y);
            b.maxx = std::max(b.maxx, q.x);
            b.maxy = std::max(b.maxy, q.y);
        }
    return any ? b : Box{};
}

Polylines translated(const Polylines& polys, double dx, double dy) { return translated(Polylines(polys), dx, dy); }

Polylines translated(Polylines&& polys, double dx, double dy) {
    for (Polyline& p : polys)
        for (Point& q : p) {
            q.x += dx;
            q.y += dy;
        }
    return std::move(polys);
}

CutObject::CutObject(std::string name_, Polylines polys) : name(std::move(name_)) {
    const Box b = bbox(polys);
    base = translated(std::move(polys), -b.minx, -b.miny);
}

Polylines CutObject::_xf(const Polylines& polys) const {
    const double a = rot * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    Polylines out;
    out.reserve(polys.size());
    for (const Polyline& p : polys) {
        Polyline q;
        q.reserve(p.size());
        for (const Point& pt : p) {
            const double x = pt.x * sx, y = pt.y * sy;
            q.push_back({x * c - y * s, x * s + y * c});
        }
        out.push_back(std::move(q));
    }
    return out;
}

Polylines CutObject::local() const {
    Polylines t = _xf(base);
    const Box b = bbox(t);
    return translated(std::move(t), -b.minx, -b.miny);
}

Polylines CutObject::world() const {
    Polylines t = _xf(base);
    const Box b = bbox(t);
    return translated(std::move(t), x - b.minx, y - b.miny);
}

Polylines CutObject::base_to_world(const Polylines& polys) const {
    const Box b = bbox(_xf(base));
    return translated(_xf(polys), x - b.minx, y - b.miny);
}

std::array<double, 2> CutObject::size() const {
    // local()'s box without local(): shifting every point by -minx keeps their order, so the
    // shifted maximum is the maximum shifted.
    const Polylines t = _xf(base);
    bool any = false;
    for (const Polyline& p : t) any = any || !p.empty();
    if (!any) return {0.0, 0.0};
    const Box b = bbox(t);
    return {b.maxx + -b.minx, b.maxy + -b.miny};
}

Polyline path_points(const CutPath& path) {
    Polyline all;
    for (const PathSegment& s : path) all.insert(all.end(), s.points.begin(), s.points.end());
    return dedupe(all, POINT_EPS);
}

double path_length(const CutPath& path) {
    // path_points' points one by one, without gathering them: a point counts when dedupe would
    // let it in, that is when it lies more than POINT_EPS from the last point counted.
    constexpr double eps = POINT_EPS, far2 = 4.0 * eps * eps;
    double total = 0.0;
    const Point* last = nullptr;
    for (const PathSegment& s : path)
        for (const Point& q : s.points) {
            if (!last) {
                last = &q;
                continue;
            }
            const double dx = q.x - last->x, dy = q.y - last->y, d2 = dx * dx + dy * dy;
            if (!(d2 > far2 || std::sqrt(d2) > eps)) continue;
            total += dist(*last, q);
            last = &q;
        }
    return total;
}

}  // namespace kv
