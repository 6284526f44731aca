// The work-area view and the object items: zoom under the pointer, panning, the pointer
// read-out, the grid, and how items show, select and report moves.
#include "window_fixture.h"

#include <QDoubleSpinBox>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>

#include <cmath>
#include <numbers>

namespace kv::test {
namespace {

using CanvasView = WindowTest;

struct ZoomCase {
    const char* name;
    int delta;  // wheel angle delta per step
    int steps;
    double scale;  // expected pixels per mm afterwards
};

const ZoomCase ZOOM_CASES[] = {
    {"one step in", 120, 1, 2.0 * 1.15},
    {"one step out", -120, 1, 2.0 / 1.15},
    {"four steps in", 120, 4, 2.0 * 1.15 * 1.15 * 1.15 * 1.15},
    {"a small delta counts as a step", 15, 1, 2.0 * 1.15},
};

TEST_F(CanvasView, WheelZoomKeepsThePointUnderThePointer) {
    for (const ZoomCase& c : ZOOM_CASES) {
        SCOPED_TRACE(c.name);
        view()->resetTransform();
        view()->scale(PX, -PX);
        view()->centerOn(200, 150);
        const QPoint p = at(120, 210);
        const QPointF before = scene_at(p);
        for (int i = 0; i < c.steps; ++i) wheel(p, c.delta);
        EXPECT_NEAR(view()->transform().m11(), c.scale, 1e-9);
        EXPECT_NEAR(view()->transform().m22(), -c.scale, 1e-9) << "Y stays up";
        const QPointF after = scene_at(p);
        // Scroll positions are whole pixels.
        EXPECT_NEAR(after.x(), before.x(), 1.0 / c.scale);
        EXPECT_NEAR(after.y(), before.y(), 1.0 / c.scale);
    }
}

TEST_F(CanvasView, RightDragPansWithoutTouchingTheSelection) {
    ObjItem* it = add_rect(100, 100, 100, 50);
    for (Qt::MouseButton b : {Qt::RightButton, Qt::MiddleButton}) {
        SCOPED_TRACE(b == Qt::RightButton ? "right" : "middle");
        const QPoint from = at(150, 125);  // on the object
        const QPointF grabbed = scene_at(from);
        const QPoint to = from + QPoint(-80, 40);
        press(from, b);
        move(from + QPoint(-40, 20), b);
        move(to, b);
        release(to, b);
        EXPECT_TRUE(it->isSelected());
        EXPECT_EQ(it->obj.x, 100.0) << "the object did not move";
        const QPointF now = scene_at(to);
        EXPECT_NEAR(now.x(), grabbed.x(), 0.5);
        EXPECT_NEAR(now.y(), grabbed.y(), 0.5);
    }
    // A pan that starts on empty space draws no rubber band either.
    press(at(20, 20), Qt::RightButton);
    move(at(300, 300), Qt::RightButton);
    release(at(300, 300), Qt::RightButton);
    EXPECT_TRUE(it->isSelected());
}

TEST_F(CanvasView, PointerReadOutHasOneDecimalAndYGrowsUp) {
    const QPoint p = at(123.4, 56.7);
    move(p, Qt::NoButton);
    const QPointF s = scene_at(p);
    EXPECT_EQ(w->statusBar()->currentMessage(),
              QString("X: %1  Y: %2 mm").arg(s.x(), 0, 'f', 1).arg(s.y(), 0, 'f', 1));
    move(p + QPoint(0, -20), Qt::NoButton);  // up on the screen
    EXPECT_GT(scene_at(p + QPoint(0, -20)).y(), s.y());
    EXPECT_TRUE(w->statusBar()->currentMessage().contains(QString("Y: %1").arg(s.y() + 10, 0, 'f', 1)));
}

struct GridCase {
    const char* name;
    double w, h;
    int fine, bold;
    double last_x;  // last vertical line, mm
};

const GridCase GRID_CASES[] = {
    {"605 by 400 ends at 600", 605, 400, 61 - 13 + 41 - 9, 13 + 9, 600},
    {"600 by 400 includes 600", 600, 400, 61 - 13 + 41 - 9, 13 + 9, 600},
    {"largest area", 10000, 10000, 2 * (1001 - 201), 2 * 201, 10000},
};

TEST(CanvasGrid, LinesEveryTenMillimetresBoldEveryFifty) {
    for (const GridCase& c : GRID_CASES) {
        SCOPED_TRACE(c.name);
        const GridLines g = grid_lines(QSizeF(c.w, c.h));
        EXPECT_EQ(g.fine.size(), c.fine);
        EXPECT_EQ(g.bold.size(), c.bold);
        double last = 0;
        for (const QLineF& l : g.fine + g.bold)
            if (l.x1() == l.x2()) {
                last = std::max(last, l.x1());
                EXPECT_EQ(l.y2(), c.h);
            }
        EXPECT_EQ(last, c.last_x);
        for (const QLineF& l : g.bold)
            EXPECT_EQ(std::lround(l.x1() == l.x2() ? l.x1() : l.y1()) % 50, 0);
    }
}

TEST_F(CanvasView, ObjectStandsOnItsLowerLeftCornerAndGrowsUp) {
    ObjItem* it = add_rect(100, 50, 40, 30);
    const QRectF r = it->mapRectToScene(it->path().controlPointRect());
    EXPECT_NEAR(r.left(), 100, 1e-9);
    EXPECT_NEAR(r.top(), 50, 1e-9);  // scene y of the lowest point
    EXPECT_NEAR(r.bottom(), 80, 1e-9);
    EXPECT_LT(at(100, 80).y(), at(100, 50).y()) << "its top is higher on the screen";
}

TEST_F(CanvasView, MovesByCodeAreNotReportedDragsAreOncePerStep) {
    int reported = 0;
    ObjItem* it = add_rect(100, 100, 40, 30);
    it->on_moved = [&reported](ObjItem*) { ++reported; };
    it->obj.x = 10;
    it->rebuild();
    EXPECT_EQ(reported, 0);
    EXPECT_EQ(it->pos().x(), 10.0);
    it->obj.x = 100;
    it->rebuild();

    const QPoint inside = at(120, 115);  // inside the outline, not on it
    press(inside);
    move(inside + QPoint(10, 0));
    move(inside + QPoint(20, -10));
    release(inside + QPoint(20, -10));
    EXPECT_EQ(reported, 2);
    EXPECT_NEAR(it->obj.x, 110, 1e-9);
    EXPECT_NEAR(it->obj.y, 105, 1e-9);
}

TEST_F(CanvasView, DraggedObjectFillsTheFieldsAndHandles) {
    ObjItem* it = add_rect(100, 100, 40, 30);
    drag(at(120, 115), at(150, 135));
    EXPECT_NEAR(it->obj.x, 130, 1e-9);
    EXPECT_DOUBLE_EQ(w->objects_panel()->sp_x->value(), 130);
    EXPECT_DOUBLE_EQ(w->objects_panel()->sp_y->value(), 120);
    EXPECT_EQ(w->handles[0]->pos(), QPointF(130, 120));
}

TEST_F(CanvasView, SelectedOutlineIsYellowAndThicker) {
    ObjItem* it = add_rect(100, 100, 40, 30);
    EXPECT_EQ(it->pen().color(), QColor("#ffeb3b"));
    EXPECT_EQ(it->pen().widthF(), 2.5);
    EXPECT_TRUE(it->pen().isCosmetic());
    press(at(20, 300));  // empty space
    release(at(20, 300));
    EXPECT_FALSE(it->isSelected());
    EXPECT_EQ(it->pen().color(), QColor("#4fc3f7"));
    EXPECT_EQ(it->pen().widthF(), 1.5);
}

TEST_F(CanvasView, RubberBandSelectsEveryObjectItTouches) {
    ObjItem* a = add_rect(100, 100, 40, 30, 0, "a");
    ObjItem* b = add_rect(200, 100, 40, 30, 0, "b");
    ObjItem* c = add_rect(100, 250, 40, 30, 0, "c");
    w->canvas->scene()->clearSelection();
    drag(at(90, 90), at(210, 140));
    EXPECT_TRUE(a->isSelected());
    EXPECT_TRUE(b->isSelected());
    EXPECT_FALSE(c->isSelected());
}

TEST_F(CanvasView, FitShowsTheWholeWorkArea) {
    view()->area = QSizeF(1000, 500);
    view()->fit_area();
    const QRect vr = vp()->rect();
    const QPoint lo = at(-50, -50), hi = at(1050, 550);  // the area with its 5 % margin
    EXPECT_TRUE(vr.adjusted(-3, -3, 3, 3).contains(lo));
    EXPECT_TRUE(vr.adjusted(-3, -3, 3, 3).contains(hi));
    // The wider side fills the view.
    EXPECT_NEAR(hi.x() - lo.x(), vr.width(), 4);
    EXPECT_LT(view()->transform().m22(), 0) << "still Y up";
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// A circle of n points, radius 40 mm, drawn alone by a scene into an image at 3 px per mm;
// shift moves the item (as a drag does) after a first drawing, so a kept picture is reused.
QImage draw_circle(int n, bool selected, double shift = 0.0) {
    Polyline ring;
    for (int i = 0; i <= n; ++i) {
        const double a = 2 * std::numbers::pi * (i % n) / n;
        ring.push_back({40 + 40 * std::cos(a), 40 + 40 * std::sin(a)});
    }
    CutObject circle("krug", {ring});  // outlives the scene and its item
    QGraphicsScene scene;
    auto* it = new ObjItem(circle, {});
    scene.addItem(it);
    it->setSelected(selected);
    QImage img(300, 300, QImage::Format_ARGB32_Premultiplied);
    if (shift != 0.0) {
        img.fill(Qt::black);
        QPainter first(&img);
        scene.render(&first, QRectF(0, 0, 300, 300), QRectF(-10, -10, 100, 100));
        it->setPos(it->pos() + QPointF(shift, 0));
    }
    img.fill(Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    scene.render(&p, QRectF(0, 0, 300, 300), QRectF(-10, -10, 100, 100));
    return img;
}

// Sum of the blue channel (the outline's brightness) and the lit extent along one row.
struct Ink {
    double total = 0;
    int first = -1, last = -1;  // lit columns on the middle row
};
Ink ink(const QImage& img) {
    Ink k;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const int b = qGreen(img.pixel(x, y));  // both outline colours are bright in green
            k.total += b;
            if (y == img.height() / 2 && b > 60) {
                if (k.first < 0) k.first = x;
                k.last = x;
            }
        }
    return k;
}

TEST(ObjItemLook, LargeOutlinesLookLikeThePen) {
    for (bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "selected" : "not selected");
        const Ink exact = ink(draw_circle(static_cast<int>(ObjItem::FAST_PAINT_POINTS) - 1000, selected));
        const QImage fast_img = draw_circle(static_cast<int>(ObjItem::FAST_PAINT_POINTS) + 1000, selected);
        const Ink fast = ink(fast_img);
        if (qEnvironmentVariableIsSet("KOLVENA_LOOK_DIR")) {
            const QString dir = qEnvironmentVariable("KOLVENA_LOOK_DIR");
            fast_img.save(dir + (selected ? "/fast_sel.png" : "/fast.png"));
            draw_circle(static_cast<int>(ObjItem::FAST_PAINT_POINTS) - 1000, selected)
                .save(dir + (selected ? "/exact_sel.png" : "/exact.png"));
        }
        EXPECT_NEAR(fast.total / exact.total, 1.0, 0.35) << "about as much ink";
        EXPECT_NEAR(fast.first, exact.first, 1) << "in the same place";
        EXPECT_NEAR(fast.last, exact.last, 1);
    }
}

TEST(ObjItemLook, KeptPictureFollowsADraggedItem) {
    const int n = static_cast<int>(ObjItem::FAST_PAINT_POINTS) + 1000;
    const Ink still = ink(draw_circle(n, false));
    const Ink moved = ink(draw_circle(n, false, 5.0));  // 5 mm = 15 px to the right
    EXPECT_NEAR(moved.first, still.first + 15, 1);
    EXPECT_NEAR(moved.last, still.last + 15, 1);
    EXPECT_NEAR(moved.total / still.total, 1.0, 0.1);
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// The view writes its grid straight into its kept background; a picture of the view (a print,
// a render) draws it with QPainter. Both must give the same pixels, near and far.
TEST(CanvasGrid, ScreenGridEqualsAPictureOfTheView) {
    for (const QSizeF area : {QSizeF(600, 400), QSizeF(10000, 10000), QSizeF(3000, 800)}) {
        SCOPED_TRACE(area.width());
        Canvas view;
        view.resize(700, 500);
        view.area = area;
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.fit_area();
        view.scale(3.3, 3.3);  // lines a few pixels apart on the large areas
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        view.viewport()->repaint();
        const QImage shown = view.screen()
                                 ->grabWindow(view.winId())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32)
                                 .copy(QRect(view.viewport()->mapTo(&view, QPoint(0, 0)), view.viewport()->size()));
        QImage drawn(view.viewport()->size(), QImage::Format_RGB32);
        QPainter p(&drawn);
        p.setRenderHints(view.renderHints());
        view.render(&p, QRectF(drawn.rect()), view.viewport()->rect());
        p.end();
        ASSERT_EQ(shown.size(), drawn.size());
        int differ = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) differ += shown.pixel(x, y) != drawn.pixel(x, y);
        EXPECT_EQ(differ, 0);
    }
}

}  // namespace
}  // namespace kv::test
