// The text record: its defaults, its checked reading (records come from projects, the settings
// and the command line, so they may be hostile), the inserts' JSON form, runs and symbols.
#include "text_tool.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kv {

// Turns an untrusted text record into a complete one and classifies the characters of its lines.
// read_text_params starts from a copy of these defaults and overwrites it with checked values, so
// keys not listed here are dropped from the result. Defaults of the required keys (text, family,
// bold, italic, height, spacing, line, align) are always replaced, while the bar, symbol scale and
// insert defaults survive when the record omits them. Each failed check ends in refuse, which
// throws TextError, so a caller gets a whole record or none.
const TextParams DEFAULT_PARAMS = {
    {"text", "\u0422\u0415\u041A\u0421\u0422"},
    {"family", "Arial"},
    {"bold", true},
    {"italic", false},
    {"height", 100.0},
    {"spacing", 0.0},
    {"line", 120.0},
    {"align", 0},
    {"base", false},
    {"base_h", 20.0},
    {"base_overlap", 3.0},
    {"base_margin", 10.0},
    {"sym_scale", 100.0},
    {"inserts", Params::object()},
};

// U+2022 and U+2013 are symbols too but have no entry here, so _sym_text leaves them as they are.
const std::map<char32_t, char32_t> MENU_ASCII = {{U'\uFF06', U'&'}, {U'\uFF0B', U'+'}};
const std::vector<char32_t> MENU_EXTRA = {U'\uFF06', U'\uFF0B', U'\u2022', U'\u2013'};

// Covers the private use area U+E000 to U+F8FF, both ends included; the private planes above
// U+FFFF do not count.
bool is_insert(char32_t ch) { return ch >= 0xE000 && ch <= 0xF8FF; }

bool _is_symbol(char32_t ch) {
    if (std::find(MENU_EXTRA.begin(), MENU_EXTRA.end(), ch) != MENU_EXTRA.end()) return true;
    return QChar::category(static_cast<uint>(ch)) == QChar::Symbol_Other;
}

// Replaces one for one, so the length and every character index stay the same.
std::u32string _sym_text(const std::u32string& t) {
    std::u32string out = t;
    for (char32_t& c : out)
        if (const auto it = MENU_ASCII.find(c); it != MENU_ASCII.end()) c = it->second;
    return out;
}

std::vector<TextRun> _runs(const std::u32string& line) {
    std::vector<TextRun> runs;
    for (char32_t c : line) {
        const int kind = is_insert(c) ? 2 : _is_symbol(c) ? 1 : 0;
        // Inserts are kept out of the merging, so each gets a run of its own: two letters followed
        // by two inserts give three runs, of kinds 0, 2 and 2. The empty check must come before
        // back().
        if (kind != 2 && !runs.empty() && runs.back().kind == kind)
            runs.back().text.push_back(c);
        else
            runs.push_back({kind, std::u32string(1, c)});
    }
    return runs;
}

std::string utf8(char32_t ch) { return utf8(std::u32string(1, ch)); }

std::string utf8(const std::u32string& text) {
    QString s;
    s.reserve(static_cast<int>(text.size()));
    for (char32_t c : text) {
        // QString holds UTF-16, so a code point above U+FFFF needs two units: U+1F600 becomes D83D
        // DE00. A plain cast to char16_t would cut off its high bits.
        if (QChar::requiresSurrogates(static_cast<uint>(c))) {
            s.append(QChar(QChar::highSurrogate(static_cast<uint>(c))));
            s.append(QChar(QChar::lowSurrogate(static_cast<uint>(c))));
        } else {
            s.append(QChar(static_cast<char16_t>(c)));
        }
    }
    return s.toStdString();
}

// Goes through UCS-4 so that a character above U+FFFF counts as one, which the length limit and
// the single-character check on insert keys rely on.
std::u32string code_points(const std::string& text) {
    const auto ucs4 = QString::fromStdString(text).toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

namespace {

[[noreturn]] void refuse(const std::string& what) { throw TextError("Neispraven tekst: " + what); }

// The result refers into rec, so rec must outlive it.
const Params& need(const Params& rec, const char* key) {
    const auto it = rec.find(key);
    if (it == rec.end()) refuse(std::string("nedostasuva \"") + key + "\"");
    return *it;
}

double number(const Params& v, const char* key, double lo, double hi) {
    if (!v.is_number()) refuse(std::string("\"") + key + "\" ne e broj");
    const double x = v.get<double>();
    // The finite test is needed on its own: NaN compares false with both bounds and would pass
    // them. The bounds themselves are accepted.
    if (!std::isfinite(x) || x < lo || x > hi) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "\"%s\" mora da bide od %g do %g", key, lo, hi);
        refuse(buf);
    }
    return x;
}

bool flag(const Params& v, const char* key) {
    if (!v.is_boolean()) refuse(std::string("\"") + key + "\" ne e da/ne");
    return v.get<bool>();
}

const std::string& string_of(const Params& v, const char* key) {
    if (!v.is_string()) refuse(std::string("\"") + key + "\" ne e tekst");
    return v.get_ref<const std::string&>();
}

struct Range {
    const char* key;
    double lo, hi;
};
// The ranges of the dialog's fields, so a record never asks for more than a user could.
constexpr Range RANGES[] = {
    {"height", MIN_TEXT_HEIGHT, MAX_TEXT_HEIGHT}, {"spacing", -500, 1000}, {"line", 50, 400},
    {"base_h", 1, 2000}, {"base_overlap", 0, 500}, {"base_margin", -500, 2000}, {"sym_scale", 20, 400},
};

}  // namespace

TextInserts read_inserts(const Params& inserts) {
    if (!inserts.is_object()) refuse("\"inserts\" ne e mapa");
    TextInserts out;
    // Runs over all inserts together, so many small drawings cannot get round the limit.
    std::size_t points = 0;
    for (const auto& [key, rec] : inserts.items()) {
        const std::u32string ch = code_points(key);
        // The size test comes first, so an empty key is refused before ch[0] is read.
        if (ch.size() != 1 || !is_insert(ch[0])) refuse("vmetnat crtez pod pogresen znak");
        if (!rec.is_object()) refuse("vmetnat crtez ne e zapis");
        TextInsert ins;
        if (const auto n = rec.find("name"); n != rec.end()) ins.name = string_of(*n, "name");
        const Params& polys = need(rec, "polys");
        if (!polys.is_array()) refuse("\"polys\" na vmetnat crtez ne e lista");
        for (const Params& line : polys) {
            if (!line.is_array()) refuse("linija na vmetnat crtez ne e lista");
            // Counted before the reserve below, so an oversized line is refused before memory is
            // set aside for it.
            points += line.size();
            if (points > MAX_INSERT_POINTS) refuse("vmetnatite crtezi imaat premnogu tocki");
            Polyline pl;
            pl.reserve(line.size());
            for (const Params& pt : line) {
                if (!pt.is_array() || pt.size() != 2 || !pt[0].is_number() || !pt[1].is_number())
                    refuse("tocka na vmetnat crtez ne e par broevi");
                const Point q{pt[0].get<double>(), pt[1].get<double>()};
                if (!std::isfinite(q.x) || !std::isfinite(q.y) || std::abs(q.x) > 1e7 || std::abs(q.y) > 1e7)
                    refuse("tocka na vmetnat crtez e nadvor od granicite");
                pl.push_back(q);
            }
            ins.polys.push_back(std::move(pl));
        }
        // Drawings are stored to 3 decimals: a height above 0 but below that is no drawing,
        // and scaling it up to letter height would overflow.
        double h = 0.0;
        for (const Polyline& pl : ins.polys)
            for (const Point& q : pl) h = std::max(h, q.y);
        if (h > 0.0 && h < 1e-3) refuse("vmetnat crtez e premal");
        out.emplace(ch[0], std::move(ins));
    }
    return out;
}

Params insert_to_json(const TextInsert& ins) {
    Params polys = Params::array();
    for (const Polyline& p : ins.polys) {
        Params line = Params::array();
        // The inner braces make a two-number array, the [x, y] form read_inserts expects of a
        // point.
        for (const Point& q : p) line.push_back({q.x, q.y});
        polys.push_back(std::move(line));
    }
    return {{"name", ins.name}, {"polys", std::move(polys)}};
}

TextParams read_text_params(const Params& record) {
    if (!record.is_object()) refuse("zapisot ne e mapa");
    TextParams p = DEFAULT_PARAMS;
    const std::string& text = string_of(need(record, "text"), "text");
    // Counts code points, not bytes: a Cyrillic letter takes two bytes but counts once. The family
    // limit below is in bytes.
    if (code_points(text).size() > MAX_TEXT_CHARS)
        refuse("tekstot e podolg od " + std::to_string(MAX_TEXT_CHARS) + " znaci");
    p["text"] = text;
    const std::string& family = string_of(need(record, "family"), "family");
    if (family.size() > 256) refuse("imeto na fontot e predolgo");
    p["family"] = family;
    p["bold"] = flag(need(record, "bold"), "bold");
    p["italic"] = flag(need(record, "italic"), "italic");
    // Only presence is checked here; type and range wait for the RANGES loop.
    for (const char* key : {"height", "spacing", "line"}) p[key] = need(record, key);
    // The bounds keep the value inside int, where the cast is defined; a fraction is cut toward
    // zero, so 1.9 becomes 1.
    p["align"] = static_cast<int>(number(need(record, "align"), "align", -1e9, 1e9));
    if (const auto it = record.find("base"); it != record.end()) p["base"] = flag(*it, "base");
    for (const char* key : {"base_h", "base_overlap", "base_margin", "sym_scale"})
        if (const auto it = record.find(key); it != record.end()) p[key] = *it;
    // Works on the merged record, so supplied values and defaults pass the same check, and
    // integers are stored as doubles.
    for (const Range& r : RANGES) p[r.key] = number(p[r.key], r.key, r.lo, r.hi);
    if (const auto it = record.find("inserts"); it != record.end()) {
        read_inserts(*it);  // checks it whole before it is taken
        // The JSON is stored as it came, not rebuilt from the parsed drawings, so extra fields
        // inside an insert are kept.
        p["inserts"] = *it;
    }
    return p;
}

}  // namespace kv
