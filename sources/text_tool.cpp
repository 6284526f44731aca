// The text's outlines: laid-out lines merged by the winding rule, inserted drawings united in,
// the base bar, and the baseline the bar and the line-up commands use.
#include "text_layout.h"

#include "import.h"
#include "regions.h"

#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>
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

namespace {

Polylines add_inserts(const Polylines& polys, const std::vector<InsertPlace>& places, const TextInserts& inserts,
                      double k, double ins_h) {
    Polylines closed, aside;
    for (const Polyline& p : polys) (is_closed(p) ? closed : aside).push_back(p);
    geos::Geom region = polys_to_geom(closed);
    for (const InsertPlace& pl : places) {
        const TextInsert& ins = inserts.at(pl.ch);
        double h = 0.0;
        for (const Polyline& q : ins.polys)
            for (const Point& pt : q) h = std::max(h, pt.y);
        const double s = ins_h * k / h;
        Polylines drawing_closed;
        for (const Polyline& q : ins.polys) {
            Polyline moved;
            moved.reserve(q.size());
            for (const Point& pt : q) moved.push_back({pt.x * s + pl.x * k, pt.y * s - pl.y * k});
            (is_closed(moved) ? drawing_closed : aside).push_back(std::move(moved));
        }
        geos::Geom d = polys_to_geom(drawing_closed);
        if (!d) continue;
        region = region ? geos::union_of(region.get(), d.get()) : std::move(d);
    }
    Polylines out = geom_to_polys(region.get());
    std::move(aside.begin(), aside.end(), std::back_inserter(out));
    return out;
}

}  // namespace

Polylines _Layout::render(std::optional<TextSelect> select, bool literal) const {
    QPainterPath all;
    std::vector<InsertPlace> places;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (drawn[i].rect.isEmpty()) continue;
        if (select && static_cast<std::size_t>(select->line) != i) continue;
        const double shift = dx(i);
        if (select) {
            const std::u32string& line = lines[i];
            const std::size_t from = static_cast<std::size_t>(std::clamp(select->from, 0, static_cast<int>(line.size())));
            const std::size_t to = static_cast<std::size_t>(std::clamp(select->to, static_cast<int>(from), static_cast<int>(line.size())));
            const _Fonts::Drawn part =
                fonts.path(fonts.advance(line.substr(0, from)), static_cast<double>(i) * L, line.substr(from, to - from));
            all.addPath(part.path.translated(shift, 0));
            for (const InsertPlace& p : part.places) places.push_back({p.ch, p.x + shift, p.y});
        } else {
            all.addPath(drawn[i].path.translated(shift, 0));
            for (const InsertPlace& p : drawn[i].places) places.push_back({p.ch, p.x + shift, p.y});
        }
    }
    Polylines polys = literal ? _winding_outline_simplified(all, k) : winding_outline(all, k);
    if (!places.empty()) polys = add_inserts(polys, places, fonts.inserts, k, fonts.ins_h);
    return polys;
}

namespace {
Polylines text_polys(const TextParams& record, std::optional<TextSelect> select, bool literal) {
    const TextParams p = read_text_params(record);
    const _Layout lay(p);
    Polylines polys = lay.render(select, literal);
    if (p["base"].get<bool>() && !polys.empty() && !select)
        polys = add_base(polys, -static_cast<double>(last_ink_line(lay.lines)) * lay.L * lay.k, p);
    return simplify(polys, SIMPLIFY_TOL);
}
}  // namespace

Polylines make_text_polys(const TextParams& p, std::optional<TextSelect> select) {
    return text_polys(p, select, false);
}

Polylines _make_text_polys_literal(const TextParams& p) { return text_polys(p, std::nullopt, true); }

double text_baseline(const TextParams& record) {
    const TextParams p = read_text_params(record);
    const QFontMetricsF fm(spaced(p));
    const double k = p["height"].get<double>() / cap_of(QFontMetricsF(letter_font(p)));
    const double L = fm.lineSpacing() * p["line"].get<double>() / 100.0;
    return -static_cast<double>(last_ink_line(split_lines(code_points(p["text"].get<std::string>())))) * L * k;
}

// Only rings whose boxes meet the bar go through the union: a ring apart from the bar cannot
// change what the union adds, and the even-odd reading of the rings is kept because such a
// ring's inside is disjoint from the bar.
Polylines add_base(const Polylines& polys, double baseline, const TextParams& p) {
    Polylines closed;
    for (const Polyline& q : polys)
        if (is_closed(q)) closed.push_back(q);
    if (std::none_of(closed.begin(), closed.end(), [](const Polyline& q) { return _ring_area(q) > 0.0; })) return polys;
    const Box b = bbox(polys);
    const double m = p.value("base_margin", 10.0);
    const Box bar{b.minx - m, baseline - p.value("base_h", 20.0), b.maxx + m, baseline + p.value("base_overlap", 3.0)};
    if (!(bar.maxx > bar.minx) || !(bar.maxy > bar.miny)) return closed;
    Polylines near, apart;
    for (Polyline& q : closed) {
        const Box r = _bb(q);
        const bool meets = r.minx <= bar.maxx && bar.minx <= r.maxx && r.miny <= bar.maxy && bar.miny <= r.maxy;
        (meets ? near : apart).push_back(std::move(q));
    }
    const geos::Geom bar_g =
        geos::polygon({{bar.minx, bar.miny}, {bar.maxx, bar.miny}, {bar.maxx, bar.maxy}, {bar.minx, bar.maxy}, {bar.minx, bar.miny}});
    const geos::Geom region = polys_to_geom(near);
    Polylines out = geom_to_polys(region ? geos::union_of(region.get(), bar_g.get()).get() : bar_g.get());
    std::move(apart.begin(), apart.end(), std::back_inserter(out));
    return out;
}

}  // namespace kv
