// Weld: the united outline, its name and place, the parts memory, the pieces warning, and the
// refusal when fewer than two objects are selected.
#include "compose_fixture.h"

#include "regions.h"

namespace kv::test {
namespace {

using Weld = ComposeTest;

struct WeldCase {
    const char* name;
    Box a, b;                 // the two rectangles (mm)
    Polyline a_hole;          // a hole in a, in a's own frame (empty: none)
    std::size_t contours;     // of the welded object
    int pieces;
    double area;              // mm^2 of the welded region
    const char* message;
};

const WeldCase WELD_CASES[] = {
    {"overlapping", {0, 0, 100, 50}, {50, 25, 150, 75}, {}, 1, 1, 8750, "Spoeno vo edno parce."},
    {"separate", {0, 0, 100, 50}, {200, 0, 260, 40}, {}, 2, 2, 7400,
     "Vnimanie: rezultatot ima 2 odvoeni parcinja (objektite ne se dopiraat)."},
    // b fills a's hole exactly: across objects the regions are united, not xor-ed.
    {"filling a hole", {0, 0, 100, 100}, {25, 25, 75, 75}, {{25, 25}, {75, 25}, {75, 75}, {25, 75}, {25, 25}}, 1, 1,
     10000, "Spoeno vo edno parce."},
    {"touching along an edge", {0, 0, 100, 50}, {100, 0, 150, 50}, {}, 1, 1, 7500, "Spoeno vo edno parce."},
};

TEST_F(Weld, UnitesTheSelectedObjects) {
    for (const WeldCase& c : WELD_CASES) {
        SCOPED_TRACE(c.name);
        while (!w->items.empty()) w->_remove_item(w->items.back());
        w->console->clear();
        Polylines ap{rect_ring(c.a.maxx - c.a.minx, c.a.maxy - c.a.miny)};
        if (!c.a_hole.empty()) ap.push_back(c.a_hole);
        ObjItem* a = object("a", ap, c.a.minx, c.a.miny);
        ObjItem* b = rect("b", c.b.minx, c.b.miny, c.b.maxx - c.b.minx, c.b.maxy - c.b.miny);
        select({a, b});
        const std::size_t undo = w->doc().undo_steps().size();
        w->weld_selected();
        settle();
        ASSERT_EQ(w->items.size(), 1u);
        const CutObject& o = w->items[0]->obj;
        EXPECT_EQ(o.name, "Spoeno: a + b");
        EXPECT_EQ(o.base.size(), c.contours);
        EXPECT_EQ(w->doc().undo_steps().size(), undo + 1);
        EXPECT_TRUE(w->items[0]->isSelected());
        EXPECT_EQ(status(), c.message);
        EXPECT_EQ(console().contains("odvoeni parcinja"), c.pieces > 1);
        // It stays exactly where its sources were.
        const Box got = bbox(o.world()), want = box_union(c.a, c.b);
        EXPECT_NEAR(got.minx, want.minx, 1e-9);
        EXPECT_NEAR(got.miny, want.miny, 1e-9);
        EXPECT_NEAR(got.maxx, want.maxx, 1e-9);
        EXPECT_NEAR(got.maxy, want.maxy, 1e-9);
        EXPECT_NEAR(geos::area(polys_to_geom(o.world()).get()), c.area, 1e-6);
        // The memory: both sources in items order, the origin at the outline's corner.
        ASSERT_EQ(o.parts.size(), 2u);
        EXPECT_EQ(o.parts[0].name, "a");
        EXPECT_EQ(o.parts[1].name, "b");
        EXPECT_DOUBLE_EQ(o.parts_origin.x, want.minx);
        EXPECT_DOUBLE_EQ(o.parts_origin.y, want.miny);
        EXPECT_EQ(o.parts[0].base.size(), ap.size());
    }
}

TEST_F(Weld, FewerThanTwoSelectedIsRefusedWithNoChange) {
    ObjItem* a = rect("a", 0, 0, 10, 10);
    rect("b", 20, 0, 10, 10);
    for (const bool one : {true, false}) {
        SCOPED_TRACE(one ? "one selected" : "none selected");
        w->canvas->scene()->clearSelection();
        if (one) a->setSelected(true);
        const std::size_t undo = w->doc().undo_steps().size();
        ModalAnswer answer;
        w->weld_selected();
        settle();
        EXPECT_EQ(answer.titles, QStringList{"Kolvena"});
        EXPECT_EQ(answer.texts, QStringList{"Izberi dva ili poveke objekti (Ctrl + klik ili so vlecenje pravoagolnik "
                                            "okolu niv), pa pritisni 'Spoi'."});
        EXPECT_EQ(w->items.size(), 2u);
        EXPECT_EQ(w->doc().undo_steps().size(), undo);
    }
}

TEST_F(Weld, NamesDropTheTextPrefixAndFollowTheDocumentOrder) {
    ObjItem* you = rect("Tekst: you", 40, 0, 30, 10);
    ObjItem* heart = rect("srce", 20, 0, 30, 10);
    ObjItem* i = rect("Tekst: I", 0, 0, 30, 10);
    select({i, heart, you});
    w->weld_selected();
    ASSERT_EQ(w->items.size(), 1u);
    EXPECT_EQ(w->items[0]->obj.name, "Spoeno: you + srce + I");
    ASSERT_EQ(w->items[0]->obj.parts.size(), 3u);
    EXPECT_EQ(w->items[0]->obj.parts[2].name, "Tekst: I");
}

// Open strokes take no part in the union but are carried over after the rings; transformed
// sources weld where they lie on the area.
TEST_F(Weld, KeepsOpenStrokesAndTransformedSourcesInPlace) {
    ObjItem* a = object("a", {rect_ring(40, 20), {{0, 30}, {40, 30}}}, 0, 0);
    ObjItem* b = rect("b", 30, 0, 40, 20);
    b->obj.rot = 30;
    b->obj.sx = -1.5;
    b->rebuild();
    const Box want = box_union(bbox(a->obj.world()), bbox(b->obj.world()));
    const Polylines bw = b->obj.world();
    select({a, b});
    w->weld_selected();
    ASSERT_EQ(w->items.size(), 1u);
    const CutObject& o = w->items[0]->obj;
    ASSERT_EQ(o.base.size(), 2u);
    EXPECT_TRUE(is_closed(o.base[0]));
    EXPECT_FALSE(is_closed(o.base[1]));
    const Box got = bbox(o.world());
    EXPECT_NEAR(got.minx, want.minx, 1e-9);
    EXPECT_NEAR(got.miny, want.miny, 1e-9);
    EXPECT_NEAR(got.maxx, want.maxx, 1e-9);
    EXPECT_NEAR(got.maxy, want.maxy, 1e-9);
    // The remembered copy is the source as it was, transform and all.
    ASSERT_EQ(o.parts.size(), 2u);
    EXPECT_EQ(o.parts[1].rot, 30);
    EXPECT_EQ(o.parts[1].sx, -1.5);
    EXPECT_EQ(o.parts[1].world(), bw);
}

TEST_F(Weld, OneUndoBringsBackTheSources) {
    ObjItem* a = rect("a", 0, 0, 40, 20);
    ObjItem* b = rect("b", 30, 5, 40, 20);
    select({a, b});
    w->weld_selected();
    ASSERT_EQ(names(), std::vector<std::string>{"Spoeno: a + b"});
    w->undo();
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(w->items[1]->obj.x, 30);
    EXPECT_EQ(w->items[1]->obj.y, 5);
}

// Welded objects weld again, and the memory nests.
TEST_F(Weld, MemoryNests) {
    ObjItem* a = rect("a", 0, 0, 40, 20);
    ObjItem* b = rect("b", 30, 0, 40, 20);
    select({a, b});
    w->weld_selected();
    ObjItem* ab = w->items.back();
    ObjItem* c = rect("c", 60, 10, 40, 20);
    select({ab, c});
    w->weld_selected();
    ASSERT_EQ(w->items.size(), 1u);
    const CutObject& o = w->items[0]->obj;
    EXPECT_EQ(o.name, "Spoeno: Spoeno: a + b + c");
    ASSERT_EQ(o.parts.size(), 2u);
    ASSERT_EQ(o.parts[0].parts.size(), 2u);
    EXPECT_EQ(o.parts[0].parts[1].name, "b");
}

}  // namespace
}  // namespace kv::test
