// The side panel's boxes take the wheel only with keyboard focus; otherwise it scrolls the panel.
#include "window_fixture.h"

#include <QDoubleSpinBox>
#include <QScrollArea>

namespace kv::test {
namespace {

class WheelGuardTest : public WindowTest {
protected:
    QScrollArea* panel() const {
        for (QScrollArea* a : w->findChildren<QScrollArea*>())
            if (a->widget() && a->widget()->isAncestorOf(w->cut_panel()->sp_ah)) return a;
        return nullptr;
    }
    // A real wheel turn over the middle of the box, delivered through the application.
    static void turn(QWidget* target, int delta) {
        const QPoint p = target->rect().center();
        QWheelEvent e(QPointF(p), QPointF(target->mapToGlobal(p)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
        settle();
    }
};

TEST_F(WheelGuardTest, UnfocusedBoxScrollsThePanelFocusedBoxTakesTheWheel) {
    w->resize(1400, 420);  // short enough that the panel scrolls
    settle();
    QScrollArea* area = panel();
    ASSERT_NE(area, nullptr);
    ASSERT_GT(area->verticalScrollBar()->maximum(), 0) << "the panel must be scrollable for this test";
    area->ensureWidgetVisible(w->cut_panel()->sp_ah);
    settle();
    w->canvas->setFocus();
    const double before = w->cut_panel()->sp_ah->value();
    const int scroll_before = area->verticalScrollBar()->value();

    turn(w->cut_panel()->sp_ah, -120);
    EXPECT_EQ(w->cut_panel()->sp_ah->value(), before) << "an unfocused box must not change on the wheel";
    EXPECT_FALSE(w->cut_panel()->sp_ah->hasFocus()) << "the wheel must not give the box focus";
    EXPECT_NE(area->verticalScrollBar()->value(), scroll_before) << "the panel scrolls instead";

    w->cut_panel()->sp_ah->setFocus();
    settle();
    turn(w->cut_panel()->sp_ah, -120);
    EXPECT_LT(w->cut_panel()->sp_ah->value(), before) << "a focused box takes the wheel as usual";
}

}  // namespace
}  // namespace kv::test
