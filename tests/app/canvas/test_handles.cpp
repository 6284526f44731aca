// Handle drags with the mouse on the canvas: resizing through the selection's box, rotating
// with the knob (Shift snaps), and the cases where no drag may start.
#include "window_fixture.h"

#include <QCheckBox>
#include <QStatusBar>

#include <cmath>

namespace kv::test {
namespace {

using HandleDrag = WindowTest;

// A 100 x 50 mm object at (100, 100); a handle is dragged to a scene point.
struct ResizeCase {
    const char* name;
    // Index into w->handles, which is also what handle_px takes: by the cases below 0 is the
    // bottom left corner, 3 the right edge, 4 the top right corner, 5 the top edge and 7 the left
    // edge.
    int handle;
    double to_x, to_y;  // mm
    bool lock;
    double x, y, w, h;  // expected placement and size, mm
    double tol;         // mm
};

const ResizeCase RESIZE_CASES[] = {
    {"right edge to 150 mm, locked", 3, 250, 125, true, 100, 100, 150, 50, 0.01},
    {"right edge to 150 mm, unlocked", 3, 250, 125, false, 100, 100, 150, 50, 0.01},
    {"top edge stretches only up", 5, 150, 180, true, 100, 100, 100, 80, 0.01},
    {"left edge keeps the right edge", 7, 50, 125, true, 50, 100, 150, 50, 0.01},
    {"top right corner, locked: larger factor", 4, 260, 160, true, 100, 100, 160, 80, 0.01},
    {"top right corner, unlocked: free", 4, 260, 160, false, 100, 100, 160, 60, 0.01},
    {"bottom left corner, locked", 0, 50, 100, true, 50, 75, 150, 75, 0.01},
    {"right edge past the anchor grows on the same side", 3, 40, 125, false, 100, 100, 60, 50, 0.01},
    {"right edge onto the anchor gives 1 mm", 3, 100, 125, false, 100, 100, 1, 50, 0.01},
    {"top edge below the bottom gives its distance", 5, 150, 70, false, 100, 100, 100, 30, 0.01},
};

TEST_F(HandleDrag, ResizeFollowsThePointer) {
    for (const ResizeCase& c : RESIZE_CASES) {
        SCOPED_TRACE(c.name);
        w->objects_panel()->cb_lock->setChecked(c.lock);
        ObjItem* it = add_rect(100, 100, 100, 50);
        ASSERT_TRUE(w->handles[static_cast<std::size_t>(c.handle)]->isVisible());
        drag(handle_px(c.handle), at(c.to_x, c.to_y));
        const auto [wd, ht] = it->obj.size();
        EXPECT_NEAR(it->obj.x, c.x, c.tol);
        EXPECT_NEAR(it->obj.y, c.y, c.tol);
        EXPECT_NEAR(wd, c.w, c.tol);
        EXPECT_NEAR(ht, c.h, c.tol);
        // The sizes alone would not reveal a mirrored object, so the signs are checked too; the
        // cases that drag past the anchor depend on this.
        EXPECT_GT(it->obj.sx, 0.0) << "never mirrors";
        EXPECT_GT(it->obj.sy, 0.0) << "never mirrors";
        // The release must put the drag state back to empty, or later moves would still act on
        // this object.
        EXPECT_TRUE(std::holds_alternative<std::monostate>(w->_hdrag));
        // All cases share one window, so the object has to go before the next one is added.
        w->delete_selected();
    }
}

TEST_F(HandleDrag, ResizeOfTwoObjectsScalesTheirCommonBox) {
    w->objects_panel()->cb_lock->setChecked(false);
    ObjItem* a = add_rect(100, 100, 50, 50, 0, "a");
    ObjItem* b = add_rect(200, 100, 50, 50, 0, "b");
    // setSelected clears nothing, so b stays selected and the handles enclose both objects.
    a->setSelected(true);
    settle();
    drag(handle_px(3), at(400, 125));  // box 100..250 becomes 100..400: factor 2
    EXPECT_NEAR(a->obj.x, 100, 0.01);
    EXPECT_NEAR(a->obj.size()[0], 100, 0.01);
    // Positions scale about the left edge of the common box as well as sizes: 100 + (200 - 100) *
    // 2 = 300.
    EXPECT_NEAR(b->obj.x, 300, 0.01);
    EXPECT_NEAR(b->obj.size()[0], 100, 0.01);
}

TEST_F(HandleDrag, ResizeShowsTheSizeWhileDragging) {
    add_rect(100, 100, 100, 50);
    press(handle_px(3));
    move(at(250, 125));
    // Read before the release, because the message belongs to the running drag; the width is 250 -
    // 100.
    EXPECT_EQ(w->statusBar()->currentMessage(), "Golemina: 150.0 x 50.0 mm");
    release(at(250, 125));
}

// A 100 x 40 mm object at rot0, its knob dragged by turn degrees about the box centre.
struct RotateCase {
    const char* name;
    double rot0, turn;  // degrees
    bool shift;
    double rot;  // expected, degrees
    // The message gives the turn of this drag, not the stored angle: 10 turned by 15 reads 15 and
    // ends at 25.
    const char* status;
};

// Shift snaps the turn, not the resulting angle: 17 becomes 15, so 10 ends at 25 and not at 30. In
// the last case 170 + 30 = 200 is stored as 200 - 360 = -160.
const RotateCase ROTATE_CASES[] = {
    {"Shift snaps 10 to 25", 10, 17, true, 25, "Rotacija: 15°"},
    {"Shift snaps a small turn to none", 10, 6, true, 10, "Rotacija: 0°"},
    {"without Shift whole degrees", 10, 17, false, 27, "Rotacija: 17°"},
    {"clockwise is negative", 0, -40, false, -40, "Rotacija: -40°"},
    {"stored angle wraps into [-180, 180)", 170, 30, false, -160, "Rotacija: 30°"},
};

TEST_F(HandleDrag, RotationHandleTurnsAboutTheBoxCentre) {
    for (const RotateCase& c : ROTATE_CASES) {
        SCOPED_TRACE(c.name);
        ObjItem* it = add_rect(150, 120, 100, 40, c.rot0);
        const Box b0 = bbox(it->obj.world());
        const QPointF centre(0.5 * (b0.minx + b0.maxx), 0.5 * (b0.miny + b0.maxy));
        const QPoint start = handle_px(RotHandle::IDX);
        // Taken from the pressed pixel rather than the knob's exact place, so rounding of the
        // start does not enter the angle.
        const QPointF s = scene_at(start) - centre;
        const double a = c.turn * std::numbers::pi / 180.0;
        // Scene y grows upwards, so a positive turn is counterclockwise on the screen.
        const QPointF target(centre.x() + s.x() * std::cos(a) - s.y() * std::sin(a),
                             centre.y() + s.x() * std::sin(a) + s.y() * std::cos(a));
        const Qt::KeyboardModifiers m = c.shift ? Qt::ShiftModifier : Qt::NoModifier;
        press(start, Qt::LeftButton, m);
        move(at(target.x(), target.y()), Qt::LeftButton, m);
        EXPECT_EQ(w->statusBar()->currentMessage(), QString::fromUtf8(c.status));
        release(at(target.x(), target.y()), Qt::LeftButton, m);
        EXPECT_NEAR(it->obj.rot, c.rot, 1e-9);
        const Box b1 = bbox(it->obj.world());
        // A rectangle's bounding box keeps its centre at every angle, so any shift here would come
        // from the drag itself.
        EXPECT_NEAR(0.5 * (b1.minx + b1.maxx), centre.x(), 1e-6);
        EXPECT_NEAR(0.5 * (b1.miny + b1.maxy), centre.y(), 1e-6);
        w->delete_selected();
    }
}

TEST_F(HandleDrag, RotationDragEndsInsideTheLeftAndBottomEdges) {
    ObjItem* it = add_rect(0, 0, 200, 20);
    const QPoint start = handle_px(RotHandle::IDX);
    const QPointF c(100, 10);
    const QPointF s = scene_at(start) - c;
    press(start);
    // A quarter turn takes the offset (x, y) to (-y, x).
    move(at(c.x() - s.y(), c.y() + s.x()));  // a quarter turn to the left
    release(at(c.x() - s.y(), c.y() + s.x()));
    const Box b = bbox(it->obj.world());
    EXPECT_NEAR(it->obj.rot, 90, 1e-9);
    // About (100, 10) the turned object would span y from -90 to 110, so it is pushed up by 90.
    // Its x range, 90 to 110, already fits and stays.
    EXPECT_NEAR(b.miny, 0, 1e-6);
    EXPECT_NEAR(b.minx, 90, 1e-6);
}

TEST_F(HandleDrag, StemOfTheRotationHandleIgnoresClicks) {
    ObjItem* it = add_rect(150, 120, 100, 40);
    // Viewport y grows downwards, so -12 is a point above the item's position, on the stem and
    // short of the knob.
    const QPoint stem = view()->mapFromScene(w->handles[8]->pos()) + QPoint(0, -12);
    const std::size_t before = w->doc().undo_steps().size();
    press(stem);
    EXPECT_FALSE(std::holds_alternative<RotateDrag>(w->_hdrag));
    release(stem);
    // A press that starts a drag adds an undo step, so an unchanged count confirms that none
    // began.
    EXPECT_EQ(w->doc().undo_steps().size(), before);
    it->setSelected(true);  // the click on empty space cleared the selection
    settle();
    press(handle_px(RotHandle::IDX));
    EXPECT_TRUE(std::holds_alternative<RotateDrag>(w->_hdrag));
    release(handle_px(RotHandle::IDX));
}

TEST_F(HandleDrag, PressWithoutMoveLeavesAnUndoStepOfTheSameState) {
    ObjItem* it = add_rect(100, 100, 100, 50);
    const std::size_t before = w->doc().undo_steps().size();
    press(handle_px(4));
    release(handle_px(4));
    ASSERT_EQ(w->doc().undo_steps().size(), before + 1);
    // Copied before undo, and the object is looked up again afterwards, so the comparison does not
    // rely on the old item surviving.
    const CutObject kept = it->obj;
    w->undo();
    ASSERT_EQ(w->items.size(), 1u);
    const CutObject& back = w->items[0]->obj;
    EXPECT_EQ(back.x, kept.x);
    EXPECT_EQ(back.y, kept.y);
    EXPECT_EQ(back.sx, kept.sx);
    EXPECT_EQ(back.sy, kept.sy);
    EXPECT_EQ(back.base, kept.base);
}

TEST_F(HandleDrag, SinglePointSelectionShowsHandlesButStartsNoDrag) {
    // The box of a single point has no width or height, so there is no size to take a scale factor
    // from.
    CutObject dot("tocka", {{Point{0, 0}}});
    dot.x = 150;
    dot.y = 150;
    w->_add_object(std::move(dot));
    settle();
    for (QGraphicsItem* h : w->handles) EXPECT_TRUE(h->isVisible());
    const std::size_t before = w->doc().undo_steps().size();
    for (int i : {0, 4, RotHandle::IDX}) {
        press(handle_px(i));
        EXPECT_TRUE(std::holds_alternative<std::monostate>(w->_hdrag));
        move(handle_px(i) + QPoint(30, -30));
        release(handle_px(i) + QPoint(30, -30));
    }
    // A refused press must not leave an undo step, unlike a press on a usable handle.
    EXPECT_EQ(w->doc().undo_steps().size(), before);
    EXPECT_EQ(w->items[0]->obj.x, 150);
    EXPECT_EQ(w->items[0]->obj.sx, 1.0);
}

TEST_F(HandleDrag, HandlesKeepTheirPixelSizeAtAnyZoom) {
    add_rect(100, 100, 100, 50);
    // The zoom carries over between rounds: five steps in, then twelve out, which ends seven steps
    // below the starting scale.
    for (int steps : {0, 5, -12}) {
        SCOPED_TRACE(steps);
        for (int i = 0; i < std::abs(steps); ++i) wheel(at(150, 125), steps > 0 ? 120 : -120);
        settle();
        const QGraphicsItem* h = w->handles[2];
        // The bounding rectangle is in item coordinates; only the device transform shows the size
        // in pixels at the current zoom.
        const QRectF r = h->deviceTransform(view()->viewportTransform()).mapRect(h->boundingRect());
        EXPECT_NEAR(r.width(), 11, 1);
        EXPECT_NEAR(r.height(), 11, 1);
    }
}

}  // namespace
}  // namespace kv::test
