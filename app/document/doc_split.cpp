// Split ("Podeli"): an object broken into its separate pieces, or a text into its lines, words
// or letters, directly or through the parts memory a weld or a composition keeps.
#include "doc_edits.h"

#include "pieces.h"

#include <QString>

namespace kv {

namespace {

bool unscaled(const CutObject& q) { return q.sx == 1.0 && q.sy == 1.0 && q.rot == 0.0; }

// A remembered object given back whole, as a part in the frame of the object that remembers
// it. Its own memory comes along when its base frame is its world frame moved (unscaled,
// unturned), which is what that memory was recorded against.
SplitPart remembered_part(const CutObject& q, const Point& origin) {
    SplitPart part;
    part.name = q.name;
    part.text = q.text;
    part.polys = translated(q.world(), -origin.x, -origin.y);
    if (unscaled(q)) {
        part.parts = q.parts;
        part.parts_origin = q.parts_origin;
    }
    return part;
}

// The closed base contours grouped into pieces (outer contour, then its holes), then each
// open contour on its own.
std::vector<SplitPart> geometry_pieces(const CutObject& o) {
    Polylines closed, open;
    for (const Polyline& p : o.base) (is_closed(p) ? closed : open).push_back(p);
    std::vector<SplitPart> parts;
    for (Piece& piece : _build_pieces(closed)) {
        SplitPart part;
        part.polys.push_back(std::move(piece.outer));
        for (Polyline& hole : piece.holes) part.polys.push_back(std::move(hole));
        parts.push_back(std::move(part));
    }
    for (Polyline& p : open) {
        SplitPart part;
        part.polys.push_back(std::move(p));
        parts.push_back(std::move(part));
    }
    return parts;
}

// The parts' contours carried from t's base frame onto the area and moved by -shift, all in one
// transform (base_to_world transforms the whole base for its offset on every call).
void carry(const CutObject& t, std::vector<SplitPart>& parts, const Point& shift) {
    Polylines all;
    for (SplitPart& part : parts)
        for (Polyline& p : part.polys) all.push_back(std::move(p));
    all = translated(t.base_to_world(all), -shift.x, -shift.y);
    std::size_t k = 0;
    for (SplitPart& part : parts)
        for (Polyline& p : part.polys) p = std::move(all[k++]);
}

bool has_bar(const CutObject& o) {
    try {
        return o.text && o.text->value("base", false);
    } catch (const std::exception&) {
        return false;
    }
}

// The parts as objects of their own, each where it lay in src.
std::vector<CutObject> place_parts(const CutObject& src, std::vector<SplitPart>& parts) {
    std::vector<SplitPart> placed(parts.size());  // the parts' contours as they lie on the area
    for (std::size_t i = 0; i < parts.size(); ++i) placed[i].polys = parts[i].polys;
    carry(src, placed, {0.0, 0.0});
    const QString base_name = QString::fromStdString(src.name);
    std::vector<CutObject> out;
    out.reserve(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        SplitPart& part = parts[i];
        const std::string name =
            part.name ? *part.name : QString("%1 (%2)").arg(base_name).arg(i + 1).toStdString();
        CutObject obj(name, std::move(part.polys));
        obj.sx = src.sx;
        obj.sy = src.sy;
        obj.rot = src.rot;
        obj.text = std::move(part.text);
        obj.parts = std::move(part.parts);
        obj.parts_origin = part.parts_origin;
        const Box b = bbox(placed[i].polys);
        obj.x = b.minx;
        obj.y = b.miny;
        out.push_back(std::move(obj));
    }
    return out;
}

}  // namespace

std::vector<SplitPart> split_text(const CutObject& o, const std::string& kind) {
    std::vector<SplitPart> parts;
    if (!o.text) return parts;
    const Box b = bbox(make_text_polys(*o.text));
    for (auto& [p, polys] : split_parts(*o.text, kind)) {
        SplitPart part;
        part.name = text_name(p);
        part.polys = translated(polys, -b.minx, -b.miny);
        part.text = std::move(p);
        parts.push_back(std::move(part));
    }
    return parts;
}

// Each remembered text split in turn, a remembered weld through its own memory, anything else
// whole; all in o's base frame.
std::vector<SplitPart> split_memory(const CutObject& o, const std::string& kind) {
    std::vector<SplitPart> out;
    for (const CutObject& q : o.parts) {
        std::vector<SplitPart> sub;
        if (q.text)
            sub = split_text(q, kind);
        else if (!q.parts.empty())
            sub = split_memory(q, kind);
        if (sub.empty()) {
            out.push_back(remembered_part(q, o.parts_origin));
            continue;
        }
        carry(q, sub, o.parts_origin);
        for (SplitPart& s : sub) {
            if (!unscaled(q)) s.parts.clear();
            out.push_back(std::move(s));
        }
    }
    return out;
}

SplitResult split_object(const CutObject& o, const std::string& kind) {
    SplitResult r;
    const bool by_text = kind != "pieces";
    if (by_text && !o.text && o.parts.empty()) {
        r.status = SplitResult::not_text;
        return r;
    }
    if (by_text && o.text) {
        r.count = text_part_count(*o.text, kind);
        if (r.count > MAX_SPLIT_PARTS) {
            r.status = SplitResult::too_many_letters;
            return r;
        }
    }
    std::vector<SplitPart> parts;
    if (!by_text) {
        parts = geometry_pieces(o);
        if (parts.size() < 2 && !o.parts.empty()) {
            parts.clear();
            for (const CutObject& q : o.parts) parts.push_back(remembered_part(q, o.parts_origin));
        }
    } else {
        parts = o.text ? split_text(o, kind) : split_memory(o, kind);
    }
    r.count = parts.size();
    if (parts.size() < 2) {
        r.status = SplitResult::one_part;
        return r;
    }
    if (parts.size() > MAX_SPLIT_PARTS) {
        r.status = SplitResult::too_many_parts;
        return r;
    }
    r.bar_dropped = by_text && (has_bar(o) || !o.text);
    r.objects = place_parts(o, parts);
    return r;
}

}  // namespace kv
