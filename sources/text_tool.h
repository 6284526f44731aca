// Text to cuttable outlines: letters in an installed font, symbols, inserted drawings, lines
// with spacing and alignment, the base bar, the last line's baseline, and splitting a text into
// lines, words or letters that lie exactly where they lie in the whole text. Needs a Qt GUI app.
#pragma once

#include "geometry.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kv {

// The text tool's parameter record (string keys, written unchanged to JSON).
using TextParams = Params;

// (line index, first character, one past the last character), characters as code points.
struct TextSelect {
    int line = 0;
    int from = 0;
    int to = 0;
};

extern const TextParams DEFAULT_PARAMS;

// The outlines in mm, Y up; with select only those characters, where they stand in the whole
// text, and never the bar.
Polylines make_text_polys(const TextParams& p, std::optional<TextSelect> select = std::nullopt);
// y of the baseline of the last non-blank line, in make_text_polys's coordinates.
double text_baseline(const TextParams& p);
// kind "lines", "words" or "letters": (part's parameters, part's outlines) in text order.
std::vector<std::pair<TextParams, Polylines>> split_parts(const TextParams& p, const std::string& kind);
// polys with the base bar united in.
Polylines add_base(const Polylines& polys, double baseline, const TextParams& p);
// A private-use character that stands for an inserted drawing.
bool is_insert(char32_t ch);

}  // namespace kv
