/*
 * Reads JSON text in a single forward pass, straight into cut objects where it can and into JSON
 * values for the rest, and throws RecordError at the first fault. The methods share the cursor p_,
 * which stands at the next unread byte; one that succeeds leaves it just past what it read. Depth
 * is the number of containers around a value, passed down and checked by deeper wherever reading
 * recurses, as record and records do for nested parts. After the last value the caller must call
 * finish, or trailing text goes unnoticed.
 */
#include "record_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace kv {

namespace {

using nlohmann::json;

// Far beyond any work area or any scale a user makes; larger values are a broken file.
constexpr double MAX_COORD = 1e7;  // mm
constexpr double MAX_SCALE = 1e6;

[[noreturn]] void fail(const std::string& what) { throw RecordError(what); }

bool digit(char c) { return c >= '0' && c <= '9'; }

// A name or key as a message shows it: a hostile one may be megabytes long.
std::string shortened(std::string_view s) {
    constexpr std::size_t MAX = 60;  // bytes
    if (s.size() <= MAX) return std::string(s);
    // s[n] is the first byte left out; stepping back until it begins a character keeps the cut
    // between whole characters. A two-byte character at bytes 59 and 60 is dropped, and 59 bytes
    // remain.
    std::size_t n = MAX;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;  // not inside a UTF-8 sequence
    return std::string(s.substr(0, n)) + "...";
}

// The lead byte tells the length and each following byte carries six bits: U+20AC becomes E2 82
// AC. The caller has already ruled out surrogates and values above U+10FFFF.
void put_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The predicate is passed in, so one routine serves every type asked for. A key with a null value
// counts as present and fails the predicate, even when it is optional.
void check_type(const json& t, const char* key, bool (json::*is)() const noexcept, const char* kind, bool required) {
    const auto it = t.find(key);
    if (it == t.end()) {
        if (required) fail("Parametrite na tekstot: nedostasuva \"" + std::string(key) + "\".");
        return;
    }
    if (!((*it).*is)()) fail("Parametrite na tekstot: \"" + std::string(key) + "\" ne e " + kind + ".");
}

void check_contours(const json& v, const std::string& what) {
    if (!v.is_array()) fail(what + " ne e lista na konturi.");
    for (const json& c : v) {
        if (!c.is_array()) fail(what + ": konturata ne e lista na tocki.");
        for (const json& q : c) {
            if (!q.is_array() || q.size() != 2) fail(what + ": tockata ne e par [x, y].");
            for (const json& n : q)
                if (!n.is_number() || std::abs(n.get<double>()) > MAX_COORD) fail(what + ": tockata ne e par broevi.");
        }
    }
}

}  // namespace

// For the parameters themselves this checks presence and type, not range, and unknown keys pass.
// Coordinates inside "inserts" are held to MAX_COORD.
void check_text_params(const json& t) {
    if (!t.is_object()) fail("Parametrite na tekstot ne se objekt.");
    for (const char* k : {"text", "family"}) check_type(t, k, &json::is_string, "tekst", true);
    for (const char* k : {"bold", "italic"}) check_type(t, k, &json::is_boolean, "da/ne", true);
    for (const char* k : {"height", "spacing", "line", "align"}) check_type(t, k, &json::is_number, "broj", true);
    check_type(t, "base", &json::is_boolean, "da/ne", false);
    for (const char* k : {"base_h", "base_overlap", "base_margin", "sym_scale"})
        check_type(t, k, &json::is_number, "broj", false);
    const auto ins = t.find("inserts");
    if (ins == t.end()) return;
    if (!ins->is_object()) fail("Parametrite na tekstot: \"inserts\" ne e objekt.");
    for (auto it = ins->begin(); it != ins->end(); ++it) {
        const json& rec = it.value();
        if (!rec.is_object()) fail("Vmetnatiot crtez ne e objekt.");
        const auto name = rec.find("name");
        if (name != rec.end() && !name->is_string()) fail("Vmetnatiot crtez: \"name\" ne e tekst.");
        const auto polys = rec.find("polys");
        if (polys == rec.end()) fail("Vmetnatiot crtez: nedostasuva \"polys\".");
        check_contours(*polys, "Vmetnatiot crtez");
    }
}

// The offset counts from 0 and is wherever p_ stands, so where a caller leaves the cursor decides
// which byte the user is told.
void RecordReader::syntax() const {
    fail("Tekstot ne e ispraven JSON (UTF-8), greska kaj bajt " + std::to_string(p_ - b_) + ".");
}

void RecordReader::ws() {
    while (p_ < e_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
}

// Only looks: whitespace is skipped but c stays unread, and the caller steps over it. False at the
// end of the text.
bool RecordReader::at(char c) {
    ws();
    return p_ < e_ && *p_ == c;
}

void RecordReader::expect(char c) {
    ws();
    if (p_ >= e_ || *p_ != c) syntax();
    ++p_;
}

// A depth equal to the limit passes; one more fails.
void RecordReader::deeper(int depth) const {
    if (depth > MAX_JSON_DEPTH)
        fail("Tekstot e premnogu dlaboko vgnezden (poveke od " + std::to_string(MAX_JSON_DEPTH) + " nivoa vo JSON).");
}

// Call after the outermost value: only whitespace may follow, so "{} x" is refused.
void RecordReader::finish() {
    ws();
    if (p_ != e_) syntax();
}

// Alternates between copying a run of plain ASCII in one go and handling the byte that stopped it:
// the closing quote, an escape, a multi-byte character or an error. The result is valid UTF-8
// whether a character was written directly or as an escape.
std::string RecordReader::string() {
    expect('"');
    std::string out;
    for (;;) {
        const char* run = p_;
        while (p_ < e_ && static_cast<unsigned char>(*p_) >= 0x20 && *p_ != '"' && *p_ != '\\' &&
               static_cast<unsigned char>(*p_) < 0x80)
            ++p_;
        out.append(run, p_);
        if (p_ >= e_) syntax();
        // Unsigned, because a plain char may be negative for bytes from 0x80 up and would then
        // pass for a control character.
        const auto c = static_cast<unsigned char>(*p_);
        if (c == '"') {
            ++p_;
            return out;
        }
        if (c < 0x20) syntax();
        if (c == '\\') {
            if (++p_ >= e_) syntax();
            const char esc = *p_++;
            switch (esc) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                const auto hex4 = [this]() -> char32_t {
                    if (e_ - p_ < 4) syntax();
                    char32_t v = 0;
                    for (int k = 0; k < 4; ++k) {
                        const char h = *p_++;
                        v <<= 4;
                        if (h >= '0' && h <= '9') v |= static_cast<char32_t>(h - '0');
                        else if (h >= 'a' && h <= 'f') v |= static_cast<char32_t>(h - 'a' + 10);
                        else if (h >= 'A' && h <= 'F') v |= static_cast<char32_t>(h - 'A' + 10);
                        else syntax();
                    }
                    return v;
                };
                char32_t cp = hex4();
                if (cp >= 0xDC00 && cp <= 0xDFFF) syntax();  // a lone low surrogate
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (e_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') syntax();
                    p_ += 2;
                    const char32_t lo = hex4();
                    if (lo < 0xDC00 || lo > 0xDFFF) syntax();
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                }
                put_utf8(out, cp);
                break;
            }
            default:
                // Back onto the bad letter, so the reported position points at it.
                --p_;
                syntax();
            }
            continue;
        }
        // A multi-byte UTF-8 sequence: well formed, shortest form, no surrogates.
        int len = 0;
        // Lead bytes C0 and C1 could only begin overlong forms, and F5 to FF lie beyond U+10FFFF,
        // so the ranges below leave them out; a stray continuation byte fails there too.
        char32_t cp = 0;
        if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
        else syntax();
        if (e_ - p_ < len) syntax();
        for (int k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(p_[k]);
            if ((cc & 0xC0) != 0x80) syntax();
            cp = (cp << 6) | (cc & 0x3F);
        }
        // What the lead byte cannot rule out: E0 80 80 decodes to 0, which needs one byte, ED A0
        // 80 is the surrogate U+D800, and F4 90 80 80 is U+110000.
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            syntax();
        out.append(p_, p_ + len);
        p_ += len;
    }
}

// Lets number tell a value of another kind, reported with its object and key, from a number that
// starts well and breaks off, reported as a syntax error.
bool RecordReader::number_start() {
    ws();
    return p_ < e_ && (*p_ == '-' || digit(*p_));
}

namespace {
// The end of a JSON number starting at p, or nullptr when the grammar is broken; is_int
// tells whether it has neither fraction nor exponent.
const char* scan_number(const char* p, const char* e, bool& is_int) {
    // std::from_chars is looser than JSON and would take "inf" or "1.", so the extent is settled
    // here first. Of "01" only the 0 is accepted; the next step then meets a 1 where a comma or
    // bracket belongs and refuses the text.
    is_int = true;
    if (p < e && *p == '-') ++p;
    if (p >= e || !digit(*p)) return nullptr;
    if (*p == '0')
        ++p;
    else
        while (p < e && digit(*p)) ++p;
    if (p < e && *p == '.') {
        is_int = false;
        ++p;
        if (p >= e || !digit(*p)) return nullptr;
        while (p < e && digit(*p)) ++p;
    }
    if (p < e && (*p == 'e' || *p == 'E')) {
        is_int = false;
        ++p;
        if (p < e && (*p == '+' || *p == '-')) ++p;
        if (p >= e || !digit(*p)) return nullptr;
        while (p < e && digit(*p)) ++p;
    }
    return p;
}
}  // namespace

double RecordReader::number(const Where& where, double limit) {
    if (!number_start()) fail(where.text() + " ne e broj.");
    bool is_int = false;
    const char* end = scan_number(p_, e_, is_int);
    if (!end) syntax();
    double v = 0.0;
    const auto res = std::from_chars(p_, end, v);
    // 1e999 fails as out of range, while a value equal to the limit passes. The cursor moves only
    // after these checks.
    if (res.ec != std::errc() || res.ptr != end || !std::isfinite(v) || std::abs(v) > limit)
        fail(where.text() + " e nevozmozen broj.");
    p_ = end;
    return v;
}

json RecordReader::any_number() {
    bool is_int = false;
    const char* end = scan_number(p_, e_, is_int);
    if (!end) syntax();
    // Whole numbers that do not fit in 64 bits fall through to the double below:
    // 18446744073709551616 is one past the largest unsigned value.
    if (is_int) {
        // Whole numbers stay whole, as nlohmann-json keeps them, so they write back unchanged.
        if (*p_ == '-') {
            std::int64_t i = 0;
            if (const auto r = std::from_chars(p_, end, i); r.ec == std::errc() && r.ptr == end) {
                p_ = end;
                return json(i);
            }
        } else {
            std::uint64_t u = 0;
            if (const auto r = std::from_chars(p_, end, u); r.ec == std::errc() && r.ptr == end) {
                p_ = end;
                return json(u);
            }
        }
    }
    double v = 0.0;
    const auto res = std::from_chars(p_, end, v);
    if (res.ec != std::errc() || res.ptr != end || !std::isfinite(v)) fail("Tekstot ima nevozmozen broj.");
    p_ = end;
    return json(v);
}

// Builds the value recursively; depth is how many containers already surround it. After a comma
// another key or element must follow, so trailing commas are errors: in [1,] the closing bracket
// reaches any_number, which finds no digit.
json RecordReader::value(int depth) {
    ws();
    if (p_ >= e_) syntax();
    switch (*p_) {
    case '{': {
        deeper(depth + 1);
        json o = json::object();
        ++p_;
        if (at('}')) {
            ++p_;
            return o;
        }
        for (;;) {
            std::string key = string();
            expect(':');
            // A repeated key would silently drop what came first.
            if (o.contains(key)) fail("Tekstot ima kluc \"" + shortened(key) + "\" zapisan dva pati.");
            // The right side is evaluated first, so the key is moved into the object only once its
            // value has been read.
            o[std::move(key)] = value(depth + 1);
            ws();
            if (p_ < e_ && *p_ == ',') {
                ++p_;
                continue;
            }
            expect('}');
            return o;
        }
    }
    case '[': {
        deeper(depth + 1);
        json a = json::array();
        ++p_;
        if (at(']')) {
            ++p_;
            return a;
        }
        for (;;) {
            a.push_back(value(depth + 1));
            ws();
            if (p_ < e_ && *p_ == ',') {
                ++p_;
                continue;
            }
            expect(']');
            return a;
        }
    }
    case '"':
        return string();
    case 't':
    case 'f':
    case 'n': {
        // The length is tested before the view is made, so a cut-off "tru" at the end is not read
        // past.
        for (const auto& [word, v] : {std::pair<std::string_view, json>{"true", true}, {"false", false}, {"null", nullptr}})
            if (static_cast<std::size_t>(e_ - p_) >= word.size() && std::string_view(p_, word.size()) == word) {
                p_ += word.size();
                return v;
            }
        syntax();
    }
    default:
        return any_number();
    }
}

// Keeps no keys or values: on_key is called with the cursor just after the colon and must read
// exactly one value. Repeated keys are the callback's to refuse.
void RecordReader::object(int depth, const std::function<void(const std::string&)>& on_key) {
    deeper(depth + 1);
    expect('{');
    if (at('}')) {
        ++p_;
        return;
    }
    for (;;) {
        const std::string key = string();
        expect(':');
        on_key(key);
        ws();
        if (p_ < e_ && *p_ == ',') {
            ++p_;
            continue;
        }
        expect('}');
        return;
    }
}

std::string RecordReader::Where::text() const {
    std::string out = name ? "Objekt \"" + shortened(*name) + "\"" : std::string("Objekt");
    if (!key.empty()) out += ": \"" + shortened(key) + "\"";
    return out;
}

Point RecordReader::point(const Where& where) {
    if (!at('[')) fail(where.text() + ": tockata ne e par [x, y].");
    ++p_;
    Point q;
    q.x = number(where, MAX_COORD);
    if (!at(',')) fail(where.text() + ": tockata ne e par [x, y].");
    ++p_;
    q.y = number(where, MAX_COORD);
    if (!at(']')) fail(where.text() + ": tockata ne e par [x, y].");
    ++p_;
    return q;
}

namespace {
// No point, or all its points on one spot as stored (4 decimals): nothing to cut. Such
// contours are dropped as they are read, so that a file of millions of them costs no more
// memory than its text, and a saved project reads back to what was saved.
bool degenerate(const Polyline& line) {
    if (line.empty()) return true;
    // (0, 0) and (0.00004, 0) round to the same spot and are dropped; with 0.00006 the second
    // becomes 0.0001 and the contour stays. A single point is dropped as well.
    const double x = _r(line.front().x), y = _r(line.front().y);
    for (const Point& q : line)
        if (_r(q.x) != x || _r(q.y) != y) return false;
    return true;
}
}  // namespace

Polylines RecordReader::contours(const Where& where) {
    if (!at('[')) fail(where.text() + " ne e lista na konturi.");
    ++p_;
    Polylines out;
    if (at(']')) {
        ++p_;
        return out;
    }
    Polyline line;
    for (;;) {
        if (!at('[')) fail(where.text() + ": konturata ne e lista na tocki.");
        ++p_;
        line.clear();
        if (!at(']'))
            for (;;) {
                line.push_back(point(where));
                if (!at(',')) break;
                ++p_;
            }
        expect(']');
        if (!degenerate(line)) out.emplace_back(line.begin(), line.end());  // an exact fit
        if (!at(',')) break;
        ++p_;
    }
    expect(']');
    return out;
}

CutObject RecordReader::record(int depth) {
    if (!at('{')) fail("Objektot ne e zapis (JSON objekt).");
    CutObject o;
    // has runs parallel to this array; index 0 must stay "name", because at_key looks at has[0].
    static const char* const names[7] = {"name", "base", "x", "y", "sx", "sy", "rot"};
    bool has[7] = {};
    bool has_origin = false;
    bool has_text = false, has_parts = false;
    // Names the object in messages once its name has been read; until then they say plain
    // "Objekt". The result refers to o and key, so it is used at once and not kept.
    const auto at_key = [&](std::string_view key) { return Where{has[0] ? &o.name : nullptr, key}; };
    // A key of ours given twice would silently drop what came first; someone else's keys are
    // read past and not remembered, so that a record of a million of them costs no memory.
    const auto once = [&](bool& flag, std::string_view key) {
        if (flag) fail(at_key(key).text() + " e zapisan dva pati.");
        flag = true;
    };
    object(depth, [&](const std::string& key) {
        const auto known = std::find(std::begin(names), std::end(names), key);
        if (known != std::end(names)) once(has[known - std::begin(names)], key);
        else if (key == "text") once(has_text, key);
        else if (key == "parts") once(has_parts, key);
        else if (key == "parts_origin") once(has_origin, key);
        if (key == "name") {
            // has[0] is already set while o.name is still empty, so at_key would show an empty
            // name here.
            if (!at('"')) fail("Objekt: \"name\" ne e tekst.");
            o.name = string();
        } else if (key == "base") {
            o.base = contours(at_key("base"));
        } else if (known != std::end(names)) {
            // Of the names left at this point only sx and sy begin with s; x, y and rot take the
            // coordinate limit.
            const bool scale = key[0] == 's';
            const double v = number(at_key(key), scale ? MAX_SCALE : MAX_COORD);
            if (key == "x") o.x = v;
            else if (key == "y") o.y = v;
            else if (key == "sx") o.sx = v;
            else if (key == "sy") o.sy = v;
            else o.rot = v;
        } else if (key == "text") {
            // Remembers where the value starts; after value() the span up to p_ is exactly its
            // text, with syntax, depth and repeated keys already checked.
            const char* from = p_;
            json t = value(depth + 1);
            if (t.is_null()) {
                o.text.reset();
            } else {
                check_text_params(t);
                // Checked; read once more from the same text, keeping its keys in their order.
                o.text = Params::parse(from, p_);
            }
        } else if (key == "parts") {
            if (!at('[')) fail(at_key(key).text() + " ne e lista.");
            // Each generation of parts takes two levels of depth, the list and the object in it,
            // so the nesting limit also ends this recursion.
            o.parts = records(depth + 1);
        } else if (key == "parts_origin") {
            o.parts_origin = point(at_key(key));
        } else {
            value(depth + 1);  // someone else's key: read past it
        }
    });
    for (int k = 0; k < 7; ++k)
        if (!has[k]) fail(at_key({}).text() + ": nedostasuva \"" + names[k] + "\".");
    if (!o.parts.empty() && !has_origin) fail(at_key({}).text() + ": nedostasuva \"parts_origin\".");
    // Without parts the origin is not written, so one found in the text is reset; otherwise the
    // object would change on a save and reload.
    if (o.parts.empty()) o.parts_origin = {};
    return o;
}

std::vector<CutObject> RecordReader::records(int depth) {
    deeper(depth + 1);
    expect('[');
    std::vector<CutObject> out;
    if (at(']')) {
        ++p_;
        return out;
    }
    for (;;) {
        out.push_back(record(depth + 1));
        if (!at(',')) break;
        ++p_;
    }
    expect(']');
    return out;
}

}  // namespace kv
