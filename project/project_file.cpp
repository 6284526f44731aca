/*
 * Writes objects and cut settings as one line of JSON, and reads such text back with a message for
 * whatever it refuses. Saving and fingerprinting share write_objects and write_cut and differ in
 * key order and in the version. On the way in, read_project loads the bytes, parse_project steps
 * through the top-level keys with a RecordReader, and the reach check waits until the whole text
 * is read. The setting fields live in one list, each_field, that both directions use, so a field
 * added there is saved, fingerprinted and read together.
 */
#include "project_file.h"

#include "app_constants.h"
#include "cut_job.h"
#include "record_reader.h"
#include "system_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <system_error>

namespace kv {

namespace {

using nlohmann::json;

[[noreturn]] void fail(const std::string& what) { throw RecordError(what); }

// Fields in the stored order; the fingerprint sorts them by name.
// C is CutSettings or const CutSettings: one list serves the writer and the reader.
template <typename C, typename F>
void each_field(C& c, F&& f) {
    // The member's type picks the overload the callback calls; a field of a new type needs a
    // write_value and a read_field of its own.
    f("feed", c.feed);
    f("kerf", c.kerf);
    f("start_x", c.start_x);
    f("start_y", c.start_y);
    f("dwell", c.dwell);
    f("return_home", c.return_home);
    f("mode", c.mode);
    f("margin", c.margin);
    f("area_w", c.area_w);
    f("area_h", c.area_h);
    f("start_code", c.start_code);
    f("end_code", c.end_code);
    f("corner_dwell", c.corner_dwell);
    f("corner_angle", c.corner_angle);
}

// The value must be present: write_cut passes over empty fields before it calls these.
void write_value(std::string& out, const std::optional<double>& v, bool) { json_number(out, *v); }
void write_value(std::string& out, const std::optional<bool>& v, bool) { out += *v ? "true" : "false"; }
void write_value(std::string& out, const std::optional<std::string>& v, bool ascii) { json_string(out, *v, ascii); }

void write_cut(std::string& out, const CutSettings& c, bool sorted) {
    // Values are written to text first so that the pairs can be sorted before output. The keys are
    // string literals from each_field, so views of them stay valid.
    std::vector<std::pair<std::string_view, std::string>> fields;
    each_field(c, [&](const char* key, const auto& v) {
        if (!v) return;
        std::string text;
        write_value(text, v, false);
        fields.emplace_back(key, std::move(text));
    });
    if (sorted) std::sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    out += '{';
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ", ";
        out += '"';
        out += fields[i].first;
        out += "\": ";
        out += fields[i].second;
    }
    out += '}';
}

void write_objects(std::string& out, const std::vector<CutObject>& objects, JsonStyle st) {
    out += '[';
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (i) out += ", ";
        write_record(out, objects[i], st);
    }
    out += ']';
}

// A reservation to save regrowth, not a limit: 24 bytes cover a point such as [123.4567, 123.4567]
// with its separator, 22 bytes. Points inside parts are not counted, and the string still grows
// when needed.
std::size_t size_hint(const std::vector<CutObject>& objects) {
    std::size_t n = 256;
    for (const CutObject& o : objects)
        for (const Polyline& p : o.base) n += p.size() * 24;
    return n;
}

// Whole numbers pass too and are stored as doubles; null is refused, as only a missing key means
// absent.
void read_field(const json& v, const char* key, std::optional<double>& f) {
    if (!v.is_number() || !std::isfinite(v.get<double>()))
        fail(std::string("Postavkite za secenje: \"") + key + "\" ne e ispraven broj.");
    f = v.get<double>();
}
void read_field(const json& v, const char* key, std::optional<bool>& f) {
    if (!v.is_boolean()) fail(std::string("Postavkite za secenje: \"") + key + "\" ne e da/ne.");
    f = v.get<bool>();
}
void read_field(const json& v, const char* key, std::optional<std::string>& f) {
    if (!v.is_string()) fail(std::string("Postavkite za secenje: \"") + key + "\" ne e tekst.");
    f = v.get<std::string>();
}

CutSettings read_cut(const json& c) {
    if (!c.is_object()) fail("Postavkite za secenje (\"cut\") ne se objekt.");
    CutSettings out;
    // Walks the known fields, not the keys in the file, so unknown keys are ignored and missing
    // ones stay empty.
    each_field(out, [&](const char* key, auto& f) {
        if (const auto it = c.find(key); it != c.end()) read_field(*it, key, f);
    });
    return out;
}

// The work area's field range (mm). A project is checked against its own area, and records
// without one against the largest area: no area the user can set reaches farther.
constexpr double AREA_MIN = 10.0, AREA_MAX = 10000.0;

// A side of 5 counts as 10 and one of 20000 as 10000, so a stored area cannot stretch the reach
// check past the largest one.
double area_of(const std::optional<CutSettings>& cut, std::optional<double> CutSettings::*side) {
    if (!cut || !((*cut).*side)) return AREA_MAX;
    return std::clamp(*((*cut).*side), AREA_MIN, AREA_MAX);
}

void check_reach(const std::vector<CutObject>& objects, double w, double h) {
    if (const CutObject* far = object_too_far(objects, w, h))
        fail("Objekt \"" + far->name.substr(0, 60) + "\": " + TOO_FAR_MESSAGE);
}

}  // namespace

std::string project_text(const std::vector<CutObject>& objects, const CutSettings& cut) {
    std::string out;
    out.reserve(size_hint(objects));
    out += "{\"app\": ";
    json_string(out, APP_NAME, false);
    out += ", \"format\": 1, \"version\": ";
    json_string(out, APP_VERSION, false);
    out += ", \"objects\": ";
    write_objects(out, objects, {});
    out += ", \"cut\": ";
    write_cut(out, cut, false);
    out += '}';
    return out;
}

std::string project_fingerprint(const std::vector<CutObject>& objects, const CutSettings& cut) {
    std::string out;
    out.reserve(size_hint(objects));
    // The top-level keys are typed here in sorted order, app, cut, format, objects; a new one must
    // go in its sorted place. The version is left out so that a project saved under another
    // program version still compares equal.
    out += "{\"app\": ";
    json_string(out, APP_NAME, false);
    out += ", \"cut\": ";
    write_cut(out, cut, true);
    out += ", \"format\": 1, \"objects\": ";
    write_objects(out, objects, {true, false});
    out += '}';
    return out;
}

namespace {
// The code's lines without trailing spaces, carriage returns and blank lines at the end.
std::vector<std::string_view> code_lines(std::string_view code) {
    std::vector<std::string_view> out;
    std::size_t from = 0;
    // The bound includes the end, so what follows the last line feed counts as a line, even when
    // empty. "G1 \r\nM5\n\n" gives G1, M5 and two empty lines, and those two are dropped below.
    // The results are views into the caller's text, which must outlive them.
    while (from <= code.size()) {
        std::size_t lf = code.find('\n', from);
        if (lf == std::string_view::npos) lf = code.size();
        std::string_view l = code.substr(from, lf - from);
        while (!l.empty() && (l.back() == ' ' || l.back() == '\t' || l.back() == '\r')) l.remove_suffix(1);
        out.push_back(l);
        from = lf + 1;
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}
}  // namespace

std::vector<CodeDifference> differing_codes(const CutSettings& project, std::string_view own_start,
                                            std::string_view own_end) {
    std::vector<CodeDifference> out;
    const auto add = [&](const char* what, const std::optional<std::string>& code, std::string_view own) {
        // A code that is present but empty still counts as different when the user's own is not.
        // Both texts are kept as they came, untrimmed.
        if (code && code_lines(*code) != code_lines(own)) out.push_back({what, *code, std::string(own)});
    };
    add("Start kod", project.start_code, own_start);
    add("Kraen kod", project.end_code, own_end);
    return out;
}

Project parse_project(std::string_view text) {
    RecordReader r(text);
    if (!r.at('{')) {
        r.value();  // a syntax error says where; anything else is no project
        throw RecordError("Fajlot ne e Kolvena proekt (JSON objekt).");
    }
    Project p;
    bool has_objects = false, has_cut = false;
    r.object(0, [&](const std::string& key) {
        // Ours only: the others are read past and not remembered.
        bool* once = key == "objects" ? &has_objects : key == "cut" ? &has_cut : nullptr;
        if (once && *once) throw RecordError("Proektot ima \"" + key + "\" zapisan dva pati.");
        if (once) *once = true;
        if (key == "objects") {
            if (!r.at('[')) throw RecordError("\"objects\" ne e lista.");
            // Depth 1, because the top-level object already surrounds the list and counts toward
            // the nesting limit.
            p.objects = r.records(1);
        } else if (key == "cut") {
            p.cut = read_cut(r.value(1));
        } else {
            r.value(1);  // "app", "format", "version" and anything else are not looked at
        }
    });
    r.finish();
    // Done only here, since "cut" may stand after "objects" and the area is not known before.
    check_reach(p.objects, area_of(p.cut, &CutSettings::area_w), area_of(p.cut, &CutSettings::area_h));
    return p;
}

std::vector<CutObject> parse_records(std::string_view text) {
    RecordReader r(text);
    if (!r.at('[')) {
        r.value();
        throw RecordError("Zapisot ne e lista na objekti.");
    }
    std::vector<CutObject> out = r.records();
    r.finish();
    check_reach(out, AREA_MAX, AREA_MAX);
    return out;
}

json parse_json(std::string_view text) {
    RecordReader r(text);
    json v = r.value();
    r.finish();
    return v;
}

json parse_json_or_discarded(std::string_view text) {
    try {
        return parse_json(text);
    } catch (const RecordError&) {
        // A discarded value is distinct from a JSON null, which is a valid result.
        return json(json::value_t::discarded);
    }
}

Project read_project(const std::filesystem::path& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) fail("Fajlot ne postoi ili ne moze da se procita (" + system_text(ec) + ").");
    if (size > MAX_PROJECT_BYTES)
        fail("Fajlot e pregolem za proekt (poveke od " + std::to_string(MAX_PROJECT_BYTES >> 20) + " MB).");
    // Binary mode avoids line-end translation, so the bytes read match the size asked for; a file
    // that got shorter since then fails the read. An empty file skips the read and is refused by
    // the parser as a syntax error at byte 0.
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("Fajlot ne moze da se otvori.");
    std::string text(static_cast<std::size_t>(size), '\0');
    if (size > 0 && !in.read(text.data(), static_cast<std::streamsize>(size))) fail("Fajlot ne moze da se procita.");
    return parse_project(text);
}

}  // namespace kv
