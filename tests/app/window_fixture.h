// A shown main window of fixed size with a fixed zoom, and real mouse and wheel events sent
// to its canvas, for the window tests.
#pragma once

#include "canvas.h"
#include "cut_panel.h"
#include "job_controller.h"
#include "job_panel.h"
#include "machine_panel.h"
#include "main_window.h"
#include "objects_panel.h"
#include "playback_bar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <memory>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace kv::test {

// The first corner is repeated as the last point, which closes the ring. It starts at the origin,
// so an object's own x and y place its lower left corner.
inline Polyline rect_ring(double w, double h) { return {{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}}; }

// Tests think in scene millimetres and send events in viewport pixels, with at() and scene_at()
// converting between them. The conversion follows the transform fixed in SetUp, so pixel points
// taken before a zoom or scroll are stale after it.
class WindowTest : public ::testing::Test {
protected:
    // Pixels per mm of the fixed test zoom.
    static constexpr double PX = 2.0;

    void SetUp() override {
        w = std::make_unique<MainWindow>();
        w->resize(1400, 850);
        w->show();
        // A fatal failure here ends SetUp and gtest skips the test body, so no test runs against a
        // window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        settle();
        // scale() multiplies the current transform, so the window's own starting zoom must be
        // cleared first.
        view()->resetTransform();
        // The negative factor makes scene y grow upwards: a point 10 mm higher lies 20 px nearer
        // the top.
        view()->scale(PX, -PX);
        view()->centerOn(200, 150);
        settle();
    }
    void TearDown() override { w.reset(); }

    static void settle() {
        // Handling one event may post another, hence several passes. The loop does not wait for
        // timers that fall due later.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    Canvas* view() const { return w->canvas; }
    QWidget* vp() const { return w->canvas->viewport(); }

    // An object of w x h mm placed at (x, y), rotated by rot degrees, added and selected.
    ObjItem* add_rect(double x, double y, double wd, double ht, double rot = 0.0, const char* name = "r") {
        CutObject o(name, {rect_ring(wd, ht)});
        o.rot = rot;
        o.x = x;
        o.y = y;
        w->_add_object(std::move(o));
        settle();
        // Relies on the window appending the new object at the end of its items.
        return w->items.back();
    }

    // The result is rounded to whole pixels, so at 2 px per mm a trip through scene_at can be off
    // by up to 0.25 mm on each axis.
    QPoint at(double x, double y) const { return view()->mapFromScene(QPointF(x, y)); }
    QPointF scene_at(QPoint p) const { return view()->mapToScene(p); }
    QPoint handle_px(int i) const {
        const QPoint p = view()->mapFromScene(w->handles[static_cast<std::size_t>(i)]->pos());
        return i == RotHandle::IDX ? p + QPoint(0, -29) : p;  // the knob sits 29 px above its point
    }

    void mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = Qt::NoModifier) const {
        // Qt wants the button that changed and, separately, those held after the event: a press
        // names its button in both, a move has no changed button, and a release leaves none held.
        QMouseEvent e(type, QPointF(p), QPointF(vp()->mapToGlobal(p)), button, buttons, mods);
        QApplication::sendEvent(vp(), &e);
    }
    void press(QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier) const {
        mouse(QEvent::MouseButtonPress, p, b, b, m);
    }
    void move(QPoint p, Qt::MouseButtons held = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier) const {
        mouse(QEvent::MouseMove, p, Qt::NoButton, held, m);
    }
    void release(QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier) const {
        mouse(QEvent::MouseButtonRelease, p, b, Qt::NoButton, m);
        settle();
    }
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers m = Qt::NoModifier) const {
        press(from, Qt::LeftButton, m);
        // Stopping half way gives the canvas two moves with the button held: a drag from (0, 0) to
        // (10, 4) passes (5, 2).
        const QPoint mid = (from + to) / 2;
        move(mid, Qt::LeftButton, m);
        move(to, Qt::LeftButton, m);
        release(to, Qt::LeftButton, m);
    }
    void wheel(QPoint p, int delta) const {
        // The delta goes in as the vertical angle in eighths of a degree, so 120 is one notch of a
        // common wheel.
        QWheelEvent e(QPointF(p), QPointF(vp()->mapToGlobal(p)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp(), &e);
    }

    std::unique_ptr<MainWindow> w;
};

}  // namespace kv::test
