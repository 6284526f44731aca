/*
 * Converts cut objects to JSON records and back. Writing has two routes that must agree on keys
 * and rounding: obj_to_dict() builds a JSON tree, while write_record() appends the text straight
 * to a string. Reading goes through obj_from_dict(), which checks each field it takes and throws
 * RecordError at the first bad one, so a caller gets a whole object or none. Objects can hold
 * parts, and all three functions call themselves for these.
 */
#include "object_record.h"

#include <cmath>

namespace kv {

namespace {

using nlohmann::json;

// Far beyond any work area or any scale a user makes; larger values are a broken file.
constexpr double MAX_COORD = 1e7;  // mm
// Bounds the absolute value of sx and sy, so negative scales pass.
constexpr double MAX_SCALE = 1e6;

// Being marked noreturn, it lets the checks below go on without an else branch after a failure.
[[noreturn]] void fail(const std::string& what) { throw RecordError(what); }

// Returns a reference into d, valid as long as d is. It uses find() because operator[] on a const
// object has undefined behaviour for a missing key.
const json& need(const json& d, const char* key, const std::string& where) {
    const auto it = d.find(key);
    if (it == d.end()) fail(where + ": nedostasuva \"" + key + "\".");
    return *it;
}

double number(const json& v, const std::string& what, double limit) {
    if (!v.is_number()) fail(what + " ne e broj.");
    const double d = v.get<double>();
    // The finite test is needed besides the limit: a NaN compares false with everything and would
    // pass the second test. The limit itself is allowed, so 1e7 is a valid coordinate and 1.1e7 is
    // not.
    if (!std::isfinite(d) || std::abs(d) > limit) fail(what + " e nevozmozen broj.");
    return d;
}

Point point(const json& v, const std::string& what) {
    // Exactly two entries are required; [1, 2, 3] is refused rather than cut short.
    if (!v.is_array() || v.size() != 2) fail(what + ": tockata ne e par [x, y].");
    return {number(v[0], what, MAX_COORD), number(v[1], what, MAX_COORD)};
}

Polylines contours(const json& v, const std::string& what) {
    if (!v.is_array()) fail(what + " ne e lista na konturi.");
    Polylines out;
    out.reserve(v.size());
    // Contours and points keep their order. An empty list and an empty contour are both accepted.
    for (const json& c : v) {
        if (!c.is_array()) fail(what + ": konturata ne e lista na tocki.");
        Polyline p;
        p.reserve(c.size());
        for (const json& q : c) p.push_back(point(q, what));
        out.push_back(std::move(p));
    }
    return out;
}

// Checks one key with the json type test passed as a member pointer. An optional key may be
// absent, but if present it must have the right type, so a null fails.
void check_type(const json& t, const char* key, bool (json::*is)() const noexcept, const char* kind, bool required) {
    const auto it = t.find(key);
    if (it == t.end()) {
        if (required) fail("Parametrite na tekstot: nedostasuva \"" + std::string(key) + "\".");
        return;
    }
    if (!((*it).*is)()) fail("Parametrite na tekstot: \"" + std::string(key) + "\" ne e " + kind + ".");
    // Integers are finite by nature, so only floats need the test. No size limit is applied here.
    if (it->is_number_float() && !std::isfinite(it->get<double>()))
        fail("Parametrite na tekstot: \"" + std::string(key) + "\" e nevozmozen broj.");
}

// The text tool reads these keys without asking; a wrong type must stop here, not there.
json text_params(const json& t) {
    if (!t.is_object()) fail("Parametrite na tekstot ne se objekt.");
    // Required keys come first, then the optional ones. Keys not named here are neither checked
    // nor dropped, as the whole object is returned.
    for (const char* k : {"text", "family"}) check_type(t, k, &json::is_string, "tekst", true);
    for (const char* k : {"bold", "italic"}) check_type(t, k, &json::is_boolean, "da/ne", true);
    for (const char* k : {"height", "spacing", "line", "align"}) check_type(t, k, &json::is_number, "broj", true);
    check_type(t, "base", &json::is_boolean, "da/ne", false);
    for (const char* k : {"base_h", "base_overlap", "base_margin", "sym_scale"})
        check_type(t, k, &json::is_number, "broj", false);
    const auto ins = t.find("inserts");
    if (ins == t.end()) return t;
    if (!ins->is_object()) fail("Parametrite na tekstot: \"inserts\" ne e objekt.");
    for (auto it = ins->begin(); it != ins->end(); ++it) {
        const json& rec = it.value();
        if (!rec.is_object()) fail("Vmetnatiot crtez ne e objekt.");
        const auto name = rec.find("name");
        // The name of an insert may be missing, but its "polys" may not.
        if (name != rec.end() && !name->is_string()) fail("Vmetnatiot crtez: \"name\" ne e tekst.");
        // Checked as [x, y] pairs of sane numbers, kept as written so that the record
        // writes back exactly as it was read.
        contours(need(rec, "polys", "Vmetnatiot crtez"), "Vmetnatiot crtez");
    }
    return t;
}

// Keys of the record in stored order and sorted order; parts come last in both but "x"/"y".
void write_base(std::string& out, const Polylines& base) {
    out += '[';
    // Separators go before each entry but the first, so an empty base gives [] and two contours
    // give [[[x, y], [x, y]], [[x, y]]].
    for (std::size_t i = 0; i < base.size(); ++i) {
        if (i) out += ", ";
        out += '[';
        const Polyline& p = base[i];
        for (std::size_t k = 0; k < p.size(); ++k) {
            if (k) out += ", ";
            out += '[';
            // Must round as obj_to_dict() does, or the two routes would store different points for
            // one object.
            json_number(out, _r(p[k].x));
            out += ", ";
            json_number(out, _r(p[k].y));
            out += ']';
        }
        out += ']';
    }
    out += ']';
}

}  // namespace

double _r(double v) {
    // Beyond 1e11 mm the fourth decimal is not representable anyway; keep the value.
    if (!std::isfinite(v) || std::abs(v) > 1e11) return v;
    // Rounds to four decimals: 12.34567 becomes 123456.7, then 123457, then 12.3457. A value such
    // as -0.00001 rounds to -0.0, which equals 0.0 and is replaced by it below.
    const double r = std::nearbyint(v * 1e4) / 1e4;
    return r == 0.0 ? 0.0 : r;  // no negative zero
}

nlohmann::ordered_json obj_to_dict(const CutObject& o) {
    using oj = nlohmann::ordered_json;
    // An ordered_json keeps the keys in the order they are added, so the order of these
    // assignments is the stored order and must match the unsorted branch of write_record().
    oj d;
    d["name"] = o.name;
    oj base = oj::array();
    for (const Polyline& p : o.base) {
        oj c = oj::array();
        for (const Point& q : p) c.push_back(oj::array({_r(q.x), _r(q.y)}));
        base.push_back(std::move(c));
    }
    d["base"] = std::move(base);
    // Position, scale and rotation are stored unrounded, unlike the base points.
    d["x"] = o.x;
    d["y"] = o.y;
    d["sx"] = o.sx;
    d["sy"] = o.sy;
    d["rot"] = o.rot;
    d["text"] = o.text ? oj(*o.text) : oj(nullptr);
    // Both part keys are left out together when there are no parts; the reader asks for
    // "parts_origin" only when "parts" has entries.
    if (!o.parts.empty()) {
        oj parts = oj::array();
        for (const CutObject& p : o.parts) parts.push_back(obj_to_dict(p));
        d["parts"] = std::move(parts);
        d["parts_origin"] = oj::array({o.parts_origin.x, o.parts_origin.y});
    }
    return d;
}

// Appends to out and leaves what is already there, which lets the recursion for parts write into
// the same string.
void write_record(std::string& out, const CutObject& o, JsonStyle st) {
    const auto key = [&](const char* k) {
        // Keys are written without escaping, so they must be plain literals.
        out += '"';
        out += k;
        out += "\": ";
    };
    const auto num = [&](const char* k, double v) {
        key(k);
        json_number(out, v);
    };
    const auto name = [&] {
        key("name");
        json_string(out, o.name, st.ascii);
    };
    const auto text = [&] {
        key("text");
        if (o.text)
            write_json(out, *o.text, st);
        else
            out += "null";
    };
    // Writes two keys with the comma between them but none around them; each branch below adds its
    // own before or after.
    const auto parts = [&] {
        key("parts");
        out += '[';
        for (std::size_t i = 0; i < o.parts.size(); ++i) {
            if (i) out += ", ";
            write_record(out, o.parts[i], st);
        }
        out += "], ";
        key("parts_origin");
        out += '[';
        json_number(out, o.parts_origin.x);
        out += ", ";
        json_number(out, o.parts_origin.y);
        out += ']';
    };
    out += '{';
    if (st.sort_keys) {
        // base, name, parts, parts_origin, rot, sx, sy, text, x, y
        key("base");
        write_base(out, o.base);
        out += ", ";
        name();
        out += ", ";
        // In sorted order "rot" follows, so the comma comes after the parts; in stored order they
        // are last and the comma comes before them.
        if (!o.parts.empty()) {
            parts();
            out += ", ";
        }
        num("rot", o.rot);
        out += ", ";
        num("sx", o.sx);
        out += ", ";
        num("sy", o.sy);
        out += ", ";
        text();
        out += ", ";
        num("x", o.x);
        out += ", ";
        num("y", o.y);
    } else {
        name();
        out += ", ";
        key("base");
        write_base(out, o.base);
        out += ", ";
        num("x", o.x);
        out += ", ";
        num("y", o.y);
        out += ", ";
        num("sx", o.sx);
        out += ", ";
        num("sy", o.sy);
        out += ", ";
        num("rot", o.rot);
        out += ", ";
        text();
        if (!o.parts.empty()) {
            out += ", ";
            parts();
        }
    }
    out += '}';
}

CutObject obj_from_dict(const json& d) {
    if (!d.is_object()) fail("Objektot ne e zapis (JSON objekt).");
    CutObject o;
    // The name is read first because the later messages quote it to tell which object is bad.
    const json& name = need(d, "name", "Objekt");
    if (!name.is_string()) fail("Objekt: \"name\" ne e tekst.");
    o.name = name.get<std::string>();
    const std::string where = "Objekt \"" + o.name + "\"";
    o.base = contours(need(d, "base", where), where + ": \"base\"");
    o.x = number(need(d, "x", where), where + ": \"x\"", MAX_COORD);
    o.y = number(need(d, "y", where), where + ": \"y\"", MAX_COORD);
    o.sx = number(need(d, "sx", where), where + ": \"sx\"", MAX_SCALE);
    o.sy = number(need(d, "sy", where), where + ": \"sy\"", MAX_SCALE);
    // The angle borrows the coordinate limit and is not reduced to one turn, so 370 stays 370.
    o.rot = number(need(d, "rot", where), where + ": \"rot\"", MAX_COORD);
    // A missing "text" and a null one both mean no text; the writers store null.
    if (const auto t = d.find("text"); t != d.end() && !t->is_null()) o.text = text_params(*t);
    if (const auto p = d.find("parts"); p != d.end()) {
        if (!p->is_array()) fail(where + ": \"parts\" ne e lista.");
        // An empty list is the same as no "parts" key, and the origin is then not looked at.
        if (!p->empty()) {
            // Each part is a full record and passes the same checks. A failure deep inside ends
            // the reading of the whole object.
            for (const json& part : *p) o.parts.push_back(obj_from_dict(part));
            o.parts_origin = point(need(d, "parts_origin", where), where + ": \"parts_origin\"");
        }
    }
    return o;
}

}  // namespace kv
