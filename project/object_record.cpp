#include "object_record.h"

#include "record_reader.h"

#include <cmath>

namespace kv {

namespace {

using nlohmann::json;

// json_number(_r(v)) without the round trip through a double: a project's bulk.
void coord(std::string& out, double v) {
    if (std::abs(v) < 1e11) {
        json_fixed4(out, static_cast<long long>(round_whole(v * 1e4)));
        return;
    }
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

void write_record(std::string& out, const CutObject& o, JsonStyle st) {
    const auto key = [&](const char* k) {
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
