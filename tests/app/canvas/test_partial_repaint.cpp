// The view repaints only what changed: after a run of status reports that move the marker and
// grow the travelled path, what the screen shows must be exactly what a repaint of the whole
// view draws, near and far, for pens in pixels whose boxes in millimetres fall short.
#include "canvas.h"
#include "path_item.h"
#include "trace_line.h"
#include "ui_factory.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsScene>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace kv::test {
namespace {

struct ZoomCase {
    const char* name;
    QSizeF area;  // mm; the view fits it, so a larger area is a farther zoom
    double step;  // mm the machine moves between reports
};

void PrintTo(const ZoomCase& c, std::ostream* os) { *os << c.name; }

const ZoomCase ZOOM_CASES[] = {
    {"Near", {600, 400}, 20.0},
    {"Far", {10000, 10000}, 150.0},
};

class PartialRepaint : public ::testing::TestWithParam<ZoomCase> {
protected:
    void SetUp() override {
        view.resize(900, 600);
        view.area = GetParam().area;
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.fit_area();

        // A long planned cut (drawn from its kept picture) that the marker crosses.
        auto* cut = new PathItem;
        cut->setPen(cosmetic_pen("#ef5350", 1.2));
        QPainterPath p;
        const double w = view.area.width(), h = view.area.height();
        for (int i = 0; i <= 400; ++i) {
            const QPointF q(w * (0.1 + 0.8 * i / 400), h * (0.5 + 0.3 * std::sin(i * std::numbers::pi / 25)));
            i == 0 ? p.moveTo(q) : p.lineTo(q);
        }
        cut->setPath(p);
        view.scene()->addItem(cut);

        marker = new PathItem;
        marker->setPen(cosmetic_pen("#ff1744", 2.0));
        QPainterPath m;
        m.addEllipse(QPointF(0, 0), 3, 3);
        m.moveTo(-7, 0);
        m.lineTo(7, 0);
        m.moveTo(0, -7);
        m.lineTo(0, 7);
        marker->setPath(m);
        marker->setZValue(30);
        view.scene()->addItem(marker);

        auto* holder = new PathItem;
        holder->setPen(cosmetic_pen("#e040fb", 2.5));
        holder->setZValue(24);
        view.scene()->addItem(holder);
        trace_line = new TraceLine(&trace, holder->pen(), holder);
        settle();
    }

    static void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

    // What the screen holds now, without painting anything afresh.
    QImage on_screen() const {
        return view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }

    // One report: the marker moves to (x, y) and the travelled path follows.
    void report(double x, double y) {
        trace.push_back({x, y});
        trace_line->sync();
        marker->setPos(x, y);
        QApplication::processEvents();
    }

    Canvas view;
    PathItem* marker = nullptr;
    std::vector<Point> trace;
    TraceLine* trace_line = nullptr;
};

TEST_P(PartialRepaint, ScreenAfterReportsEqualsAWholeRepaint) {
    const ZoomCase& c = GetParam();
    const double w = c.area.width(), h = c.area.height();
    // Steps in every direction (diagonals show the square caps), over the cut and the grid.
    double x = 0.3 * w, y = 0.4 * h;
    for (int i = 0; i < 96; ++i) {
        const double a = i * std::numbers::pi / 12;
        x += c.step * std::cos(a) + 0.05 * c.step;
        y += c.step * std::sin(a);
        report(x, y);
    }
    const QImage shown = on_screen();
    ASSERT_FALSE(shown.isNull());
    view.viewport()->repaint();
    const QImage whole = on_screen();
    ASSERT_EQ(shown.size(), whole.size());
    int differ = 0;
    for (int yy = 0; yy < shown.height(); ++yy)
        for (int xx = 0; xx < shown.width(); ++xx) differ += shown.pixel(xx, yy) != whole.pixel(xx, yy);
    EXPECT_EQ(differ, 0);
}

// A scroll copies the screen and paints only the uncovered strip; zooming back redraws all.
TEST_P(PartialRepaint, ScrollAndZoomLeaveNoTraces) {
    for (int i = 0; i < 30; ++i) report(0.3 * view.area.width() + i, 0.5 * view.area.height());
    view.centerOn(view.mapToScene(view.viewport()->rect().center() + QPoint(37, -23)));
    settle();
    view.scale(1.15, 1.15);
    settle();
    report(0.3 * view.area.width() + 40, 0.5 * view.area.height() + 5);
    const QImage shown = on_screen();
    view.viewport()->repaint();
    EXPECT_EQ(shown, on_screen());
}

INSTANTIATE_TEST_SUITE_P(Zooms, PartialRepaint, ::testing::ValuesIn(ZOOM_CASES),
                         [](const ::testing::TestParamInfo<ZoomCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kv::test
