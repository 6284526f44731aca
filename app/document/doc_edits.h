// Weld, compose on a base bar and split as document steps: each takes objects and gives the
// objects that replace them, with no window, dialog or message in between. The commands in
// the frame ask, call one of these, then put the result into the document.
#pragma once

#include "geometry.h"
#include "text_tool.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kv {

// ---- weld ----
// The objects united into one, named "Spoeno: " and the sources' names, remembering them as
// its parts; pieces: how many separate pieces the union has. Throws std::exception when the
// outlines cannot be united. Empty polys: nothing to weld.
struct Welded {
    CutObject obj;
    int pieces = 0;
};
Welded weld_objects(const std::vector<const CutObject*>& objs);

// ---- compose ----
// What the compose dialog asks: gap (mm, negative overlaps), bar on, bar height, overlap into
// the objects and extra length on each side (mm).
struct ComposeOptions {
    double gap = 10.0;
    bool base = true;
    double bh = 20.0, bo = 5.0, bm = 10.0;
};
// A composition: the objects in a row from left to right (order: each one's place in the
// input), standing on one line; with the bar, the one object that replaces them all.
struct Composed {
    enum Status { ok, bar_without_width } status = ok;
    std::vector<std::size_t> order;
    std::vector<CutObject> row;
    std::optional<CutObject> united;
    int pieces = 0;
};
// Needs two objects or more; throws std::exception when the bar cannot be united with them.
Composed compose_objects(const std::vector<const CutObject*>& objs, const ComposeOptions& c);
// The y (mm, on the area) an object stands on: a text's baseline, else its box's bottom.
double baseline(const CutObject& o);

// ---- split ----
// A split that would give more objects than this is refused before any work: such a crowd of
// objects could no longer be handled in the list, on the canvas or in the undo steps.
inline constexpr std::size_t MAX_SPLIT_PARTS = 1000;
// A piece of a split: its name (absent: "{name} ({n})"), text parameters, and contours in
// the base frame of the object being split; a part given back from the parts memory keeps
// that object's own memory.
struct SplitPart {
    std::optional<std::string> name;
    std::optional<Params> text;
    Polylines polys;
    std::vector<CutObject> parts;
    Point parts_origin{};
};
// kind: "lines", "words", "letters" or "pieces".
struct SplitResult {
    enum Status { ok, not_text, too_many_letters, one_part, too_many_parts } status = ok;
    std::size_t count = 0;           // parts found (or guessed, for too_many_letters)
    bool bar_dropped = false;        // a text split leaves the base bar behind
    std::vector<CutObject> objects;  // the parts placed where they lay in the object
};
// Throws std::exception when the outlines cannot be made or grouped.
SplitResult split_object(const CutObject& o, const std::string& kind);
// Lines, words or letters of a text object, in its base frame; empty for any other object.
std::vector<SplitPart> split_text(const CutObject& o, const std::string& kind);
// The same through an object's parts memory (texts split, other parts whole).
std::vector<SplitPart> split_memory(const CutObject& o, const std::string& kind);
// How many parts a text split of kind would give, counted on the text alone.
std::size_t text_part_count(const TextParams& p, const std::string& kind);

// "Tekst: " and the text's first 20 characters, white space collapsed, inserts as a box.
std::string text_name(const Params& text_params);

}  // namespace kv
