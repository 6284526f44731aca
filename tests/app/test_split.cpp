// Split: into pieces of the geometry or back into the remembered parts, into lines, words and
// letters of a text, each new object exactly where it lay; refusals leave no undo step.
#include "compose_fixture.h"

#include <QAction>
#include <QMenu>

namespace kv::test {
namespace {

using Split = ComposeTest;

// Compares two contour lists point by point.
void expect_same(const Polylines& got, const Polylines& want, double tol) {
    // A failed ASSERT leaves only this helper, and the calling test goes on. The size checks come
    // first because the loops index both lists together.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].size(), want[i].size()) << "contour " << i;
        for (std::size_t k = 0; k < got[i].size(); ++k) {
            EXPECT_NEAR(got[i][k].x, want[i][k].x, tol) << "contour " << i << " point " << k;
            EXPECT_NEAR(got[i][k].y, want[i][k].y, tol) << "contour " << i << " point " << k;
        }
    }
}

// Compares extents only. It suits welded shapes, whose contours may start at another point or run
// in another order than the sources, so a point by point comparison would be too strict.
void expect_box(const Box& got, const Box& want, double tol) {
    EXPECT_NEAR(got.minx, want.minx, tol);
    EXPECT_NEAR(got.miny, want.miny, tol);
    EXPECT_NEAR(got.maxx, want.maxx, tol);
    EXPECT_NEAR(got.maxy, want.maxy, tol);
}

TEST_F(Split, TwoPieceWeldGivesTheRectanglesBackNumbered) {
    ObjItem* a = rect("a", 0, 0, 100, 50);
    ObjItem* b = rect("b", 200, 0, 60, 40);
    // World outlines are copied before the weld, because the weld replaces both items and the
    // pointers should not be used after it.
    const Polylines aw = a->obj.world(), bw = b->obj.world();
    select({a, b});
    w->weld_selected();
    // Counted after the weld, so the "+ 1" below stands for the split alone.
    const std::size_t undo = w->doc().undo_steps().size();
    w->split_selected("pieces");
    settle();
    // The rectangles span x 0 to 100 and 200 to 260 and do not touch, so the welded outline has
    // two separate pieces. Geometry then wins over the remembered parts: the results are numbered
    // pieces of the weld, not "a" and "b", and they carry no memory of their own.
    ASSERT_EQ(names(), (std::vector<std::string>{"Spoeno: a + b (1)", "Spoeno: a + b (2)"}));
    EXPECT_EQ(selected_count(), 2);
    EXPECT_EQ(w->doc().undo_steps().size(), undo + 1);
    expect_box(bbox(w->items[0]->obj.world()), bbox(aw), 1e-9);
    expect_box(bbox(w->items[1]->obj.world()), bbox(bw), 1e-9);
    EXPECT_TRUE(w->items[0]->obj.parts.empty());
    EXPECT_TRUE(console().contains("Spoeno: a + b e podelen na 2 delovi."));
    EXPECT_EQ(w->objects_panel()->obj_list->count(), 2);
    EXPECT_EQ(w->objects_panel()->obj_list->item(1)->text(), "Spoeno: a + b (2)");
}

// One piece after the weld: the memory gives the sources back, names and all, where they lay.
TEST_F(Split, OnePieceWeldGivesTheRememberedObjectsBack) {
    ObjItem* a = rect("a", 0, 0, 100, 50);
    ObjItem* b = rect("b", 50, 25, 100, 50);
    // The turned source checks that the memory keeps each part's own transform: b must come back
    // rotated, with the same extents as before the weld.
    b->obj.rot = 90;
    b->rebuild();
    const Polylines aw = a->obj.world(), bw = b->obj.world();
    select({a, b});
    w->weld_selected();
    // No select() is needed, since the weld leaves its result selected.
    w->split_selected("pieces");
    ASSERT_EQ(names(), (std::vector<std::string>{"a", "b"}));
    expect_box(bbox(w->items[0]->obj.world()), bbox(aw), 1e-9);
    expect_box(bbox(w->items[1]->obj.world()), bbox(bw), 1e-9);
    EXPECT_EQ(selected_count(), 2);
}

// The split object's own transform carries over: each piece lies exactly where it lay.
TEST_F(Split, PiecesOfATransformedObjectStayInPlace) {
    // A closed contour repeats its first point at the end. This one lies inside the 40 x 40 ring
    // and so belongs to the same piece. Together with the bar and the open stroke, four contours
    // make three pieces.
    const Polyline frame_hole{{10, 10}, {30, 10}, {30, 30}, {10, 30}, {10, 10}};
    ObjItem* o = object("o", {rect_ring(40, 40), frame_hole, translated({rect_ring(20, 60)}, 60, 0)[0],
                              {{0, 70}, {80, 75}}},
                        5, 5);
    // Rotation, a mirrored x and unequal scales together show up any piece whose own centre or
    // origin is not compensated. With an untransformed object such a shift could go unnoticed.
    o->obj.rot = 37;
    o->obj.sx = -1.25;
    o->obj.sy = 0.8;
    o->rebuild();
    const Polylines before = o->obj.world();
    select({o});
    w->split_selected("pieces");
    ASSERT_EQ(names(), (std::vector<std::string>{"o (1)", "o (2)", "o (3)"}));
    // The frame with its hole, the bar, the open stroke: the same points as before.
    expect_same(w->items[0]->obj.world(), {before[0], before[1]}, 1e-9);
    expect_same(w->items[1]->obj.world(), {before[2]}, 1e-9);
    expect_same(w->items[2]->obj.world(), {before[3]}, 1e-9);
    // The piece keeps the rotation and scale as fields, so it can still be edited like the
    // original. They are not worked into its points.
    EXPECT_EQ(w->items[1]->obj.rot, 37);
    EXPECT_EQ(w->items[1]->obj.sx, -1.25);
}

TEST_F(Split, NothingToSplitIsRefusedWithNoUndoStep) {
    struct Case {
        const char* name;
        const char* kind;
        const char* message;
    };
    const Case cases[] = {
        {"one piece", "pieces", "Objektot ima samo eden del, nema sto da se podeli."},
        {"letters of a drawing", "letters",
         "Ovoj objekt ne e tekst, pa nema redovi / zborovi / bukvi.\nProbaj 'Podeli -> Na delovi (posebni "
         "parcinja)'."},
    };
    ObjItem* r = rect("r", 0, 0, 50, 50);
    // The same rectangle serves both cases, because a refusal must leave it as it was. The answer
    // object is made anew in each pass, so its texts hold only that pass's message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        select({r});
        const std::size_t undo = w->doc().undo_steps().size();
        ModalAnswer answer;
        w->split_selected(c.kind);
        settle();
        EXPECT_EQ(answer.texts, QStringList{c.message});
        EXPECT_EQ(names(), std::vector<std::string>{"r"});
        EXPECT_EQ(w->doc().undo_steps().size(), undo);
    }
}

TEST_F(Split, OneUndoBringsBackTheObjectWithItsMemory) {
    ObjItem* a = rect("a", 0, 0, 100, 50);
    ObjItem* b = rect("b", 200, 0, 60, 40);
    select({a, b});
    w->weld_selected();
    w->split_selected("pieces");
    ASSERT_EQ(w->items.size(), 2u);
    // A single undo must reverse only the split. The weld stays in place and has its two
    // remembered parts again, so it could be split once more.
    w->undo();
    ASSERT_EQ(names(), std::vector<std::string>{"Spoeno: a + b"});
    EXPECT_EQ(w->items[0]->obj.parts.size(), 2u);
    EXPECT_EQ(w->objects_panel()->obj_list->count(), 1);
}

// Weld of a weld: splitting gives the inner weld back with its memory, which splits again.
TEST_F(Split, NestedMemorySplitsLevelByLevel) {
    ObjItem* a = rect("a", 0, 0, 40, 20);
    ObjItem* b = rect("b", 30, 0, 40, 20);
    // The union of the two boxes is the extent the inner weld must have when it comes back. It is
    // taken before the sources are replaced.
    const Box ab = box_union(bbox(a->obj.world()), bbox(b->obj.world()));
    select({a, b});
    w->weld_selected();
    // In x the rectangles run 0 to 40, 30 to 70 and 60 to 100, each overlapping the next. Both
    // welds therefore give one piece, and the split has to use the memory, one level at a time.
    ObjItem* c = rect("c", 60, 10, 40, 20);
    select({w->items[0], c});
    w->weld_selected();
    w->split_selected("pieces");
    ASSERT_EQ(names(), (std::vector<std::string>{"Spoeno: a + b", "c"}));
    expect_box(bbox(w->items[0]->obj.world()), ab, 1e-9);
    select({w->items[0]});
    w->split_selected("pieces");
    // The split item is removed and its parts go to the end of the list, so c, which was second,
    // now comes first.
    EXPECT_EQ(names(), (std::vector<std::string>{"c", "a", "b"}));
}

TEST_F(Split, MenuOffersTextKindsForTextsOnly) {
    ObjItem* r = rect("r", 0, 0, 50, 50);
    // Built by hand from a plain ring and a text record, so the test needs no text outlines. The
    // record, not the shape, is what makes the object count as a text.
    CutObject t("Tekst: ab", {rect_ring(10, 10)});
    t.text = text_params("ab");
    w->_add_object(t);
    ObjItem* ti = w->items.back();
    const QList<QAction*> entries = w->objects_panel()->m_split->actions();
    ASSERT_EQ(entries.size(), 4);
    struct Case {
        const char* name;
        ObjItem* item;
        bool text_kinds;
    };
    for (const Case& c : {Case{"nothing selected", nullptr, false}, Case{"a drawing", r, false},
                          Case{"a text", ti, true}}) {
        SCOPED_TRACE(c.name);
        w->canvas->scene()->clearSelection();
        if (c.item) c.item->setSelected(true);
        // The entries are enabled or disabled when the menu is about to open. Emitting the signal
        // runs that step without showing a popup that would wait for input.
        emit w->objects_panel()->m_split->aboutToShow();
        // The first three entries are the text kinds and follow the selection. The last, for
        // pieces, stays enabled even with nothing selected and leaves any refusal to the command
        // itself.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(entries[i]->isEnabled(), c.text_kinds) << i;
        EXPECT_TRUE(entries[3]->isEnabled());
    }
    // The pieces entry reaches the command.
    select({r});
    ModalAnswer answer;
    entries[3]->trigger();
    settle();
    EXPECT_EQ(answer.texts, QStringList{"Objektot ima samo eden del, nema sto da se podeli."});
}

// A letter split of a long text is refused on the count alone, before any outline is made.
TEST_F(Split, TooManyPartsAreRefusedAtOnce) {
    std::string s;
    // Every seventh character is a space. Of 5000 characters 714 are spaces, which leaves 4286
    // letters, the number in the message, against a limit of 1000.
    for (int i = 0; i < 5000; ++i) s += (i % 7 == 6) ? ' ' : 'a';
    CutObject t("Tekst: aaa", {rect_ring(10, 10)});
    t.text = text_params(s);
    w->_add_object(t);
    const std::size_t undo = w->doc().undo_steps().size();
    ModalAnswer answer;
    w->split_selected("letters");
    settle();
    ASSERT_EQ(answer.texts.size(), 1);
    EXPECT_TRUE(answer.texts[0].startsWith("Delenjeto bi dalo 4286 objekti, a najmnogu se 1000.")) << answer.texts[0].toStdString();
    EXPECT_EQ(w->items.size(), 1u);
    EXPECT_EQ(w->doc().undo_steps().size(), undo);
}

// A text record that cannot be read is reported, and nothing changes.
TEST_F(Split, UnreadableTextIsReportedWithNoChange) {
    CutObject t("Tekst: ?", {rect_ring(10, 10)});
    // The record has the right key but a number where a string is expected. Reading it must end in
    // a message to the user, not in an exception that leaves the command.
    t.text = TextParams{{"text", 42}};
    w->_add_object(t);
    const std::size_t undo = w->doc().undo_steps().size();
    ModalAnswer answer;
    w->split_selected("letters");
    settle();
    ASSERT_EQ(answer.texts.size(), 1);
    EXPECT_TRUE(answer.texts[0].startsWith("Objektot ne moze da se podeli:")) << answer.texts[0].toStdString();
    EXPECT_EQ(w->items.size(), 1u);
    EXPECT_EQ(w->doc().undo_steps().size(), undo);
}

// ---- texts (need the text outlines) ----

TEST_F(Split, BarredTextIntoLettersDropsTheBarAndWarns) {
    KV_NEED_TEXT();
    ObjItem* t = text("AB C", 30, 40, true);
    // At half scale, the distance of each letter from the corner of the text must be halved too. A
    // split that scaled only the letters would put them in the wrong places.
    t->obj.sx = t->obj.sy = 0.5;
    t->rebuild();
    // Copied because the split removes the item that owns the record. The copy is then used to
    // work out the expected outlines.
    const TextParams p = *t->obj.text;
    const Polylines whole = make_text_polys(p);
    w->split_selected("letters");
    settle();
    ASSERT_EQ(names(), (std::vector<std::string>{"Tekst: A", "Tekst: B", "Tekst: C"}));
    EXPECT_EQ(selected_count(), 3);
    EXPECT_TRUE(console().contains("Pri delenje postamentot se otstranuva."));
    const auto parts = split_parts(p, "letters");
    ASSERT_EQ(parts.size(), 3u);
    const Box all = bbox(whole);
    for (std::size_t i = 0; i < 3; ++i) {
        const CutObject& o = w->items[i]->obj;
        ASSERT_TRUE(o.text.has_value());
        // The default of true makes a missing key fail as well: each letter must state that it has
        // no bar.
        EXPECT_FALSE(o.text->value("base", true));
        EXPECT_EQ(o.sx, 0.5);
        // Where the letter lies in the whole (barred) text, at the object's scale.
        const Box lb = bbox(parts[i].second);
        // The text's lower corner was placed at (30, 40), so that corner is the fixed point. A
        // letter whose left edge lies 100 units right of the whole outline's left edge must start
        // at x = 30 + 100 * 0.5 = 80.
        const Box want{30 + (lb.minx - all.minx) * 0.5, 40 + (lb.miny - all.miny) * 0.5,
                       30 + (lb.maxx - all.minx) * 0.5, 40 + (lb.maxy - all.miny) * 0.5};
        expect_box(bbox(o.world()), want, 1e-6);
    }
    w->undo();
    EXPECT_EQ(names(), std::vector<std::string>{"Tekst: AB C"});
}

TEST_F(Split, TextIntoWordsAndLines) {
    KV_NEED_TEXT();
    struct Case {
        const char* kind;
        std::vector<std::string> names;
    };
    // The line break separates words as well as lines, so "ab cd" and "e" give three words but two
    // lines. A line keeps its inner space in the name.
    const Case cases[] = {
        {"words", {"Tekst: ab", "Tekst: cd", "Tekst: e"}},
        {"lines", {"Tekst: ab cd", "Tekst: e"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        while (!w->items.empty()) w->_remove_item(w->items.back());
        // Cleared in each pass so that the check below sees only this split's messages. The text
        // has no bar, so the note about removing it must not appear.
        w->console->clear();
        text("ab cd\ne", 0, 0);
        w->split_selected(c.kind);
        EXPECT_EQ(names(), c.names);
        EXPECT_FALSE(console().contains("postamentot"));
    }
}

// One letter would give back the same object, so this is refused with the message for a single
// piece and adds no undo step.
TEST_F(Split, SingleLetterHasNothingToSplit) {
    KV_NEED_TEXT();
    text("I", 0, 0);
    const std::size_t undo = w->doc().undo_steps().size();
    ModalAnswer answer;
    w->split_selected("letters");
    settle();
    EXPECT_EQ(answer.texts, QStringList{"Objektot ima samo eden del, nema sto da se podeli."});
    EXPECT_EQ(w->doc().undo_steps().size(), undo);
}

// A composed sign split into letters through its memory: each text part's letters, the
// drawing whole, all where they lay.
TEST_F(Split, ComposedSignIntoLettersThroughItsMemory) {
    KV_NEED_TEXT();
    ObjItem* i = text("I", 0, 0);
    ObjItem* r = rect("srce", 100, 0, 50, 40);
    ObjItem* you = text("you", 200, 0);
    select({i, r, you});
    ModalAnswer answer;
    // Supplies default values for the compose dialog, so that the command can run to its end
    // without a user.
    answer.fill = ComposeValues{};
    w->compose_selected();
    ASSERT_EQ(w->items.size(), 1u);
    w->split_selected("letters");
    // A plain drawing refuses to split into letters, but a composed sign remembers its parts. "I"
    // gives one object, "srce" has no letters and passes through whole, and "you" gives three, all
    // in the order of the parts.
    EXPECT_EQ(names(), (std::vector<std::string>{"Tekst: I", "srce", "Tekst: y", "Tekst: o", "Tekst: u"}));
    EXPECT_TRUE(console().contains("Pri delenje postamentot se otstranuva."));
}

}  // namespace
}  // namespace kv::test
