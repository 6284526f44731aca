// The machine box's status line during a job: a new position repaints the line without laying
// out the box (and the side panel around it) again, while a text of another width or a bigger
// font still gets the room it needs.
#include "machine_panel.h"
#include "support/event_counter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace kv::test {
namespace {

class StatusLine : public ::testing::Test {
protected:
    QWidget side;  // stands in for the side panel
    MachinePanel* panel = nullptr;
    EventCounter requests{QEvent::LayoutRequest};

    void SetUp() override {
        auto* lay = new QVBoxLayout(&side);
        panel = new MachinePanel;
        lay->addWidget(panel);
        lay->addStretch(1);
        side.show();
        settle();
        panel->installEventFilter(&requests);
        side.installEventFilter(&requests);
    }
    static void settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
};

TEST_F(StatusLine, NewPositionsRepaintWithoutLayingOutTheBox) {
    panel->show_status("Run", 10.0, 20.0);
    settle();
    requests.count = 0;
    for (int i = 0; i < 20; ++i) {
        panel->show_status("Run", 10.0 + 1.11 * i, 20.0 + 2.22 * i);
        settle();
    }
    EXPECT_EQ(requests.count, 0) << "a report of the same width must not lay out the side panel";
    EXPECT_EQ(panel->lbl_status->text(),
              "<span style='color:#66bb6a'>Raboti</span> &nbsp; X: 31.09 &nbsp; Y: 62.18");
}

TEST_F(StatusLine, WiderTextStillGetsItsRoom) {
    panel->show_status("Idle", 0.0, 0.0);
    settle();
    const int before = panel->minimumSizeHint().width();
    // An unknown state is shown by its own word: here one much wider than the box.
    panel->show_status_unknown(QString(120, QChar('W')));
    settle();
    EXPECT_GT(panel->minimumSizeHint().width(), before);
    EXPECT_GE(panel->lbl_status->width(), panel->lbl_status->minimumSizeHint().width())
        << "the line is laid out to its full width, not cut off";
    panel->show_connection(false, false);
    settle();
    EXPECT_EQ(panel->lbl_status->text(), "Nepovrzano");
    EXPECT_LT(panel->minimumSizeHint().width(), panel->lbl_status->fontMetrics().horizontalAdvance(QString(120, 'W')))
        << "and the box narrows again with a short text";
}

TEST_F(StatusLine, BiggerFontLaysTheLineOutAgain) {
    panel->show_status("Run", 10.0, 20.0);
    settle();
    const int before = panel->lbl_status->height();
    panel->lbl_status->setStyleSheet("font-size: 40px; font-weight: bold; padding: 4px;");
    settle();
    EXPECT_GT(panel->lbl_status->height(), before);
    EXPECT_GE(panel->lbl_status->height(), panel->lbl_status->sizeHint().height());
}

}  // namespace
}  // namespace kv::test
