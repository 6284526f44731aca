// Inside the text tool: the fonts of one layout, the lines laid out in font pixels (Qt's Y
// down, design size 200 px), and the way from painter paths to millimetre outlines.
#pragma once

#include "text_tool.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QRectF>

#include <optional>
#include <string>
#include <vector>

namespace kv {

// Design pixel size of the letter font.
inline constexpr int TEXT_PX = 200;

// Where an inserted drawing goes: its character, the pen position after the bearing and the
// baseline, in font pixels.
struct InsertPlace {
    char32_t ch;
    double x, y;
};

// What one layout needs: letter and symbol fonts with their metrics and the inserts.
struct _Fonts {
    QFont font;
    QFontMetricsF fm;
    QFont sym_font;
    QFontMetricsF sfm;
    TextInserts inserts;
    double cap = 0.0;    // cap height, font px
    double ins_h = 0.0;  // height of every inserted drawing, font px
    double bear = 0.0;   // free space each side of an inserted drawing, font px
    double letter_spacing = 0.0;  // px added to every advance

    explicit _Fonts(const TextParams& p);

    struct Run {
        const QFont* font;
        const QFontMetricsF* fm;
        QString text;
    };
    Run _run(bool sym, const std::u32string& t) const;
    double ins_width(char32_t ch) const;
    double _adv(const TextRun& run) const;
    double advance(const std::u32string& text) const;
    struct Drawn {
        QPainterPath path;
        std::vector<InsertPlace> places;
        QRectF rect;  // ink of letters and symbols united with the insert boxes
    };
    Drawn path(double x, double y, const std::u32string& text) const;
    // Characters from .. to - 1 of line (code points) as path(0, y, line) draws them: each run
    // is shaped whole, so a part starts at the pen position that the kerning of the whole line
    // gives its first character (the advance of a prefix alone leaves out the pair across the
    // split), and inserts keep their places.
    Drawn part(double y, const std::u32string& line, std::size_t from, std::size_t to) const;
};

// A whole text laid out once; parts of it are rendered from here without laying it out again.
struct _Layout {
    _Fonts fonts;
    double k = 0.0;  // mm per font px
    double L = 0.0;  // line pitch, font px
    int align = 0;
    std::vector<std::u32string> lines;
    std::vector<_Fonts::Drawn> drawn;  // per line, pen at 0 on baseline i * L
    double full_w = 0.0;

    explicit _Layout(const TextParams& p);
    // The shift of line i (font px) that puts its ink where the alignment wants it.
    double dx(std::size_t i) const;
    // The outlines (mm, Y up) of the whole text or the selected characters, without the bar.
    // literal: merge by QPainterPath::simplified on the whole path (the reference route).
    Polylines render(std::optional<TextSelect> select, bool literal = false) const;
};

// The letter font of a record without and with its letter spacing, and its cap height (px).
QFont letter_font(const TextParams& p);
QFont spaced(const TextParams& p);
double cap_of(const QFontMetricsF& fm);

QString to_qstring(const std::u32string& s);
// Index of the last line holding anything but white space (0 when none).
std::size_t last_ink_line(const std::vector<std::u32string>& lines);
std::vector<std::u32string> split_lines(const std::u32string& text);
// The region the winding rule fills, as rings in mm (Y up, y = -px * k): overlapping glyphs and
// contours merge into one outline.
Polylines winding_outline(const QPainterPath& path, double k);
// The same region the slow, literal way (QPainterPath::simplified); kept to check the fast one.
Polylines _winding_outline_simplified(const QPainterPath& path, double k);

// make_text_polys through the literal route, to check that the fast one gives the same regions.
Polylines _make_text_polys_literal(const TextParams& p);

}  // namespace kv
