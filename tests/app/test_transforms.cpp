// Rotate and mirror commands, the property fields and the dimension bar, driven by real key
// presses where the user would use the keyboard.
#include "window_fixture.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>

namespace kv::test {
namespace {

using Transform = WindowTest;

// The box as it stands on the work area, with scale, turn and position applied, not the box of the
// base outline.
Box box_of(const ObjItem* it) { return bbox(it->obj.world()); }

// Types a value into a number box the way a user does: select all, type, Enter.
void type_into(QDoubleSpinBox* sp, const QString& text) {
    sp->setFocus();
    sp->selectAll();
    QTest::keyClicks(sp, text);
    QTest::keyClick(sp, Qt::Key_Return);
}

// A turn by the keyboard; the box before the turn is (x, y, w, h) mm.
struct TurnCase {
    const char* name;
    double x, y, w, h;
    Qt::KeyboardModifiers keys;  // with R
    double rot;                   // expected, degrees
    double minx, miny;            // expected box corner after the turn, mm
};

// In the first case the middle is (200, 10). The turned box is 20 x 200 and would start at (190,
// -90), so it is lifted to (190, 0). The last one turns about (400, 390) and reaches up to y =
// 490, but is not pulled down: only the sides at x = 0 and y = 0 push back.
const TurnCase TURN_CASES[] = {
    {"Ctrl+Shift+R on the bottom edge is lifted to y = 0", 100, 0, 200, 20, Qt::ControlModifier | Qt::ShiftModifier,
     90, 190, 0},
    {"Ctrl+R near the left edge is pushed to x = 0", 0, 100, 20, 200, Qt::ControlModifier, -90, 0, 190},
    {"Ctrl+Shift+R keeps the middle of the box", 200, 150, 100, 40, Qt::ControlModifier | Qt::ShiftModifier, 90,
     230, 120},
    {"sticking out at the top stays", 300, 380, 200, 20, Qt::ControlModifier, -90, 390, 290},
};

TEST_F(Transform, KeyboardTurnsAboutTheMiddleAndKeepsInside) {
    for (const TurnCase& c : TURN_CASES) {
        SCOPED_TRACE(c.name);
        ObjItem* it = add_rect(c.x, c.y, c.w, c.h);
        // Read after the object is added and again for every case, so the check below counts the
        // turn alone.
        const std::size_t undo = w->doc().undo_steps().size();
        QTest::keyClick(w.get(), Qt::Key_R, c.keys);
        settle();
        EXPECT_NEAR(it->obj.rot, c.rot, 1e-9);
        const Box b = box_of(it);
        EXPECT_NEAR(b.minx, c.minx, 1e-6);
        EXPECT_NEAR(b.miny, c.miny, 1e-6);
        EXPECT_EQ(w->doc().undo_steps().size(), undo + 1);
        // The key acts on the selection. Removing the object leaves the next case with only its
        // own rectangle to turn.
        w->delete_selected();
    }
}

TEST_F(Transform, TurningTwoObjectsTurnsThemTogether) {
    ObjItem* a = add_rect(100, 100, 40, 20, 0, "a");
    ObjItem* b = add_rect(200, 100, 40, 20, 0, "b");
    // Joins a to the selection that b already has from being added last, so both are turned.
    a->setSelected(true);
    w->rotate_selected(180);
    // The common box 100..240 x 100..120 turns about (170, 110): a and b swap places.
    EXPECT_NEAR(box_of(a).minx, 200, 1e-6);
    EXPECT_NEAR(box_of(b).minx, 100, 1e-6);
    // The stored angle wraps, so half a turn from 0 reads -180, not 180.
    EXPECT_NEAR(a->obj.rot, -180, 1e-9);
}

TEST_F(Transform, TypedRotationKeepsTheLowerLeftCorner) {
    ObjItem* it = add_rect(100, 100, 100, 40);
    type_into(w->objects_panel()->sp_rot, "90");
    settle();
    EXPECT_NEAR(it->obj.rot, 90, 1e-9);
    const Box b = box_of(it);
    // Turned about its middle (150, 120), as the keys do it, the box would start at (130, 70). The
    // field keeps the corner at (100, 100) instead.
    EXPECT_NEAR(b.minx, 100, 1e-6);
    EXPECT_NEAR(b.miny, 100, 1e-6);
    EXPECT_NEAR(b.maxx - b.minx, 40, 1e-6);
}

// A width or height typed into the objects box for one 100 x 50 object.
struct FieldCase {
    const char* name;
    double rot;
    bool lock;
    bool width;  // the width field, else the height field
    const char* typed;
    double w, h;  // expected size on screen, mm
};

// Typed sizes are those seen on screen. Turned by 90 the object shows as 50 x 100, so a width of
// 80 changes its own height axis. In the last case the height goes from 100 to 50, and the lock
// halves the width from 50 to 25.
const FieldCase FIELD_CASES[] = {
    {"width, unturned, unlocked", 0, false, true, "80", 80, 50},
    {"width, unturned, locked", 0, true, true, "200", 200, 100},
    {"width, turned 90, unlocked: the screen width", 90, false, true, "80", 80, 100},
    {"height, turned 90, unlocked: the screen height", 90, false, false, "60", 50, 60},
    {"height, turned -90, locked", -90, true, false, "50", 25, 50},
};

TEST_F(Transform, TypedSizeChangesTheScreenAxis) {
    for (const FieldCase& c : FIELD_CASES) {
        SCOPED_TRACE(c.name);
        w->objects_panel()->cb_lock->setChecked(c.lock);
        ObjItem* it = add_rect(100, 100, 100, 50, c.rot);
        const std::size_t undo = w->doc().undo_steps().size();
        type_into(c.width ? w->objects_panel()->sp_w : w->objects_panel()->sp_h, c.typed);
        settle();
        const auto [wd, ht] = it->obj.size();
        EXPECT_NEAR(wd, c.w, 1e-6);
        EXPECT_NEAR(ht, c.h, 1e-6);
        EXPECT_EQ(w->doc().undo_steps().size(), undo) << "fields take no undo step";
        // Takes the focus off the number box before the object it edits is deleted.
        w->canvas->setFocus();
        w->delete_selected();
    }
}

TEST_F(Transform, SeveralSelectedBoxShowsFirstBarShowsAll) {
    ObjItem* a = add_rect(100, 100, 40, 20, 0, "a");
    ObjItem* b = add_rect(200, 150, 60, 30, 0, "b");
    a->setSelected(true);
    settle();
    EXPECT_DOUBLE_EQ(w->objects_panel()->sp_x->value(), 100);
    EXPECT_DOUBLE_EQ(w->objects_panel()->sp_w->value(), 40);
    EXPECT_DOUBLE_EQ(w->top_spins[w->objects_panel()->sp_x]->value(), 100);
    // The bar's fields are looked up by their partner in the objects box. They show the common
    // box, 100 to 260 by 100 to 180, hence 160 x 80, while the objects box shows only a.
    EXPECT_DOUBLE_EQ(w->top_spins[w->objects_panel()->sp_w]->value(), 160);
    EXPECT_DOUBLE_EQ(w->top_spins[w->objects_panel()->sp_h]->value(), 80);
    EXPECT_EQ(w->dim_label->text(), "  2 objekti  ");

    w->objects_panel()->cb_lock->setChecked(false);
    const std::size_t undo = w->doc().undo_steps().size();
    type_into(w->top_spins[w->objects_panel()->sp_w], "320");
    settle();
    // The common box doubles from its left edge at 100: b moves from 200 to 100 + 2 * 100 = 300
    // and widens from 60 to 120. With the lock off, heights stay. Unlike a field of the objects
    // box, this takes one undo step.
    EXPECT_EQ(w->doc().undo_steps().size(), undo + 1);
    EXPECT_NEAR(a->obj.size()[0], 80, 1e-6);
    EXPECT_NEAR(b->obj.x, 300, 1e-6);
    EXPECT_NEAR(b->obj.size()[0], 120, 1e-6);
    EXPECT_NEAR(b->obj.size()[1], 30, 1e-6);

    type_into(w->top_spins[w->objects_panel()->sp_y], "10");
    settle();
    // The common box moves from y = 100 to 10, so both objects drop by 90 and keep their distance:
    // b goes from 150 to 60.
    EXPECT_NEAR(a->obj.y, 10, 1e-6);
    EXPECT_NEAR(b->obj.y, 60, 1e-6);
}

TEST_F(Transform, BarWithOneObjectGoesThroughItsField) {
    ObjItem* it = add_rect(100, 100, 40, 20, 0, "jedno ime sto e mnogu podolgo od dvaeset i osum");
    // A long name keeps its first 26 characters and gets "...", with two spaces on either side.
    EXPECT_EQ(w->dim_label->text(), "  jedno ime sto e mnogu podo...  ");
    const std::size_t undo = w->doc().undo_steps().size();
    type_into(w->top_spins[w->objects_panel()->sp_x], "33");
    settle();
    EXPECT_NEAR(it->obj.x, 33, 1e-9);
    EXPECT_DOUBLE_EQ(w->objects_panel()->sp_x->value(), 33);
    // With one object the bar passes the value on to the objects box, so, as with typing there, no
    // undo step is taken.
    EXPECT_EQ(w->doc().undo_steps().size(), undo);
}

TEST_F(Transform, ProportionBoxesFollowEachOther) {
    w->top_lock->setChecked(false);
    EXPECT_FALSE(w->objects_panel()->cb_lock->isChecked());
    w->objects_panel()->cb_lock->setChecked(true);
    EXPECT_TRUE(w->top_lock->isChecked());
}

// A 100 x 40 object at (100, 100) mirrored; the world point of base (0, 0) shows the flip.
struct MirrorCase {
    const char* name;
    double rot;
    bool vertical;
    double sx, sy;
    double corner_x, corner_y;  // where base (0, 0) lies afterwards, mm
};

// In the last case the object shows as 40 x 100 and its base corner lies at (140, 100). Its own
// left-right axis points up the screen, so the mirror moves that corner to (140, 200).
const MirrorCase MIRROR_CASES[] = {
    {"left-right", 0, false, -1, 1, 200, 100},
    {"top-bottom", 0, true, 1, -1, 100, 140},
    {"left-right on a quarter turn flips top-bottom on screen", 90, false, -1, 1, 140, 200},
};

TEST_F(Transform, MirrorFlipsInPlaceAlongTheObjectsAxes) {
    for (const MirrorCase& c : MIRROR_CASES) {
        SCOPED_TRACE(c.name);
        ObjItem* it = add_rect(100, 100, 100, 40, c.rot);
        const Box before = box_of(it);
        w->mirror_selected(c.vertical);
        EXPECT_EQ(it->obj.sx, c.sx);
        EXPECT_EQ(it->obj.sy, c.sy);
        const Box after = box_of(it);
        // The box must not move, so the flip has to be made up for in x and y. The corner check
        // below then proves that a flip took place at all.
        EXPECT_NEAR(after.minx, before.minx, 1e-9);
        EXPECT_NEAR(after.miny, before.miny, 1e-9);
        const Point p = it->obj.base_to_world({{Point{0, 0}}})[0][0];
        EXPECT_NEAR(p.x, c.corner_x, 1e-9);
        EXPECT_NEAR(p.y, c.corner_y, 1e-9);
        w->delete_selected();
    }
}

TEST_F(Transform, RotateObjDependsOnItsArgumentsOnly) {
    CutObject s("s", {rect_ring(100, 40)});
    s.x = 10;
    s.y = 20;
    s.rot = 170;
    CutObject o = s;
    o.x = 999;  // o's own placement does not matter
    // The result is worked out from s, not from where o is now, so repeated calls with the same s
    // do not add up.
    MainWindow::_rotate_obj(o, s, 20, 0, 0);
    // 170 + 20 = 190, which wraps to -170.
    EXPECT_NEAR(o.rot, -170, 1e-12);
    // The middle of the 100 x 40 base. Under a true turn about (0, 0) it keeps its distance from
    // that point and its direction grows by 20 degrees.
    const Polylines c{{Point{50, 20}}};
    const Point from = s.base_to_world(c)[0][0], to = o.base_to_world(c)[0][0];
    EXPECT_NEAR(std::hypot(to.x, to.y), std::hypot(from.x, from.y), 1e-9);
    // The difference is not wrapped, so the placement of s has to keep both directions clear of
    // the jump at 180 degrees.
    EXPECT_NEAR(std::atan2(to.y, to.x) - std::atan2(from.y, from.x), 20 * std::numbers::pi / 180, 1e-9);
}

}  // namespace
}  // namespace kv::test
