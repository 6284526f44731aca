// From laid-out letters to millimetre rings: the winding-rule merge of a painter path, by
// clusters of subpaths whose boxes meet, and the literal whole-path route it is checked against.
#include "text_layout.h"

#include "regions.h"

#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace kv {

namespace {

// Qt gives polygons in the transform's units; the outline works at 10x and divides back.
Polylines to_polys(const QList<QPolygonF>& polygons) {
    Polylines out;
    out.reserve(static_cast<std::size_t>(polygons.size()));
    for (const QPolygonF& poly : polygons) {
        Polyline pl;
        pl.reserve(static_cast<std::size_t>(poly.size()) + 1);
        for (const QPointF& q : poly) pl.push_back({q.x() / 10.0, q.y() / 10.0});
        pl = dedupe(pl);
        if (pl.size() < 3) continue;
        if (dist(pl.front(), pl.back()) > POINT_EPS) pl.push_back(pl.front());
        out.push_back(std::move(pl));
    }
    return out;
}

struct Sub {
    QPainterPath path;
    QRectF box;  // of the control points: holds the whole subpath
};

std::vector<Sub> subpaths(const QPainterPath& path) {
    std::vector<Sub> subs;
    const int n = path.elementCount();
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            subs.emplace_back();
            subs.back().path.moveTo(e.x, e.y);
        } else if (e.isLineTo()) {
            subs.back().path.lineTo(e.x, e.y);
        } else if (e.isCurveTo() && i + 2 < n) {
            const QPainterPath::Element c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
            subs.back().path.cubicTo(QPointF(e.x, e.y), QPointF(c2.x, c2.y), QPointF(end.x, end.y));
            i += 2;
        }
    }
    for (Sub& s : subs) s.box = s.path.controlPointRect();
    return subs;
}

int find(std::vector<int>& parent, int i) {
    while (parent[static_cast<std::size_t>(i)] != i) {
        parent[static_cast<std::size_t>(i)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
        i = parent[static_cast<std::size_t>(i)];
    }
    return i;
}

// The subpaths as rings in mm, curves flattened the way QPainterPath::simplified flattens
// them (a fixed number of steps per curve from its size in path units), so that a region
// made from them matches the simplified route's to the flattening, not just to the curve.
Polylines flatten_as_simplified(const QPainterPath& path, double k) {
    std::vector<QPolygonF> rings;
    const int n = path.elementCount();
    const auto same = [](QPointF a, QPointF b) { return qFuzzyCompare(a.x(), b.x()) && qFuzzyCompare(a.y(), b.y()); };
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            rings.emplace_back();
            rings.back() << QPointF(e.x, e.y);
        } else if (e.isLineTo()) {
            rings.back() << QPointF(e.x, e.y);
        } else if (e.isCurveTo() && i + 2 < n) {
            const QPointF p1 = rings.back().back(), p2(e.x, e.y), p3(path.elementAt(i + 1).x, path.elementAt(i + 1).y),
                          p4(path.elementAt(i + 2).x, path.elementAt(i + 2).y);
            i += 2;
            const bool e12 = same(p1, p2), e23 = same(p2, p3), e34 = same(p3, p4);
            const bool line = (e12 && e23 && e34) || (same(p1, p4) ? (e12 || e34) : ((e12 && e34) || (e12 && e23) || (e23 && e34)));
            if (!line) {
                const double w = std::max({p1.x(), p2.x(), p3.x(), p4.x()}) - std::min({p1.x(), p2.x(), p3.x(), p4.x()});
                const double h = std::max({p1.y(), p2.y(), p3.y(), p4.y()}) - std::min({p1.y(), p2.y(), p3.y(), p4.y()});
                int steps = static_cast<int>(std::min<float>(64.f, static_cast<float>(std::max(w, h) * (2 * 3.14 / 6))));
                steps = std::max(steps, 3);
                const double dt = 1.0 / (steps - 1);
                for (int t = 1; t < steps - 1; ++t) {
                    const double u = t * dt, m = 1.0 - u;
                    const auto at = [&](double a1, double a2, double a3, double a4) {
                        double a = a1 * m + a2 * u, b = a2 * m + a3 * u;
                        const double c = a3 * m + a4 * u;
                        a = a * m + b * u;
                        b = b * m + c * u;
                        return a * m + b * u;
                    };
                    rings.back() << QPointF(at(p1.x(), p2.x(), p3.x(), p4.x()), at(p1.y(), p2.y(), p3.y(), p4.y()));
                }
            }
            rings.back() << p4;
        }
    }
    const QTransform t = QTransform::fromScale(10 * k, -10 * k);
    QList<QPolygonF> mapped;
    for (const QPolygonF& r : rings) mapped << t.map(r);
    return to_polys(mapped);
}

double signed_area(const Polyline& r) {
    double a = 0.0;
    for (std::size_t i = 0; i + 1 < r.size(); ++i) a += r[i].x * r[i + 1].y - r[i + 1].x * r[i].y;
    return a / 2.0;
}

// Do segments pq and rs meet or come within about eps? Errs towards yes.
bool segments_meet(const Point& p, const Point& q, const Point& r, const Point& s, double eps) {
    const auto orient = [](const Point& a, const Point& b, const Point& c) {
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    };
    const double e1 = eps * std::max(std::abs(s.x - r.x), std::abs(s.y - r.y)) + eps;
    const double e2 = eps * std::max(std::abs(q.x - p.x), std::abs(q.y - p.y)) + eps;
    const double d1 = orient(r, s, p), d2 = orient(r, s, q), d3 = orient(p, q, r), d4 = orient(p, q, s);
    const bool straddle1 = (d1 <= e1 && d2 >= -e1) || (d1 >= -e1 && d2 <= e1);
    const bool straddle2 = (d3 <= e2 && d4 >= -e2) || (d3 >= -e2 && d4 <= e2);
    return straddle1 && straddle2;
}

// Do any two segments of the rings meet, other than neighbours of one ring at their shared
// point? A sweep over x; errs towards yes.
bool any_meet(const Polylines& rings, double eps) {
    struct Seg {
        double minx, maxx, miny, maxy;
        std::size_t ring, i;
    };
    std::vector<Seg> segs;
    for (std::size_t r = 0; r < rings.size(); ++r)
        for (std::size_t i = 0; i + 1 < rings[r].size(); ++i) {
            const Point& a = rings[r][i];
            const Point& b = rings[r][i + 1];
            segs.push_back({std::min(a.x, b.x) - eps, std::max(a.x, b.x) + eps, std::min(a.y, b.y) - eps,
                            std::max(a.y, b.y) + eps, r, i});
        }
    std::sort(segs.begin(), segs.end(), [](const Seg& a, const Seg& b) { return a.minx < b.minx; });
    std::vector<const Seg*> active;
    for (const Seg& s : segs) {
        std::erase_if(active, [&](const Seg* t) { return t->maxx < s.minx; });
        for (const Seg* t : active) {
            if (t->maxy < s.miny || s.maxy < t->miny) continue;
            const Polyline& rs = rings[s.ring];
            const Polyline& rt = rings[t->ring];
            if (s.ring == t->ring) {
                const std::size_t a = std::min(s.i, t->i), b = std::max(s.i, t->i), m = rs.size() - 1;
                if (b == a + 1 || (a == 0 && b == m - 1)) {
                    // Neighbours meet at their shared point; they must not run back along each other.
                    const bool wrap = a == 0 && b == m - 1;
                    const Point& p = wrap ? rs[b] : rs[a];
                    const Point& q = wrap ? rs[0] : rs[b];
                    const Point& u = wrap ? rs[1] : rs[b + 1];
                    const double cross = (q.x - p.x) * (u.y - q.y) - (q.y - p.y) * (u.x - q.x);
                    const double dot = (q.x - p.x) * (u.x - q.x) + (q.y - p.y) * (u.y - q.y);
                    if (dot < 0 && std::abs(cross) <= 1e-9 * dist(p, q) * dist(q, u)) return true;
                    continue;
                }
            }
            if (segments_meet(rs[s.i], rs[s.i + 1], rt[t->i], rt[t->i + 1], eps)) return true;
        }
        active.push_back(&s);
    }
    return false;
}

// The winding-rule region of rings that neither cross nor touch, as the rings across which
// being filled changes: a ring's inside has the winding of the face around it plus its own
// turn (+1 counter-clockwise, -1 clockwise). Absent when the rings meet or one is degenerate;
// then only a full overlay can say.
std::optional<Polylines> nested_winding(Polylines rings) {
    Box all = bbox(rings);
    const double eps = std::max({1.0, std::abs(all.minx), std::abs(all.maxx), std::abs(all.miny), std::abs(all.maxy)}) * 1e-9;
    std::vector<double> area(rings.size());
    std::vector<Box> box(rings.size());
    for (std::size_t i = 0; i < rings.size(); ++i) {
        if (rings[i].size() < 4) return std::nullopt;
        area[i] = signed_area(rings[i]);
        if (std::abs(area[i]) <= eps) return std::nullopt;
        box[i] = _bb(rings[i]);
    }
    if (any_meet(rings, eps)) return std::nullopt;
    // Parent: the smallest ring around it. Rings that do not meet lie wholly in- or outside.
    const std::size_t n = rings.size();
    std::vector<std::size_t> parent(n, n), order(n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            if (i == j || !_bb_inside(box[i], box[j]) || !point_in_poly(rings[i][0], rings[j])) continue;
            if (parent[i] == n || std::abs(area[j]) < std::abs(area[parent[i]])) parent[i] = j;
        }
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return std::abs(area[a]) > std::abs(area[b]); });
    std::vector<int> wind(n, 0);
    std::vector<char> keep(n, 0);
    for (std::size_t i : order) {  // parents, being larger, come first
        const int outside = parent[i] == n ? 0 : wind[parent[i]];
        wind[i] = outside + (area[i] > 0 ? 1 : -1);
        keep[i] = (wind[i] != 0) != (outside != 0);
    }
    Polylines out;
    for (std::size_t i = 0; i < n; ++i)
        if (keep[i]) out.push_back(std::move(rings[i]));
    return out;
}

}  // namespace

Polylines _winding_outline_simplified(const QPainterPath& path, double k) {
    QPainterPath w = path;
    w.setFillRule(Qt::WindingFill);
    return to_polys(w.simplified().toSubpathPolygons(QTransform::fromScale(10 * k, -10 * k)));
}

// A point's winding number only counts subpaths whose boxes hold it, so subpaths whose boxes
// do not overlap, even through a chain, fill independently: each such cluster (mostly one
// glyph) is merged on its own. A cluster whose rings neither cross nor touch (nearly every
// glyph) needs no overlay at all: its region follows from the nesting of its rings, flattened
// as the simplification would flatten them. Only clusters whose rings meet (overlapping
// letters, lines or contours) go through QPainterPath::simplified, on their own.
Polylines winding_outline(const QPainterPath& path, double k) {
    std::vector<Sub> subs = subpaths(path);
    const int n = static_cast<int>(subs.size());
    std::vector<int> order(subs.size()), parent(subs.size());
    std::iota(order.begin(), order.end(), 0);
    std::iota(parent.begin(), parent.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return subs[static_cast<std::size_t>(a)].box.left() < subs[static_cast<std::size_t>(b)].box.left();
    });
    // Sweep in x: each subpath meets the still-open ones whose right edge reaches it.
    std::vector<int> open;
    for (int i : order) {
        const QRectF& b = subs[static_cast<std::size_t>(i)].box;
        std::erase_if(open, [&](int j) { return subs[static_cast<std::size_t>(j)].box.right() < b.left(); });
        for (int j : open) {
            const QRectF& c = subs[static_cast<std::size_t>(j)].box;
            if (c.top() <= b.bottom() && b.top() <= c.bottom()) parent[static_cast<std::size_t>(find(parent, i))] = find(parent, j);
        }
        open.push_back(i);
    }
    // Clusters in the order of their first subpath, subpaths in path order.
    std::vector<int> cluster_of(subs.size(), -1);
    std::vector<QPainterPath> clusters;
    for (int i = 0; i < n; ++i) {
        const int root = find(parent, i);
        int& c = cluster_of[static_cast<std::size_t>(root)];
        if (c < 0) {
            c = static_cast<int>(clusters.size());
            clusters.emplace_back();
            clusters.back().setFillRule(Qt::WindingFill);
        }
        clusters[static_cast<std::size_t>(c)].addPath(subs[static_cast<std::size_t>(i)].path);
    }
    const QTransform t = QTransform::fromScale(10 * k, -10 * k);
    Polylines out;
    for (QPainterPath& c : clusters) {
        std::optional<Polylines> part = nested_winding(flatten_as_simplified(c, k));
        if (!part) {
            c.setFillRule(Qt::WindingFill);
            part = to_polys(c.simplified().toSubpathPolygons(t));
        }
        std::move(part->begin(), part->end(), std::back_inserter(out));
    }
    return out;
}

}  // namespace kv
