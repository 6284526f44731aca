// Jobs from the window on the virtual machine: a whole job with its progress, travelled path
// and message; the confirmation; pause and resume; STOP; an error answer that leaves the
// machine held; a pulled cable; closing the window during a job.
#include "machine_fixture.h"

#include "trace_line.h"

#include <QGraphicsPathItem>
#include <QImage>
#include <QProgressBar>

#include <algorithm>
#include <cmath>

namespace kv::test {
namespace {

using Job = MachineTest;

const QString STOPPED = "Secenjeto e prekinato.";

// Builds the full confirmation text, compared letter by letter. The coordinates are passed as
// strings so that the test fixes their written form, such as 2.5 and not 2.50.
QString question_for(const char* sx, const char* sy) {
    return QString("Pred da pocnes proveri:\n\n• Zicata e na start pozicijata (X%1 Y%2), nadvor od stiroporot\n"
                   "• Stiroporot e pricvrsten i e vo rabotnata povrsina\n• Zicata e zagreana\n\nDa pocne secenjeto?")
        .arg(QString(sx), QString(sy));
}

// Pixels of the travelled path's colour in the canvas as it is drawn now.
int magenta_pixels(QWidget* viewport) {
    // grab renders the widget afresh, so the count reflects the current state and not an earlier
    // repaint.
    const QImage img = viewport->grab().toImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Each channel may differ by up to 23 from #e040fb, so slightly blended edge pixels
            // still count. For green, 0x40 is 64 and the accepted range is 41 to 87.
            n += std::abs(c.red() - 0xe0) < 24 && std::abs(c.green() - 0x40) < 24 && std::abs(c.blue() - 0xfb) < 24;
        }
    return n;
}

TEST_F(Job, WholeJobRunsToItsEndOnTheVirtualMachine) {
    add_drawing();
    connect_sim("50x");
    const int n = static_cast<int>(w->make_gcode().size());
    ASSERT_GT(n, 5);
    // Counted before the job, because other things on the canvas may already fall within the
    // colour range; the later checks compare against this base.
    const int magenta_before = magenta_pixels(w->canvas->viewport());

    start_confirmed();
    // ASSERT and not EXPECT, since the next lines index into the list.
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Question);
    EXPECT_EQ(boxes.seen[0].text, question_for("0", "0"));
    EXPECT_TRUE(console_has(QString("Pocnuva secenje (%1 linii G-kod)...").arg(n)));
    // Progress is counted in lines of G-code, so its maximum equals the program's line count and a
    // finished job stands at exactly n.
    EXPECT_EQ(w->job_panel()->progress->maximum(), n);

    ASSERT_TRUE(wait_for([&] { return !w->jobs->running(); }, 20));
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[1].icon, QMessageBox::Information);
    EXPECT_EQ(boxes.seen[1].text, "Secenjeto e zavrseno.");
    EXPECT_EQ(console_lines().back(), "Secenjeto e zavrseno.");
    EXPECT_EQ(w->job_panel()->progress->value(), n);
    EXPECT_EQ(w->job_panel()->progress->maximum(), n);

    // The travelled path: every new position once, within the path's reach, ending where the
    // path ends (back at the start), drawn on the canvas.
    ASSERT_GE(w->trace.size(), 3u);
    // Only neighbours are compared. The path may pass the same point again later, as it does when
    // it returns to the start.
    for (std::size_t i = 1; i < w->trace.size(); ++i) EXPECT_FALSE(w->trace[i] == w->trace[i - 1]) << i;
    for (const Point& p : w->trace) {
        EXPECT_GE(p.x, -0.01);
        EXPECT_LE(p.x, 140.01);
        EXPECT_GE(p.y, -0.01);
        EXPECT_LE(p.y, 130.01);
    }
    EXPECT_NEAR(w->trace.back().x, 0.0, 1e-6);
    EXPECT_NEAR(w->trace.back().y, 0.0, 1e-6);
    // The drawn line and the stored points are kept separately and have to grow together.
    EXPECT_EQ(w->trace_line->count(), static_cast<int>(w->trace.size()));
    settle();
    EXPECT_GT(magenta_pixels(w->canvas->viewport()), magenta_before + 50);

    // Back to Connected; the path stays until the next change.
    EXPECT_TRUE(w->job_panel()->b_start->isEnabled());
    EXPECT_FALSE(w->job_panel()->b_pause->isEnabled());
    const std::size_t kept = w->trace.size();
    ASSERT_TRUE(wait_for([&] { return w->machine_panel()->lbl_status->text().contains("Podgotvena"); }));
    // Status reports keep arriving from the idle machine; the pause lets some come in before the
    // size is compared.
    QTest::qWait(300);
    EXPECT_EQ(w->trace.size(), kept) << "reports after the job add nothing";

    // The next change that schedules a preview takes the travelled path away, drawing included.
    w->schedule_preview();
    EXPECT_TRUE(w->trace.empty());
    settle();
    // A few pixels of slack are allowed, so the redrawn canvas need not match the first count
    // exactly.
    EXPECT_LE(magenta_pixels(w->canvas->viewport()), magenta_before + 5);
}

TEST_F(Job, DisconnectIsRefusedDuringAJob) {
    add_drawing();
    // At 1x the job is still under way when the button is clicked; a fast machine could finish
    // first and the refusal would not be reached.
    connect_sim("1x");
    start_confirmed();
    // The button stays enabled during a job, so the click is answered with a reason instead of
    // silence.
    ASSERT_TRUE(w->machine_panel()->b_connect->isEnabled());
    click(w->machine_panel()->b_connect);
    EXPECT_EQ(boxes.seen.back().icon, QMessageBox::Warning);
    EXPECT_EQ(boxes.last(), "Prvo zastani go secenjeto.");
    EXPECT_TRUE(w->grbl->connected());
    EXPECT_TRUE(w->jobs->running());
    EXPECT_EQ(w->machine_panel()->b_connect->text(), "Prekini");
}

TEST_F(Job, ConfirmationShowsTheStartInShortNumbers) {
    add_drawing();
    connect_sim();
    struct Start {
        double x, y;
        const char *sx, *sy;
    };
    // Covers whole numbers without decimals, dropped trailing zeros, negative values, and larger
    // ones such as 9999.99 that must appear unrounded and without an exponent or group separator.
    const Start starts[] = {{0, 0, "0", "0"},          {2.5, 0, "2.5", "0"},           {-12.25, 100, "-12.25", "100"},
                            {1234.5, 0.1, "1234.5", "0.1"}, {9999.99, -0.5, "9999.99", "-0.5"}};
    // Answering No keeps the machine ready, so the same connection serves every round of the loop.
    boxes.answer_ = QMessageBox::No;
    for (const Start& s : starts) {
        SCOPED_TRACE(s.sx);
        w->cut_panel()->sp_sx->setValue(s.x);
        w->cut_panel()->sp_sy->setValue(s.y);
        // The start position is part of the path, so the plan is made again before the question is
        // asked.
        plan();
        click(w->job_panel()->b_start);
        EXPECT_EQ(boxes.last(), question_for(s.sx, s.sy));
        EXPECT_FALSE(w->jobs->running()) << "No starts nothing";
    }
    EXPECT_FALSE(console_lines().join("\n").contains("Pocnuva")) << "no job was handed over";
}

TEST_F(Job, StartRefusalsWithoutMachineOrPath) {
    click(w->job_panel()->b_start);  // disabled: a direct call shows what the command itself refuses
    EXPECT_TRUE(boxes.seen.empty());
    w->start_job();
    // With neither a machine nor a drawing, the missing machine is reported first; the missing
    // path comes up once a machine is connected.
    EXPECT_EQ(boxes.last(), "Masinata ne e povrzana.");
    connect_sim();
    w->start_job();
    EXPECT_EQ(boxes.seen.back().icon, QMessageBox::Information);
    EXPECT_EQ(boxes.last(), "Nema sto da se sece. Otvori crtez.");
    EXPECT_FALSE(w->jobs->running());
}

TEST_F(Job, PauseHoldsTheMachineAndResumeGoesOn) {
    add_drawing();
    connect_sim("1x");
    start_confirmed();
    // Waits for real movement first; pausing before the machine runs would not show that it
    // brakes.
    ASSERT_TRUE(wait_for([&] { return w->machine_panel()->lbl_status->text().contains("Raboti"); }));
    click(w->job_panel()->b_pause);
    // The job counts as paused as soon as the click returns, while the status label follows later,
    // when the machine itself reports the hold.
    EXPECT_TRUE(w->jobs->paused());
    EXPECT_EQ(w->job_panel()->b_pause->text(), "▶ Prodolzi");
    ASSERT_TRUE(wait_for([&] { return w->machine_panel()->lbl_status->text().contains("Pauza"); }));
    EXPECT_TRUE(w->machine_panel()->lbl_status->text().startsWith("<span style='color:#ffa726'>Pauza</span>"));
    QTest::qWait(700);  // the machine brakes at its acceleration first: 0.5 s from 5 mm/s
    // The label contains the position as well as the state, so an unchanged text means the machine
    // did not move.
    const QString held = w->machine_panel()->lbl_status->text();
    const std::size_t traced = w->trace.size();
    QTest::qWait(500);
    EXPECT_EQ(w->machine_panel()->lbl_status->text(), held) << "a held machine stands";
    EXPECT_EQ(w->trace.size(), traced) << "repeated positions are not added";
    EXPECT_TRUE(w->jobs->running());

    // The same button pauses and resumes; its text shows what the next click will do.
    click(w->job_panel()->b_pause);
    EXPECT_FALSE(w->jobs->paused());
    EXPECT_EQ(w->job_panel()->b_pause->text(), "⏸ Pauza");
    ASSERT_TRUE(wait_for([&] { return w->machine_panel()->lbl_status->text().contains("Raboti"); }));
    EXPECT_TRUE(wait_for([&] { return w->machine_panel()->lbl_status->text() != held && !w->machine_panel()->lbl_status->text().contains("Pauza"); }));
}

TEST_F(Job, StopMidJobEndsItOnceAndLeavesTheMachineIdleWhereItStopped) {
    add_drawing();
    auto port = connect_test_port(5.0);
    start_confirmed();
    // Two different positions prove that the machine has left its start, so the stop falls in the
    // middle of the job.
    ASSERT_TRUE(wait_for([&] { return w->trace.size() >= 2; }));
    click(w->job_panel()->b_stop);
    EXPECT_FALSE(w->jobs->running()) << "the stop's end of job is handled before the click returns";
    EXPECT_EQ(boxes.count(QMessageBox::Warning, STOPPED), 1);
    EXPECT_TRUE(console_has(STOPPED));
    EXPECT_TRUE(w->job_panel()->b_start->isEnabled());

    ASSERT_TRUE(wait_for([&] { return w->machine_panel()->lbl_status->text().contains("Podgotvena"); }));
    const QString at_rest = w->machine_panel()->lbl_status->text();
    EXPECT_NE(at_rest, status_html("#e0e0e0", "Podgotvena", "0.00", "0.00")) << "it stopped on the way";
    QTest::qWait(600);
    EXPECT_EQ(w->machine_panel()->lbl_status->text(), at_rest);
    // GRBL raises an alarm when it is reset while moving, because it can no longer vouch for its
    // position. No alarm means that the reset waited for the hold to finish.
    EXPECT_FALSE(console_lines().join("\n").contains("ALARM")) << "reset only once the hold stood";
    // The link's own hold and reset, in that order, once each.
    const std::string out = port->written();
    // The exclamation mark is GRBL's feed hold and 0x18 its soft reset. Both are single real-time
    // bytes, so they can be counted in the raw output.
    const auto hold = out.find('!');
    ASSERT_NE(hold, std::string::npos);
    EXPECT_EQ(std::count(out.begin(), out.end(), '!'), 1);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\x18'), 1);
    EXPECT_GT(out.find('\x18'), hold);
    // Counted again after the waits, because a late answer from the machine could otherwise report
    // the same end a second time.
    EXPECT_EQ(boxes.count(QMessageBox::Warning, STOPPED), 1) << "and no second report later";
}

TEST_F(Job, StopWithoutAJobLogsStop) {
    connect_sim();
    click(w->job_panel()->b_stop);
    // Without a job there is no end to report, so the click leaves a console line and opens no
    // message box.
    EXPECT_EQ(console_lines().back(), "STOP");
    EXPECT_TRUE(boxes.seen.empty());
}

TEST_F(Job, ErrorAnswerLeavesTheMachineHeldUntilStop) {
    add_drawing();
    // The end code comes last in the program, so the faulty arc is line n and the message can be
    // checked against the program's line count.
    w->end_code = "G2 X0 Y0 I5 J0";  // the virtual machine knows no arcs
    connect_sim("1x");
    start_confirmed();
    ASSERT_TRUE(wait_for([&] { return !w->jobs->running(); }));
    ASSERT_FALSE(boxes.seen.empty());
    EXPECT_EQ(boxes.seen.back().icon, QMessageBox::Warning);
    const int n = static_cast<int>(w->make_gcode().size());
    EXPECT_EQ(boxes.last(), QString("GRBL vrati error:20 na linija %1: G2 X0 Y0 I5 J0").arg(n));
    EXPECT_TRUE(console_has("GRESKA: error:20"));
    EXPECT_TRUE(w->job_panel()->b_start->isEnabled()) << "Connected again at once";

    // The job is over for the window at once, but the hold becomes known through the machine's own
    // reports and has to be waited for.
    ASSERT_TRUE(wait_for([&] { return w->grbl->state() == "Hold"; }));
    // The button is enabled, yet starting is refused because the machine is not idle. STOP below
    // is what takes it out of the hold.
    click(w->job_panel()->b_start);
    EXPECT_EQ(boxes.last(), "Masinata ne e podgotvena (sostojba: Hold).\nAko e vo ALARM, pritisni 'Odkluci'.");
    EXPECT_FALSE(w->jobs->running());
    click(w->job_panel()->b_stop);
    EXPECT_EQ(console_lines().back(), "STOP");
    EXPECT_TRUE(wait_for([&] { return w->machine_panel()->lbl_status->text().contains("Podgotvena"); }));
}

TEST_F(Job, PulledCableEndsTheJobOnceAndNothingResumesAfterReconnecting) {
    add_drawing();
    auto port = connect_test_port(2.0);
    start_confirmed();
    ASSERT_TRUE(wait_for([&] { return w->trace.size() >= 2; }));
    // Paused first, so that the loss has to clear the pause as well; a leftover flag would show
    // Prodolzi with no job to resume.
    click(w->job_panel()->b_pause);
    ASSERT_TRUE(w->jobs->paused());
    port->pulled = true;
    ASSERT_TRUE(wait_for([&] { return !w->jobs->running(); }));
    // The button's text is part of the condition, so the checks below run after the window has
    // caught up with the closed link.
    ASSERT_TRUE(wait_for([&] { return !w->grbl->connected() && w->machine_panel()->b_connect->text() == "Povrzi"; }));
    settle();
    EXPECT_EQ(boxes.count(QMessageBox::Warning, "Vrskata so masinata e izgubena!"), 1);
    EXPECT_TRUE(console_has("Vrskata e izgubena: the device has been removed"));
    // The console opens by itself, because a line about the lost connection counts as an error
    // line.
    EXPECT_TRUE(w->cons_w->isVisible());
    EXPECT_FALSE(w->jobs->paused());
    EXPECT_EQ(w->job_panel()->b_pause->text(), "⏸ Pauza");
    EXPECT_FALSE(w->job_panel()->b_pause->isEnabled());
    EXPECT_FALSE(w->job_panel()->b_start->isEnabled());
    EXPECT_FALSE(w->job_panel()->b_stop->isEnabled());
    EXPECT_TRUE(w->machine_panel()->cb_port->isEnabled());
    EXPECT_EQ(w->machine_panel()->lbl_status->text(), "Nepovrzano");
    EXPECT_FALSE(w->marks.machine_item->isVisible());

    // Taken before reconnecting: if the old job went on by itself, the progress or the travelled
    // path would differ from these values.
    const int progress = w->job_panel()->progress->value();
    const std::size_t kept = w->trace.size();
    connect_sim("50x");
    QTest::qWait(600);
    // Still at 0.00 after the wait, so no line of the interrupted program has moved the new
    // machine.
    EXPECT_EQ(w->machine_panel()->lbl_status->text(), status_html("#e0e0e0", "Podgotvena", "0.00", "0.00"));
    EXPECT_FALSE(w->jobs->running());
    EXPECT_EQ(w->job_panel()->progress->value(), progress);
    EXPECT_EQ(w->trace.size(), kept);
    EXPECT_EQ(boxes.seen.size(), 2u) << "the confirmation and the one loss";
}

TEST_F(Job, ClosingDuringAJobStopsItOnceAndResetsTheMachineBeforeClosing) {
    add_drawing();
    auto port = connect_test_port(2.0);
    start_confirmed();
    ASSERT_TRUE(wait_for([&] { return w->trace.size() >= 2; }));
    // No comes first, to show that a refused close leaves both the window and the job as they
    // were; the second close then runs against the same job.
    boxes.answer_ = QMessageBox::No;
    w->close();
    EXPECT_TRUE(w->isVisible()) << "No keeps the window and the job";
    EXPECT_TRUE(w->jobs->running());

    boxes.answer_ = QMessageBox::Yes;
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->grbl->connected());
    EXPECT_FALSE(w->jobs->running());
    // The question appears once for each of the two closes, while the stopped message appears once
    // in total.
    EXPECT_EQ(boxes.count(QMessageBox::Question, "Secenjeto e vo tek. Da se zastane i da se izleze?"), 2);
    EXPECT_EQ(boxes.count(QMessageBox::Warning, STOPPED), 1);
    const std::string out = port->written();
    // Searches from the last hold onwards, so an earlier reset byte in the output could not
    // satisfy the check.
    const auto hold = out.rfind('!');
    ASSERT_NE(hold, std::string::npos);
    EXPECT_NE(out.find('\x18', hold), std::string::npos) << "the soft reset went out before the port closed";
}

TEST_F(Job, HandlesStayHiddenAndCannotBeDraggedDuringAJob) {
    add_drawing();
    ObjItem* it = w->items.front();
    it->setSelected(true);
    settle();
    ASSERT_TRUE(w->handles[4]->isVisible());
    // The corner's place on screen is taken while the handle is still visible, since the drag
    // below has to aim at it after it is hidden.
    const QPoint corner = handle_px(4);
    connect_sim("1x");
    start_confirmed();
    for (QGraphicsItem* h : w->handles) EXPECT_FALSE(h->isVisible());
    // The scale factors are what dragging a corner handle would change, so comparing them exactly
    // shows that the drag had no effect.
    const double sx = it->obj.sx, sy = it->obj.sy;
    drag(corner, corner + QPoint(60, -60));
    EXPECT_EQ(it->obj.sx, sx);
    EXPECT_EQ(it->obj.sy, sy);
    QTest::qWait(300);  // status reports during the job do not bring them back
    for (QGraphicsItem* h : w->handles) EXPECT_FALSE(h->isVisible());
    click(w->job_panel()->b_stop);
    // The object stayed selected throughout, so its handles return as soon as the stop has ended
    // the job, without a new selection.
    for (QGraphicsItem* h : w->handles) EXPECT_EQ(h->isVisible(), true);
}

}  // namespace
}  // namespace kv::test
