// Laying out a text in font pixels: fonts and scale, runs and advances, lines, alignment, and
// the winding-rule outline of the laid-out letters in millimetres.
#include "text_layout.h"

#include <QChar>

#include <algorithm>
#include <cmath>

namespace kv {

QString to_qstring(const std::u32string& s) { return QString::fromStdString(utf8(s)); }

// There is always at least one line: an empty text gives one empty line, and "a\n" gives "a" and
// an empty one.
std::vector<std::u32string> split_lines(const std::u32string& text) {
    std::vector<std::u32string> lines(1);
    for (char32_t c : text) {
        if (c == U'\n')
            lines.emplace_back();
        else
            lines.back().push_back(c);
    }
    return lines;
}

// An empty line counts as blank, since all_of holds on an empty range.
static bool blank(const std::u32string& line) {
    return std::all_of(line.begin(), line.end(), [](char32_t c) { return QChar::isSpace(static_cast<uint>(c)); });
}

std::size_t last_ink_line(const std::vector<std::u32string>& lines) {
    for (std::size_t i = lines.size(); i-- > 0;)
        if (!blank(lines[i])) return i;
    return 0;
}

QFont letter_font(const TextParams& p) {
    QFont f(QString::fromStdString(p["family"].get<std::string>()));
    f.setPixelSize(TEXT_PX);
    f.setBold(p["bold"].get<bool>());
    f.setItalic(p["italic"].get<bool>());
    return f;
}

// Falls back to 0.7 of the ascent when the font reports a cap height of 1 px or less, because
// callers divide by the result.
double cap_of(const QFontMetricsF& fm) {
    const double cap = fm.capHeight();
    return cap > 1.0 ? cap : 0.7 * fm.ascent();
}

// The letter font with the spacing applied: each advance grows by `spacing` mm.
QFont spaced(const TextParams& p) {
    QFont f = letter_font(p);
    // k is mm per font px, so dividing by it turns the spacing into px: with height 10 and a cap
    // of 100 px, k is 0.1 and 2 mm becomes 20 px.
    const double k = p["height"].get<double>() / cap_of(QFontMetricsF(f));
    f.setLetterSpacing(QFont::AbsoluteSpacing, p["spacing"].get<double>() / k);
    return f;
}

namespace {

// The letter spacing is copied in px and not scaled, so gaps after symbols match those after
// letters. A sym_scale of 50 gives 100 px glyphs.
QFont symbol_font(const QFont& letters, double sym_scale) {
    QFont f(QString::fromLatin1(SYMBOL_FONT));
    f.setBold(letters.bold());
    f.setItalic(letters.italic());
    f.setLetterSpacing(QFont::AbsoluteSpacing, letters.letterSpacing());
    // lrint rounds halves to even in the default rounding mode.
    f.setPixelSize(std::max(1, static_cast<int>(std::lrint(TEXT_PX * sym_scale / 100.0))));
    return f;
}

}  // namespace

// Members initialise in their declared order: font must stay ahead of fm and sym_font, which are
// built from it.
_Fonts::_Fonts(const TextParams& p)
    : font(spaced(p)),
      fm(font),
      sym_font(symbol_font(font, p["sym_scale"].get<double>())),
      sfm(sym_font),
      inserts(read_inserts(p["inserts"])) {
    // Measured on the font without spacing, as in spaced(), so both arrive at the same mm per px.
    cap = cap_of(QFontMetricsF(letter_font(p)));
    ins_h = cap * p["sym_scale"].get<double>() / 100.0;
    bear = 0.06 * cap;
    letter_spacing = font.letterSpacing();
}

// The result points at this object's fonts and metrics, so it must not outlive it.
_Fonts::Run _Fonts::_run(bool sym, const std::u32string& t) const {
    if (sym) return {&sym_font, &sfm, to_qstring(_sym_text(t))};
    return {&font, &fm, to_qstring(t)};
}

// Scales the drawing to ins_h, measuring from its origin: 30 wide and 20 high at ins_h 70 gives
// 105 px. Unknown, empty or flat drawings give 0.
double _Fonts::ins_width(char32_t ch) const {
    const auto it = inserts.find(ch);
    if (it == inserts.end() || it->second.polys.empty()) return 0.0;
    double w = 0.0, h = 0.0;
    for (const Polyline& pl : it->second.polys)
        for (const Point& q : pl) {
            w = std::max(w, q.x);
            h = std::max(h, q.y);
        }
    if (h <= 0.0) return 0.0;
    return w * ins_h / h;
}

double _Fonts::_adv(const TextRun& run) const {
    // Qt adds the letter spacing to text advances itself; an insert needs it added by hand.
    if (run.kind == 2) return ins_width(run.text[0]) + 2 * bear + letter_spacing;
    const Run r = _run(run.kind == 1, run.text);
    return r.fm->horizontalAdvance(r.text);
}

double _Fonts::advance(const std::u32string& text) const {
    double x = 0.0;
    for (const TextRun& run : _runs(text)) x += _adv(run);
    return x;
}

_Fonts::Drawn _Fonts::path(double x, double y, const std::u32string& text) const {
    Drawn d;
    QRectF boxes;
    for (const TextRun& run : _runs(text)) {
        if (run.kind == 2) {
            const double w = ins_width(run.text[0]);
            if (w > 0.0) {
                d.places.push_back({run.text[0], x + bear, y});
                // Y points down here, so the box rises from the baseline to y - ins_h.
                boxes = boxes.united(QRectF(x + bear, y - ins_h, w, ins_h));
            }
        } else {
            const Run r = _run(run.kind == 1, run.text);
            d.path.addText(QPointF(x, y), *r.font, r.text);
        }
        // The pen moves on even when an insert had no width and was not placed, so its bearings
        // and spacing remain.
        x += _adv(run);
    }
    // A line without ink keeps a null rectangle, which _Layout leaves out of full_w.
    d.rect = d.path.isEmpty() ? boxes : d.path.boundingRect().united(boxes);
    return d;
}

_Fonts::Drawn _Fonts::part(double y, const std::u32string& line, std::size_t from, std::size_t to) const {
    Drawn d;
    QRectF boxes;
    double x = 0.0;
    std::size_t at = 0;  // code point where the run starts
    for (const TextRun& run : _runs(line)) {
        const std::size_t n = run.text.size();
        // Clips the range to this run, relative to its start: a run of 3 at 4 with from 5 and to 9
        // gives a = 1, b = 3.
        const std::size_t a = std::clamp(from, at, at + n) - at, b = std::clamp(to, at, at + n) - at;
        if (a < b && run.kind == 2) {
            const double w = ins_width(run.text[0]);
            if (w > 0.0) {
                d.places.push_back({run.text[0], x + bear, y});
                boxes = boxes.united(QRectF(x + bear, y - ins_h, w, ins_h));
            }
        } else if (a < b) {
            const bool sym = run.kind == 1;
            // Qt measures in UTF-16 units, not code points, so the prefix is converted before its
            // length is taken as head.
            const Run whole = _run(sym, run.text);
            // The width of the first a characters within the whole run, kerning included.
            const int head = a ? static_cast<int>(_run(sym, run.text.substr(0, a)).text.size()) : 0;
            const double off = head ? whole.fm->horizontalAdvance(whole.text, head) : 0.0;
            d.path.addText(QPointF(x + off, y), *whole.font, _run(sym, run.text.substr(a, b - a)).text);
        }
        // Runs outside the range still move the pen, which keeps the selected ones in place.
        x += _adv(run);
        at += n;
    }
    d.rect = d.path.isEmpty() ? boxes : d.path.boundingRect().united(boxes);
    return d;
}

_Layout::_Layout(const TextParams& p) : fonts(p) {
    k = p["height"].get<double>() / fonts.cap;
    L = fonts.fm.lineSpacing() * p["line"].get<double>() / 100.0;
    align = p["align"].get<int>();
    lines = split_lines(code_points(p["text"].get<std::string>()));
    drawn.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        drawn.push_back(fonts.path(0.0, static_cast<double>(i) * L, lines[i]));
        if (!drawn.back().rect.isEmpty()) full_w = std::max(full_w, drawn.back().rect.width());
    }
}

double _Layout::dx(std::size_t i) const {
    const QRectF& r = drawn[i].rect;
    // With full_w 100 and ink 60 wide starting at 5, centring shifts by 15, so the ink spans 20 to
    // 80; right alignment shifts by 35.
    if (align == 1) return (full_w - r.width()) / 2 - r.left();
    if (align == 2) return full_w - r.width() - r.left();
    return -r.left();
}

}  // namespace kv
