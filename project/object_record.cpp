/*
 * Turns a CutObject into its JSON record in two ways, as a JSON value and as text appended
 * straight to a string, and reads a record back into an object. The two writers are twins:
 * obj_to_dict's assignments and the RECORD_FIELDS table must keep the same keys, order and
 * rounding, or their output drifts apart. Text writing walks the table, which calls back into
 * write_record for an object's parts. Reading takes the long way round: a parsed record is written
 * out as text again and handed to RecordReader, so one set of checks covers both forms.
 */
#include "object_record.h"

#include "record_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>

namespace kv {

namespace {

using nlohmann::json;

// json_number(_r(v)) without the round trip through a double: a project's bulk.
void coord(std::string& out, double v) {
    // Below 1e11 the product stays under 1e15, well inside round_whole's range: 12.34567 becomes
    // 123457 and is written as 12.3457. A small negative such as -0.00003 gives 0 and, without the
    // negative flag, no sign, which matches _r.
    if (std::abs(v) < 1e11) {
        json_fixed4(out, static_cast<long long>(round_whole(v * 1e4)));
        return;
    }
    // Larger values and NaN come here (a comparison with NaN is false), so the cast to a whole
    // number above does not see them.
    json_number(out, _r(v));
}

void write_base(std::string& out, const Polylines& base) {
    out += '[';
    for (std::size_t i = 0; i < base.size(); ++i) {
        if (i) out += ", ";
        out += '[';
        const Polyline& p = base[i];
        for (std::size_t k = 0; k < p.size(); ++k) {
            if (k) out += ", ";
            out += '[';
            coord(out, p[k].x);
            out += ", ";
            coord(out, p[k].y);
            out += ']';
        }
        out += ']';
    }
    out += ']';
}

}  // namespace

// Scales by 1e4, rounds and scales back: 2.71828 becomes 27183 and then 2.7183. NaN and infinities
// return early because they cannot be converted to a whole number.
double _r(double v) {
    // Beyond 1e11 mm the fourth decimal is not representable anyway; keep the value.
    if (!std::isfinite(v) || std::abs(v) > 1e11) return v;
    const double r = round_whole(v * 1e4) / 1e4;
    return r == 0.0 ? 0.0 : r;  // no negative zero
}

nlohmann::ordered_json obj_to_dict(const CutObject& o) {
    using oj = nlohmann::ordered_json;
    oj d;
    d["name"] = o.name;
    oj base = oj::array();
    for (const Polyline& p : o.base) {
        oj c = oj::array();
        for (const Point& q : p) c.push_back(oj::array({_r(q.x), _r(q.y)}));
        base.push_back(std::move(c));
    }
    d["base"] = std::move(base);
    // Placement values go in at full precision; only base coordinates are rounded.
    d["x"] = o.x;
    d["y"] = o.y;
    d["sx"] = o.sx;
    d["sy"] = o.sy;
    d["rot"] = o.rot;
    d["text"] = o.text ? oj(*o.text) : oj(nullptr);
    if (!o.parts.empty()) {
        oj parts = oj::array();
        for (const CutObject& p : o.parts) parts.push_back(obj_to_dict(p));
        d["parts"] = std::move(parts);
        d["parts_origin"] = oj::array({o.parts_origin.x, o.parts_origin.y});
    }
    return d;
}

namespace {

// One field of an object's record: its key, how its value is written, and whether it is written
// only for an object made of parts.
struct RecordField {
    const char* key;
    void (*write)(std::string& out, const CutObject& o, JsonStyle st);
    bool parts_only = false;
};

// The fields in the order the program writes them.
constexpr RecordField RECORD_FIELDS[] = {
    {"name", [](std::string& out, const CutObject& o, JsonStyle st) { json_string(out, o.name, st.ascii); }},
    {"base", [](std::string& out, const CutObject& o, JsonStyle) { write_base(out, o.base); }},
    {"x", [](std::string& out, const CutObject& o, JsonStyle) { json_number(out, o.x); }},
    {"y", [](std::string& out, const CutObject& o, JsonStyle) { json_number(out, o.y); }},
    {"sx", [](std::string& out, const CutObject& o, JsonStyle) { json_number(out, o.sx); }},
    {"sy", [](std::string& out, const CutObject& o, JsonStyle) { json_number(out, o.sy); }},
    {"rot", [](std::string& out, const CutObject& o, JsonStyle) { json_number(out, o.rot); }},
    {"text",
     [](std::string& out, const CutObject& o, JsonStyle st) {
         if (o.text)
             write_json(out, *o.text, st);
         else
             out += "null";
     }},
    {"parts",
     [](std::string& out, const CutObject& o, JsonStyle st) {
         out += '[';
         for (std::size_t i = 0; i < o.parts.size(); ++i) {
             if (i) out += ", ";
             write_record(out, o.parts[i], st);
         }
         out += ']';
     },
     true},
    {"parts_origin",
     [](std::string& out, const CutObject& o, JsonStyle) {
         out += '[';
         json_number(out, o.parts_origin.x);
         out += ", ";
         json_number(out, o.parts_origin.y);
         out += ']';
     },
     true},
};
constexpr std::size_t NUM_RECORD_FIELDS = std::size(RECORD_FIELDS);

// The fields in the order asked for: the program's own, or sorted by key.
const std::array<const RecordField*, NUM_RECORD_FIELDS>& record_fields(bool sorted) {
    // Built once, on the first call, and shared by later ones. Sorted, the keys run base, name,
    // parts, parts_origin, rot, sx, sy, text, x, y: a key that begins another comes before it.
    static const auto orders = [] {
        std::array<std::array<const RecordField*, NUM_RECORD_FIELDS>, 2> o{};
        for (std::size_t i = 0; i < NUM_RECORD_FIELDS; ++i) o[0][i] = o[1][i] = &RECORD_FIELDS[i];
        std::sort(o[1].begin(), o[1].end(), [](const RecordField* a, const RecordField* b) { return std::strcmp(a->key, b->key) < 0; });
        return o;
    }();
    return orders[sorted ? 1 : 0];
}

}  // namespace

void write_record(std::string& out, const CutObject& o, JsonStyle st) {
    out += '{';
    bool first = true;
    for (const RecordField* f : record_fields(st.sort_keys)) {
        // Skipped before the separator is written, so a left-out field leaves no stray comma.
        if (f->parts_only && o.parts.empty()) continue;
        if (!first) out += ", ";
        first = false;
        out += '"';
        out += f->key;
        out += "\": ";
        f->write(out, o, st);
    }
    out += '}';
}

// The conversion takes the keys in the sorted order that nlohmann::json holds them in, so text
// parameters end up sorted here.
CutObject obj_from_dict(const json& d) { return obj_from_dict(nlohmann::ordered_json(d)); }

CutObject obj_from_dict(const nlohmann::ordered_json& d) {
    if (!d.is_object()) throw RecordError("Objektot ne e zapis (JSON objekt).");
    // One reader checks records, whether they come as text or already parsed.
    const std::string text = json_text(d);
    RecordReader r(text);
    CutObject o = r.record();
    r.finish();
    return o;
}

}  // namespace kv
