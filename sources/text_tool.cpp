// The text's outlines: laid-out lines merged by the winding rule, inserted drawings united in,
// the base bar, and the baseline the bar and the line-up commands use.
#include "text_layout.h"

#include "box_grid.h"
#include "import.h"
#include "regions.h"

#include <algorithm>

namespace kv {

namespace {

Polylines add_inserts(const Polylines& polys, const std::vector<InsertPlace>& places, const TextInserts& inserts,
                      double k, double ins_h) {
    Polylines closed, aside;
    for (const Polyline& p : polys) (is_closed(p) ? closed : aside).push_back(p);
    std::vector<geos::Geom> parts;
    if (geos::Geom letters = polys_to_geom(closed)) parts.push_back(std::move(letters));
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
        if (geos::Geom d = polys_to_geom(drawing_closed)) parts.push_back(std::move(d));
    }
    // One union of everything: many inserts must not each re-overlay the whole text.
    geos::Geom region;
    if (parts.size() == 1)
        region = std::move(parts[0]);
    else if (!parts.empty())
        region = geos::unary_union(geos::collection(std::move(parts)).get());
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
            const _Fonts::Drawn part = fonts.part(static_cast<double>(i) * L, line, from, to);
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

namespace {

// What the union with the bar leaves of hole `ring` (a hole holding no other part of the
// region), added to `holes`: the holes of the union of a frame around it with the bar. Its
// edges come before the bar's, as in the whole union, so GEOS starts each ring where the whole
// union would. False when the frame's union is not one polygon (the bar misses the frame).
bool hole_less_bar(const Polyline& ring, const GEOSGeom_t* bar, Polylines& holes) {
    const Box b = _bb(ring);
    const double m = 1.0 + 1e-6 * std::max({std::abs(b.minx), std::abs(b.maxx), std::abs(b.miny), std::abs(b.maxy)});
    const Polyline frame{{b.minx - m, b.miny - m}, {b.maxx + m, b.miny - m}, {b.maxx + m, b.maxy + m},
                         {b.minx - m, b.maxy + m}, {b.minx - m, b.miny - m}};
    const geos::Geom u = geos::union_of(geos::polygon(frame, {ring}).get(), bar);
    if (geos::type_of(u.get()) != geos::Type::Polygon) return false;
    for (int h = 0; h < geos::num_interior_rings(u.get()); ++h) holes.push_back(geos::interior_ring(u.get(), h));
    return true;
}

// The region with its holes taken out into `holes`, as the union with the bar leaves them: a
// hole that holds no other part of the region keeps what lies outside the bar. United with
// the region, holes the bar cuts into make GEOS assign thousands of new holes to one outline
// (a line of letters on one bar) in time quadratic in their number; apart, each is one small
// union, and the outlines go through the union without them.
geos::Geom without_holes(geos::Geom region, const GEOSGeom_t* bar_g, Polylines& holes) {
    if (!region) return region;
    const bool multi = geos::type_of(region.get()) == geos::Type::MultiPolygon;
    const int n = multi ? geos::num_members(region.get()) : 1;
    std::vector<const GEOSGeom_t*> parts;
    std::vector<std::optional<Box>> boxes;
    for (int i = 0; i < n; ++i) {
        const GEOSGeom_t* g = multi ? geos::member(region.get(), i) : region.get();
        if (geos::type_of(g) != geos::Type::Polygon || geos::is_empty(g)) return region;  // left as it is
        parts.push_back(g);
        boxes.push_back(geos::bounds(g));
    }
    const BoxGrid grid(boxes);
    std::vector<geos::Geom> reduced;
    bool any = false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        Polylines inner;
        for (int h = 0; h < geos::num_interior_rings(parts[i]); ++h) {
            Polyline ring = geos::interior_ring(parts[i], h);
            const Box b = _bb(ring);
            bool alone = true;
            for (std::size_t j : grid.near(b))
                if (alone && j != i && _bb_inside(*boxes[j], b)) alone = false;
            if (!alone || !hole_less_bar(ring, bar_g, holes)) {
                inner.push_back(std::move(ring));
                continue;
            }
            any = true;
        }
        reduced.push_back(geos::polygon(geos::exterior_ring(parts[i]), inner));
    }
    if (!any) return region;
    return reduced.size() == 1 ? std::move(reduced[0]) : geos::multi_polygon(std::move(reduced));
}

}  // namespace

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
    Polylines kept;
    const geos::Geom region = without_holes(polys_to_geom(near), bar_g.get(), kept);
    Polylines out = geom_to_polys(region ? geos::union_of(region.get(), bar_g.get()).get() : bar_g.get());
    std::move(kept.begin(), kept.end(), std::back_inserter(out));
    std::move(apart.begin(), apart.end(), std::back_inserter(out));
    return out;
}

}  // namespace kv
