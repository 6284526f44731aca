// Weld, compose and split: the region work (through the GEOS wrapper), the row layout on a
// common line, and breaking objects into pieces, lines, words or letters with the parts memory
// that lets a weld or a composition be split back into the objects it was made of.
#include "doc_edits.h"

#include "pieces.h"
#include "regions.h"
#include "unite_regions.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <exception>

namespace kv {

namespace {

// An object's contours as they lie on the area, sorted into closed and open ones.
struct Sorted {
    Polylines closed, open;
};
Sorted sort_world(const CutObject& o) {
    Sorted s;
    for (Polyline& p : o.world()) (is_closed(p) ? s.closed : s.open).push_back(std::move(p));
    return s;
}

// The united outlines of objects: the region's rings, then every open contour.
struct United {
    Polylines polys;
    int pieces = 0;
};
United unite_objects(const std::vector<const CutObject*>& objs, geos::Geom start = {}) {
    std::vector<geos::Geom> regions;
    regions.push_back(std::move(start));
    Polylines open;
    for (const CutObject* o : objs) {
        Sorted s = sort_world(*o);
        regions.push_back(polys_to_geom(s.closed));
        for (Polyline& p : s.open) open.push_back(std::move(p));
    }
    const geos::Geom region = unite_regions(std::move(regions));
    United u;
    u.polys = geom_to_polys(region.get());
    u.pieces = count_polygons(region.get());
    for (Polyline& p : open) u.polys.push_back(std::move(p));
    return u;
}

// The source names joined by " + ", with the text prefix taken out of each.
std::string joined_names(const std::vector<const CutObject*>& objs) {
    QStringList names;
    for (const CutObject* o : objs) names << QString::fromStdString(o->name).remove("Tekst: ");
    return names.join(" + ").toStdString();
}

void remember_parts(CutObject& obj, const std::vector<const CutObject*>& objs, const Polylines& polys) {
    obj.parts.clear();
    obj.parts.reserve(objs.size());
    for (const CutObject* o : objs) obj.parts.push_back(*o);
    const Box b = bbox(polys);
    obj.parts_origin = {b.minx, b.miny};
}

// An object's local box (from (0, 0)) and whether it has any point at all.
struct Extent {
    Box local;
    bool points = false;
};
Extent extent(const CutObject& o) {
    const Polylines loc = o.local();
    Extent e;
    for (const Polyline& p : loc) e.points = e.points || !p.empty();
    e.local = bbox(loc);
    return e;
}

Box grow(const std::optional<Box>& a, const Box& b) {
    if (!a) return b;
    return {std::min(a->minx, b.minx), std::min(a->miny, b.miny), std::max(a->maxx, b.maxx), std::max(a->maxy, b.maxy)};
}

}  // namespace

Welded weld_objects(const std::vector<const CutObject*>& objs) {
    United u = unite_objects(objs);
    Welded w{CutObject("Spoeno: " + joined_names(objs), u.polys), u.pieces};
    if (u.polys.empty()) return w;
    const Box b = bbox(u.polys);
    w.obj.x = b.minx;
    w.obj.y = b.miny;
    remember_parts(w.obj, objs, u.polys);
    return w;
}

double baseline(const CutObject& o) {
    try {
        if (o.text && !o.text->value("base", false) && std::abs(o.rot) < 1e-9 && o.sy > 0) {
            const double b = text_baseline(*o.text);
            const Polylines polys = make_text_polys(*o.text);
            if (!polys.empty()) return o.y + (b - bbox(polys).miny) * o.sy;
        }
    } catch (const std::exception&) {
        // No baseline to be had: the object stands on the bottom of its box.
    }
    return o.y;
}

Composed compose_objects(const std::vector<const CutObject*>& objs, const ComposeOptions& c) {
    Composed out;
    if (objs.size() < 2) return out;
    std::vector<Extent> ext(objs.size());
    for (std::size_t i = 0; i < objs.size(); ++i) ext[i] = extent(*objs[i]);

    // The lower-left corner of the selection as it stands.
    std::optional<Box> before;
    for (std::size_t i = 0; i < objs.size(); ++i) {
        if (!ext[i].points) continue;
        const Box wb{ext[i].local.minx + objs[i]->x, ext[i].local.miny + objs[i]->y, 0, 0};
        before = before ? Box{std::min(before->minx, wb.minx), std::min(before->miny, wb.miny), 0, 0} : wb;
    }
    const double ox = before ? before->minx : 0.0, oy = before ? before->miny : 0.0;

    out.order.resize(objs.size());
    for (std::size_t i = 0; i < objs.size(); ++i) out.order[i] = i;
    std::stable_sort(out.order.begin(), out.order.end(),
                     [&](std::size_t a, std::size_t b) { return objs[a]->x < objs[b]->x; });
    std::vector<double> stand(objs.size());  // a text's baseline renders it: once per object
    for (std::size_t k = 0; k < objs.size(); ++k) stand[k] = baseline(*objs[out.order[k]]);
    const double line = stand.front();
    double run = objs[out.order.front()]->x;
    std::optional<Box> row_box;  // the row's extent (objects without points take no room)
    for (std::size_t k = 0; k < objs.size(); ++k) {
        const std::size_t i = out.order[k];
        CutObject o = *objs[i];
        o.y += line - stand[k];
        o.x = run;
        run += ext[i].local.maxx + c.gap;
        if (ext[i].points) row_box = grow(row_box, {o.x, o.y, o.x + ext[i].local.maxx, o.y + ext[i].local.maxy});
        out.row.push_back(std::move(o));
    }
    const Box e = row_box.value_or(Box{});

    if (!c.base) {
        // Without the bar the row is moved back so that its corner is the selection's corner.
        for (CutObject& o : out.row) {
            o.x += ox - e.minx;
            o.y += oy - e.miny;
        }
        return out;
    }
    const double x0 = e.minx - c.bm, x1 = e.maxx + c.bm;
    if (!(x1 - x0 > ZERO_LEN)) {
        out.status = Composed::bar_without_width;
        return out;
    }
    const Polyline ring{{x0, line - c.bh}, {x1, line - c.bh}, {x1, line + c.bo}, {x0, line + c.bo}, {x0, line - c.bh}};
    std::vector<const CutObject*> placed;
    for (const CutObject& o : out.row) placed.push_back(&o);
    United u = unite_objects(placed, geos::polygon(ring));
    std::vector<const CutObject*> sorted;  // the sources left to right, as the name lists them
    for (const CutObject& o : out.row) sorted.push_back(&o);
    CutObject obj(joined_names(sorted), u.polys);
    remember_parts(obj, sorted, u.polys);
    obj.x = ox;
    obj.y = oy;
    out.united = std::move(obj);
    out.pieces = u.pieces;
    return out;
}

std::size_t text_part_count(const TextParams& p, const std::string& kind) {
    // An unreadable record counts nothing here; the split itself then reports it.
    const bool readable = p.is_object() && p.contains("text") && p["text"].is_string();
    const QString text = QString::fromStdString(readable ? p["text"].get<std::string>() : std::string());
    std::size_t n = 0;
    for (const QString& line : text.split('\n')) {
        bool in_word = false, any = false;
        for (const char32_t c : line.toUcs4()) {
            const bool space = QChar::isSpace(c);
            if (!space && kind == "letters") ++n;
            if (!space && !in_word && kind == "words") ++n;
            in_word = !space;
            any = any || !space;
        }
        if (any && kind == "lines") ++n;
    }
    return n;
}

std::string text_name(const Params& p) {
    const std::u32string text =
        code_points(p.is_object() && p.contains("text") && p["text"].is_string() ? p["text"].get<std::string>() : "");
    std::u32string flat;
    bool gap = false;
    for (char32_t c : text) {
        if (QChar::isSpace(static_cast<uint>(c))) {
            gap = true;
            continue;
        }
        if (gap && !flat.empty()) flat.push_back(U' ');
        gap = false;
        flat.push_back(is_insert(c) ? U'\u25A3' : c);
    }
    if (flat.size() > 20) return "Tekst: " + utf8(flat.substr(0, 20)) + "...";
    return "Tekst: " + utf8(flat);
}

}  // namespace kv
