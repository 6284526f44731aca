// The document without a window: its signals as objects come and go, the selection across
// removals, the undo depth, paste offsets, the clipboard payload and the unsaved state; and
// weld, compose and split as document steps.
#include "doc_edits.h"
#include "document.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace kv::test {
namespace {

// The ring is closed by repeating its first corner, so it holds five points; (x, y) is the corner
// with the smallest coordinates.
Polyline square(double x, double y, double s) { return {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}, {x, y}}; }

// The outline is drawn at its own origin and placed through x and y alone, so the position checks
// below read those fields directly.
CutObject rect(const char* name, double x, double y, double s = 10) {
    CutObject o(name, {square(0, 0, s)});
    o.x = x;
    o.y = y;
    return o;
}

std::vector<std::string> names(const Document& d) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < d.size(); ++i) out.push_back(d.at(i).name);
    return out;
}

TEST(DocumentModel, RemovalsAnnounceEachRowAndKeepTheRestSelected) {
    // The spy stores signal arguments as variants; registering the type under this name lets
    // value<std::size_t>() read the row back.
    qRegisterMetaType<std::size_t>("std::size_t");
    Document d;
    QSignalSpy added(&d, &Document::added), removing(&d, &Document::removing), sel(&d, &Document::selection_changed);
    for (const char* n : {"a", "b", "c", "d"}) d.append(rect(n, 0, 0));
    EXPECT_EQ(added.count(), 4);
    const CutObject* c = &d.at(2);
    // Unsorted input with a repeat: rows 3, 1, 2, 3 are kept as 1, 2, 3.
    d.select({3, 1, 2, 3});
    EXPECT_EQ(d.selection(), (std::vector<std::size_t>{1, 2, 3}));
    // Row 1 is named twice but must go only once: removing it a second time would take "c", which
    // has just moved up into that row.
    d.remove({1, 1});
    ASSERT_EQ(removing.count(), 1);
    EXPECT_EQ(removing[0][0].value<std::size_t>(), 1u);
    EXPECT_EQ(names(d), (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_EQ(d.selection(), (std::vector<std::size_t>{1, 2})) << "the rows after it move up";
    EXPECT_EQ(&d.at(1), c) << "objects keep their address";
    EXPECT_EQ(d.row_of(c), 1u);
    const int before = sel.count();
    d.select({2, 1}, true);
    EXPECT_EQ(sel.count(), before) << "a view's own change is not sent back to it";
}

TEST(DocumentModel, UndoKeepsTheNewestStepsAndPutsThemBack) {
    Document d;
    QSignalSpy reset(&d, &Document::reset);
    // Each step is taken before its append, so step i holds i objects. With two pushes beyond the
    // limit, the steps of 0 and 1 objects fall out and the oldest one left holds 2.
    for (std::size_t i = 0; i < Document::UNDO_DEPTH + 2; ++i) {
        d.push_undo();
        d.append(rect("r", static_cast<double>(i), 0));
    }
    ASSERT_EQ(d.undo_steps().size(), Document::UNDO_DEPTH);
    EXPECT_EQ(d.undo_steps().front().size(), 2u) << "the two oldest steps went";
    d.select({0});
    ASSERT_TRUE(d.undo());
    // The newest step was taken just before the last append, so one object fewer than the
    // UNDO_DEPTH + 2 comes back.
    EXPECT_EQ(d.size(), Document::UNDO_DEPTH + 1);
    EXPECT_TRUE(d.selection().empty());
    EXPECT_EQ(reset.count(), 1);
    // undo() returns false once no step is left. The document then stands at the oldest kept step,
    // with 2 objects, not at the empty start.
    while (d.undo()) {
    }
    EXPECT_EQ(d.size(), 2u);
}

TEST(DocumentModel, PastesStepTenMillimetresFromTheCopyAndSelectThemselves) {
    Document d;
    d.append(rect("a", 100, 50));
    d.append(rect("b", 200, 50));
    EXPECT_TRUE(d.copy_payload().empty()) << "nothing selected, nothing copied";
    d.select_all();
    const std::string payload = d.copy_payload();
    // The offset grows with each paste of the same payload: "a" at 100 lands at 110, then at 120.
    // Rows 4 and 5 are the second pair.
    for (int k = 1; k <= 2; ++k) d.paste_objects(Document::parse_payload(payload), d.next_paste_offset());
    ASSERT_EQ(d.size(), 6u);
    EXPECT_DOUBLE_EQ(d.at(4).x, 120);
    EXPECT_EQ(d.selection(), (std::vector<std::size_t>{4, 5}));
    // One step for each paste, however many objects it brings; the plain appends above took none.
    EXPECT_EQ(d.undo_steps().size(), 2u);
    // Copying again restarts the offset count. The selection is still rows 4 and 5, so the
    // duplicate of row 4 goes from 120 to 130.
    d.copy_payload();
    EXPECT_EQ(d.paste_count(), 0);
    EXPECT_TRUE(d.duplicate_selected());
    EXPECT_DOUBLE_EQ(d.at(6).x, 130);
    EXPECT_EQ(d.paste_count(), 0) << "a duplicate leaves the paste offset alone";
    EXPECT_THROW(Document::parse_payload("[{\"name\": \"x\"}]"), std::exception);
}

TEST(DocumentModel, UnsavedFollowsObjectsAndCutButNotTheSelection) {
    Document d;
    CutSettings cut;
    cut.kerf = 0.3;
    EXPECT_TRUE(d.is_dirty(cut)) << "never saved";
    d.append(rect("a", 1, 2));
    // The saved state covers the cut settings as well as the objects, which is why every later
    // check passes a CutSettings.
    d.mark_saved(cut);
    EXPECT_FALSE(d.is_dirty(cut));
    d.select_all();
    EXPECT_FALSE(d.is_dirty(cut));
    CutSettings other = cut;
    other.kerf = 0.4;
    EXPECT_TRUE(d.is_dirty(other));
    // A plain write to a field emits no signal, so the change has to be found by comparing
    // contents.
    d.at(0).x = 5;
    EXPECT_TRUE(d.is_dirty(cut));
}

TEST(DocumentEdits, WeldUnitesOverlapsAndRemembersTheSources) {
    // a covers 0 to 10 and b 5 to 15 on both axes, so their union is 15 wide; far starts at 50 and
    // touches neither.
    const CutObject a = rect("Tekst: A", 0, 0), b = rect("b", 5, 5), far = rect("c", 50, 0);
    const Welded one = weld_objects({&a, &b});
    // The "Tekst: " prefix of a text object is dropped when the names are joined.
    EXPECT_EQ(one.obj.name, "Spoeno: A + b");
    EXPECT_EQ(one.pieces, 1);
    EXPECT_EQ(one.obj.parts.size(), 2u);
    EXPECT_DOUBLE_EQ(one.obj.x, 0);
    EXPECT_NEAR(one.obj.size()[0], 15, 1e-9);
    // Objects that do not touch are still welded into one object; only the piece count tells that
    // it falls apart.
    EXPECT_EQ(weld_objects({&a, &far}).pieces, 2);
}

TEST(DocumentEdits, ComposeLinesUpLeftToRightAndWithTheBarMakesOne) {
    const CutObject a = rect("a", 40, 7), b = rect("b", 0, 3, 20);
    const Composed row = compose_objects({&a, &b}, {5.0, false});
    // The order holds indices into the input: b lies further left, so index 1 comes first.
    ASSERT_EQ(row.order, (std::vector<std::size_t>{1, 0}));
    EXPECT_FALSE(row.united);
    EXPECT_DOUBLE_EQ(row.row[0].x, 0) << "the row starts at the selection's corner";
    // b is 20 wide and the gap is 5, so a starts at 0 + 20 + 5 = 25.
    EXPECT_DOUBLE_EQ(row.row[1].x, 25);
    EXPECT_DOUBLE_EQ(row.row[1].y, row.row[0].y) << "both stand on one line";
    EXPECT_DOUBLE_EQ(row.row[0].y, 3);
    const Composed bar = compose_objects({&a, &b}, {});
    ASSERT_TRUE(bar.united);
    EXPECT_EQ(bar.united->name, "b + a");
    EXPECT_EQ(bar.pieces, 1);
    EXPECT_EQ(bar.united->parts.size(), 2u);
    ComposeOptions thin;
    thin.gap = -30;
    thin.bm = -20;
    EXPECT_EQ(compose_objects({&a, &b}, thin).status, Composed::bar_without_width);
}

TEST(DocumentEdits, SplitGivesPiecesBackWhereTheyLay) {
    CutObject two("two", {square(0, 0, 10), square(20, 0, 10)});
    two.x = 100;
    two.y = 50;
    const SplitResult r = split_object(two, "pieces");
    ASSERT_EQ(r.status, SplitResult::ok);
    ASSERT_EQ(r.objects.size(), 2u);
    EXPECT_EQ(r.objects[0].name, "two (1)");
    // The second square lies 20 to the right inside an object placed at 100, so its own position
    // becomes 120.
    EXPECT_DOUBLE_EQ(r.objects[1].x, 120);
    EXPECT_DOUBLE_EQ(r.objects[1].y, 50);
    EXPECT_EQ(split_object(rect("one", 0, 0), "pieces").status, SplitResult::one_part);
    EXPECT_EQ(split_object(two, "words").status, SplitResult::not_text);
}

TEST(TextName, Rules) {
    struct Case {
        const char* name;
        const char* text;
        const char* expected;
    };
    // Names are cut after twenty characters, once whitespace is collapsed: "Dobredojdovte na nas"
    // is 13 + 1 + 2 + 1 + 3 = 20. The Cyrillic row has 21 letters in 42 UTF-8 bytes, so counting
    // bytes would cut it too early.
    const Case cases[] = {
        {"short", "Zdravo", "Tekst: Zdravo"},
        {"lines and double spaces collapse", "Dobredojdovte  na\nnasiot   pat", "Tekst: Dobredojdovte na nas..."},
        {"exactly twenty", "12345678901234567890", "Tekst: 12345678901234567890"},
        {"trimmed", "  \t a b \n", "Tekst: a b"},
        {"inserts show a box", "I \xee\x80\x80 you", "Tekst: I ▣ you"},
        {"Cyrillic counts characters", "ТЕКСТТЕКСТТЕКСТТЕКСТЖ", "Tekst: ТЕКСТТЕКСТТЕКСТТЕКСТ..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_name(Params{{"text", c.text}}), c.expected) << c.name;
}

}  // namespace
}  // namespace kv::test
