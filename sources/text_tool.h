// Text to cuttable outlines: letters in an installed font, symbols, inserted drawings, lines
// with spacing and alignment, the base bar, the last line's baseline, and splitting a text into
// lines, words or letters that lie exactly where they lie in the whole text. Needs a Qt GUI app.
#pragma once

#include "geometry.h"

#include <map>
#include <optional>
#include <stdexcept>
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

// ---- records and their reading ----

// A text record that cannot be used (missing key, wrong type, out of range, too large);
// what() is the user-facing message. The entry points above throw it for bad records.
class TextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One drawing inserted into a text: polys moved so their bbox starts at (0, 0), mm, rounded
// to 3 decimals; its width and height are the largest x and y of its points.
struct TextInsert {
    std::string name;  // base name of the file it came from
    Polylines polys;
};
using TextInserts = std::map<char32_t, TextInsert>;

// The first insert character handed out (U+E000).
inline constexpr char32_t INSERT_FIRST = 0xE000;
// The family the symbols are drawn in (Qt's font matching finds the glyphs it lacks).
inline constexpr const char* SYMBOL_FONT = "Arial";
// Bounds of a record, as the text dialog keeps them (height in mm).
inline constexpr double MIN_TEXT_HEIGHT = 1.0;
inline constexpr double MAX_TEXT_HEIGHT = 5000.0;
// Longest text accepted (code points): far beyond any sign, short enough to lay out quickly.
inline constexpr std::size_t MAX_TEXT_CHARS = 5000;
// All inserted drawings of one record together may hold at most this many points.
inline constexpr std::size_t MAX_INSERT_POINTS = 1'000'000;

// The record checked and completed: the required keys present and of their type, numbers
// finite and inside the dialog's ranges, optional keys filled with their defaults, the text
// and the inserts within their bounds. Throws TextError.
TextParams read_text_params(const Params& record);
// The inserts of a record (already read or not). Throws TextError.
TextInserts read_inserts(const Params& inserts);
Params insert_to_json(const TextInsert& ins);
// A code point as UTF-8, and a UTF-8 text as code points.
std::string utf8(char32_t ch);
std::u32string code_points(const std::string& text);
std::string utf8(const std::u32string& text);

// Full-width forms from the symbol menu and the plain characters they are drawn as.
extern const std::map<char32_t, char32_t> MENU_ASCII;
// Characters that count as symbols though their Unicode category is not "So".
extern const std::vector<char32_t> MENU_EXTRA;

// ---- inner operations (exposed for the tests) ----

// One run of a line: kind 0 letters, 1 symbols, 2 one insert character.
struct TextRun {
    int kind = 0;
    std::u32string text;
    friend bool operator==(const TextRun&, const TextRun&) = default;
};
std::vector<TextRun> _runs(const std::u32string& line);
bool _is_symbol(char32_t ch);
std::u32string _sym_text(const std::u32string& t);
// Moves a letter in x onto the piece box (min x, min y, max x, max y) it matches, if any.
Polylines _snap(const Polylines& polys, const std::vector<Box>& targets);

}  // namespace kv
