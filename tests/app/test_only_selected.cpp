// "Samo izbranite" in the job box: the preview, export and Start take only the selected
// objects, and the kerf test piece is placed beside the drawing rather than on it.
#include "machine_fixture.h"
#include "preview_fixture.h"

#include "cut_panel.h"
#include "job_panel.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>

namespace kv::test {
namespace {

using OnlySelected = MachineTest;

// Only the drawn cut is measured. Leads are drawn in marks.lead_item, so the way in from the start
// cannot widen this box. It shows the last planned state, so a plan has to run before it is read.
QRectF cut_box(const MainWindow& w) { return w.marks.cut_item->path().boundingRect(); }

TEST_F(OnlySelected, PreviewExportAndStartTakeTheSelectedObjects) {
    EXPECT_FALSE(w->job_panel()->cb_selected->isChecked()) << "off at start";
    ObjItem* a = add_rect(50, 50, 40, 40);
    ObjItem* b = add_rect(150, 50, 30, 30);
    w->canvas->scene()->clearSelection();
    b->setSelected(true);
    settle();
    plan();
    // a spans x 50 to 90 and b spans x 150 to 180, so together they are 130 wide, and the taller a
    // gives the height of 40.
    EXPECT_EQ(cut_box(*w), QRectF(50, 50, 130, 40)) << "off: every object";

    w->job_panel()->cb_selected->setChecked(true);
    EXPECT_TRUE(w->preview_timer->isActive()) << "the box schedules a preview";
    plan();
    EXPECT_EQ(cut_box(*w), QRectF(150, 50, 30, 30));
    w->plan_fresh();  // what export does before it writes
    EXPECT_EQ(cut_box(*w), QRectF(150, 50, 30, 30));
    // X150 is the left edge of b. X90 is the right edge of a and would turn up if a were cut too.
    EXPECT_TRUE(QString::fromStdString(w->make_gcode().text()).contains("X150"));
    EXPECT_FALSE(QString::fromStdString(w->make_gcode().text()).contains("X90"));

    // b stays selected, so the question below counts two of two.
    a->setSelected(true);
    settle();
    EXPECT_TRUE(w->preview_timer->isActive()) << "a new selection is a new drawing to plan";

    connect_sim();
    boxes.answer_ = QMessageBox::No;
    w->start_job();
    EXPECT_TRUE(boxes.last().contains("• Se secat samo izbranite: 2 od 2 objekti\n")) << boxes.last().toStdString();
    w->job_panel()->cb_selected->setChecked(false);
    w->start_job();
    EXPECT_FALSE(boxes.last().contains("izbranite")) << "the whole drawing is not announced";
}

TEST_F(OnlySelected, KerfPieceLandsBesideTheDrawing) {
    // The drawing ends at x = 100 + 60 = 160, so a gap of 10 puts the piece at 170.
    add_rect(100, 100, 60, 40);
    QAction* action = nullptr;
    for (QAction* act : w->findChildren<QAction*>())
        if (act->text() == "Kalibracija na kerf...") action = act;
    ASSERT_TRUE(action);
    const auto dialog = on_next_modal();
    action->trigger();
    ASSERT_TRUE(dialog->seen);
    ASSERT_EQ(w->items.size(), 2u);
    const CutObject& piece = w->items[1]->obj;
    EXPECT_EQ(piece.name, "Kerf test 50 x 50");
    EXPECT_NEAR(piece.x, 170, 1e-9) << "10 mm to the right of the drawing";
    EXPECT_GE(piece.y, 0);
}

}  // namespace
}  // namespace kv::test
