// The window tells the machine's truth during a job: the position shown only when the work
// offset is known, the feed limit of the machine named before a start, the pause button
// following a hold made behind the window's back, STOP within reach (the job box outside the
// scrolled panel, Esc), and a close that never freezes the window while the link lets go.
#include "machine_fixture.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include <algorithm>
#include <string>

namespace kv::test {
namespace {

using JobTruth = MachineTest;

const QString STOPPED = "Secenjeto e prekinato.";

// What the machine answers to "?" next, read off the port by hand (the report carrying the
// work offset is then gone, as it is for a link that connects in the middle of GRBL's cycle).
void take_report(TestPort& port) {
    port.write("?");
    std::string got;
    for (int i = 0; i < 200 && got.find('>') == std::string::npos; ++i) got += port.read(256);
}

TEST_F(JobTruth, PositionIsUnknownUntilAReportCarriesTheWorkOffset) {
    auto port = std::make_shared<TestPort>(50.0);
    take_report(*port);
    w->grbl->attach(port, "SIM", 115200);
    ASSERT_TRUE(wait_for([&] { return w->machine_panel()->lbl_status->text().contains("Podgotvena"); }));
    EXPECT_EQ(w->machine_panel()->lbl_status->text(), status_html("#e0e0e0", "Podgotvena", "?", "?"));
    EXPECT_FALSE(w->grbl->position_known());
    EXPECT_FALSE(w->marks.machine_item->isVisible()) << "no marker where no position is known";
    // The offset comes with every 10th report while idle: within about two seconds.
    ASSERT_TRUE(wait_for([&] { return w->grbl->position_known(); }, 4.0));
    ASSERT_TRUE(wait_for([&] { return w->machine_panel()->lbl_status->text().contains("0.00"); }));
    EXPECT_EQ(w->machine_panel()->lbl_status->text(), status_html("#e0e0e0", "Podgotvena", "0.00", "0.00"));
    EXPECT_TRUE(w->marks.machine_item->isVisible());
}

TEST_F(JobTruth, StartQuestionNamesAFeedAboveTheMachinesLimit) {
    add_drawing();
    auto port = std::make_shared<TestPort>(50.0);
    port->write("$110=200\n$111=200\n");  // the machine's own rate limits, before the link reads them
    w->grbl->attach(port, "SIM", 115200);
    ASSERT_TRUE(wait_for([&] { return w->grbl->settings_known() && w->grbl->state() == "Idle"; }));
    w->cut_panel()->sp_feed->setValue(300);
    start_confirmed();
    ASSERT_FALSE(boxes.seen.empty());
    EXPECT_TRUE(boxes.seen.front().text.startsWith("Brzinata 300 e nad granicata na masinata 200 mm/min.\n\n"
                                                   "Pred da pocnes proveri:"))
        << boxes.seen.front().text.toStdString();
    click(w->job_panel()->b_stop);

    // Within the limit the question is the plain one.
    ASSERT_TRUE(wait_for([&] { return w->grbl->state() == "Idle"; }));
    w->cut_panel()->sp_feed->setValue(150);
    const std::size_t before = boxes.seen.size();
    start_confirmed();
    ASSERT_GT(boxes.seen.size(), before);
    EXPECT_TRUE(boxes.seen[before].text.startsWith("Pred da pocnes proveri:")) << boxes.seen[before].text.toStdString();
}

TEST_F(JobTruth, PauseButtonShowsAHoldMadeBehindTheWindowsBack) {
    add_drawing();
    auto port = connect_test_port(1.0);
    start_confirmed();
    ASSERT_TRUE(wait_for([&] { return w->grbl->state() == "Run"; }));
    EXPECT_EQ(w->job_panel()->b_pause->text(), "⏸ Pauza");
    port->write("!");  // the machine's own hold button
    ASSERT_TRUE(wait_for([&] { return w->job_panel()->b_pause->text() == "▶ Prodolzi"; }));
    EXPECT_TRUE(w->jobs->paused());

    // The button answers what it shows: this click resumes.
    const std::string before = port->written();
    click(w->job_panel()->b_pause);
    const std::string after = port->written();
    EXPECT_EQ(std::count(after.begin(), after.end(), '~'), std::count(before.begin(), before.end(), '~') + 1);
    ASSERT_TRUE(wait_for([&] { return w->grbl->state() == "Run"; }));
    // The link's state comes first; the window reads the same report once it is delivered.
    EXPECT_TRUE(wait_for([&] { return w->job_panel()->b_pause->text() == "⏸ Pauza"; }));

    // A resume behind the window's back (the machine's own cycle start) shows as running too.
    click(w->job_panel()->b_pause);
    ASSERT_TRUE(wait_for([&] { return w->grbl->at_rest(); }));  // GRBL takes a resume once the hold is complete
    EXPECT_TRUE(wait_for([&] { return w->job_panel()->b_pause->text() == "▶ Prodolzi"; }));
    port->write("~");
    ASSERT_TRUE(wait_for([&] { return w->job_panel()->b_pause->text() == "⏸ Pauza"; }));
    click(w->job_panel()->b_stop);
}

TEST_F(JobTruth, JobBoxStaysInViewAtFullHdWhateverTheSidePanelShows) {
    w->resize(1920, 1080);
    settle();
    QPushButton* stop = w->job_panel()->b_stop;
    auto* scroll = w->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->widget()->isAncestorOf(w->job_panel())) << "the job box does not scroll";
    for (int value : {scroll->verticalScrollBar()->minimum(), scroll->verticalScrollBar()->maximum()}) {
        scroll->verticalScrollBar()->setValue(value);
        settle();
        EXPECT_EQ(stop->visibleRegion().boundingRect(), stop->rect()) << "STOP wholly visible at scroll " << value;
        const QPoint in_window = stop->mapTo(w.get(), QPoint(0, 0));
        EXPECT_LE(in_window.y() + stop->height(), w->height());
    }
}

TEST_F(JobTruth, EscStopsARunningJobOnceFromAnywhereAndIsQuietWithoutOne) {
    add_drawing();
    auto port = connect_test_port(1.0);
    QApplication::setActiveWindow(w.get());  // shortcuts belong to the active window
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->cmd->setFocus();
    QTest::keyClick(w->cmd, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(console_has("STOP")) << "without a job Esc keeps its usual meaning";

    start_confirmed();
    ASSERT_TRUE(wait_for([&] { return w->grbl->state() == "Run"; }));
    QApplication::setActiveWindow(w.get());  // back from the confirmation box
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    QTest::keyClick(w->canvas->viewport(), Qt::Key_Escape);
    ASSERT_TRUE(wait_for([&] { return !w->jobs->running(); }, 2.0));
    EXPECT_EQ(boxes.count(QMessageBox::Warning, STOPPED), 1);
    const std::string out = port->written();
    EXPECT_EQ(std::count(out.begin(), out.end(), '!'), 1) << "one STOP, as the button gives";
    QApplication::setActiveWindow(w.get());
    QTest::keyClick(w->canvas->viewport(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(boxes.count(QMessageBox::Warning, STOPPED), 1);
}

TEST_F(JobTruth, ClosingDuringAJobHidesAtOnceAndNeverBlocksTheWindow) {
    add_drawing();
    auto port = connect_test_port(2.0);
    start_confirmed();
    ASSERT_TRUE(wait_for([&] { return w->trace.size() >= 2; }));

    // The longest gap between the ticks of a 5 ms timer on the GUI thread, through the close.
    QElapsedTimer clock;
    qint64 last = 0, worst = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        worst = std::max(worst, clock.elapsed() - last);
        last = clock.elapsed();
    });
    QSignalSpy closed(w->grbl, &Grbl::port_closed);
    QSignalSpy gone(w.get(), &MainWindow::closed);
    clock.start();
    ticker.start();
    boxes.answer_ = QMessageBox::Yes;
    w->close();
    worst = std::max(worst, clock.elapsed() - last);
    EXPECT_FALSE(w->isVisible()) << "hidden at once";
    ASSERT_TRUE(wait_for([&] { return closed.count() == 1; }, 7.0));
    const qint64 took = clock.elapsed();  // the hold, the reset and the port's close
    settle();
    ticker.stop();
    // A close that waited on the GUI thread would stand still for all of that; a loaded test
    // machine may stall any thread for some tens of milliseconds.
    EXPECT_LT(worst, std::max<qint64>(took / 2, 100)) << "ms the GUI thread stood still of " << took;
    EXPECT_FALSE(w->grbl->connected());
    EXPECT_EQ(gone.count(), 1) << "the event loop ends once the link is done";
    const std::string out = port->written();
    const auto hold = out.rfind('!');
    ASSERT_NE(hold, std::string::npos);
    EXPECT_NE(out.find('\x18', hold), std::string::npos) << "the soft reset went out before the port closed";
}

}  // namespace
}  // namespace kv::test
