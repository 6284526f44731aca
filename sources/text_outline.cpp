// From laid-out letters to millimetre rings: the winding-rule merge of a painter path, by
// clusters of subpaths whose boxes meet, and the literal whole-path route it is checked against.
#include "text_layout.h"

#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <numeric>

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

}  // namespace

Polylines _winding_outline_simplified(const QPainterPath& path, double k) {
    QPainterPath w = path;
    w.setFillRule(Qt::WindingFill);
    return to_polys(w.simplified().toSubpathPolygons(QTransform::fromScale(10 * k, -10 * k)));
}

// A point's winding number only counts subpaths whose boxes hold it, so subpaths whose boxes
// do not overlap, even through a chain, fill independently. Simplifying each such cluster on
// its own gives the same region as the whole path at once, and is far cheaper, because the
// simplification's cost grows faster than its input.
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
        c.setFillRule(Qt::WindingFill);
        Polylines part = to_polys(c.simplified().toSubpathPolygons(t));
        std::move(part.begin(), part.end(), std::back_inserter(out));
    }
    return out;
}

}  // namespace kv
