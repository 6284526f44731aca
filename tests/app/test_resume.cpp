// Continuing a stopped cut on the virtual machine: the offer after STOP or a lost connection,
// the rest of the program the machine then gets, and the cases where nothing may be continued.
#include "machine_fixture.h"

#include "gcode.h"
#include "resume.h"

#include <string>
#include <vector>

namespace kv::test {
namespace {

class Resume : public MachineTest {
protected:
    // A 40 x 30 mm rectangle at (100, 100) with the start just beside it, so the cut begins
    // at once; the job started and stopped once the wire has cut some way along the outline.
    void stop_mid_cut(double speed = 10.0) {
        w->cut_panel()->sp_sx->setValue(95);
        w->cut_panel()->sp_sy->setValue(95);
        add_drawing();
        port = connect_test_port(speed);
        start_confirmed();
        whole = w->make_gcode();
        ASSERT_TRUE(wait_for([&] {
            if (w->trace.empty()) return false;
            const Point p = w->trace.back();
            return p.y < 100.5 && p.x > 112 && p.x < 135;  // on the bottom edge, past its corner
        }, 10.0));
        click(w->job_panel()->b_stop);
        ASSERT_FALSE(w->jobs->running());
    }
    std::vector<std::string> whole_lines() const { return whole.lines(); }

    std::shared_ptr<TestPort> port;
    GcodeProgram whole;
};

TEST_F(Resume, StopMidCutOffersTheRestAndSendsTheTailOfTheProgram) {
    EXPECT_FALSE(w->job_panel()->b_resume->isEnabled());
    ASSERT_NO_FATAL_FAILURE(stop_mid_cut());
    ASSERT_TRUE(wait_for([&] { return w->job_panel()->b_resume->isEnabled(); }));
    ASSERT_TRUE(wait_for([&] { return w->grbl->state() == "Idle"; }));
    settle();
    ASSERT_TRUE(w->jobs->resume_at());
    const ResumePoint at = *w->jobs->resume_at();
    EXPECT_NEAR(at.at.y, 100.0, 1e-6) << "on the bottom edge where the wire stopped";
    EXPECT_LT(at.distance, 0.5);

    const std::size_t before = port->lines().size();
    const std::size_t boxes_before = boxes.seen.size();
    click(w->job_panel()->b_resume);
    ASSERT_TRUE(w->jobs->running()) << boxes.last().toStdString();
    ASSERT_GT(boxes.seen.size(), boxes_before);
    EXPECT_EQ(boxes.seen[boxes_before].icon, QMessageBox::Question);
    const QString named = QString("X%1 Y%2").arg(at.at.x, 0, 'f', 2).arg(at.at.y, 0, 'f', 2);
    EXPECT_TRUE(boxes.seen[boxes_before].text.contains("od " + named)) << boxes.seen[boxes_before].text.toStdString();
    EXPECT_FALSE(w->job_panel()->b_resume->isEnabled());
    ASSERT_TRUE(wait_for([&] { return !w->jobs->running(); }, 20.0));
    EXPECT_EQ(boxes.last(), "Secenjeto e zavrseno.");

    // The machine got exactly the continuing program: the header, one move to the wire and
    // then the original program's last lines, with no start code and no dwell.
    const std::vector<std::string> all = port->lines();
    const std::vector<std::string> sent(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    const std::vector<std::string> expect =
        resume_gcode(w->segs, at, w->cut_panel()->sp_feed->value(), w->end_code.toStdString(), {}).lines();
    EXPECT_EQ(sent, expect);
    const std::vector<std::string> orig = whole_lines();
    ASSERT_GT(expect.size(), 6u);
    EXPECT_EQ(expect[5], "G1 X" + _f(at.at.x) + " Y" + _f(at.at.y) + " F" + std::to_string(300));
    const std::size_t tail = expect.size() - 6;
    ASSERT_LT(tail, orig.size());
    for (std::size_t k = 0; k < tail; ++k) EXPECT_EQ(expect[6 + k], orig[orig.size() - tail + k]) << k;
    EXPECT_FALSE(w->jobs->resume_run()) << "a completed cut is forgotten";
    EXPECT_FALSE(w->job_panel()->b_resume->isEnabled());
}

TEST_F(Resume, NothingToContinueWhenTheWireIsMovedAwayOrTheDrawingChanges) {
    ASSERT_NO_FATAL_FAILURE(stop_mid_cut());
    ASSERT_TRUE(wait_for([&] { return w->job_panel()->b_resume->isEnabled(); }));
    ASSERT_TRUE(wait_for([&] { return w->grbl->state() == "Idle"; }));

    // A jog of 10 mm off the outline: more than 2 mm from any part of the rest.
    w->machine_panel()->cb_step->setCurrentIndex(w->machine_panel()->cb_step->findText("10"));
    w->jog(0, -1);
    ASSERT_TRUE(wait_for([&] { return !w->job_panel()->b_resume->isEnabled(); }));
    ASSERT_TRUE(wait_for([&] { return w->grbl->state() == "Idle"; }));
    QTest::qWait(400);
    EXPECT_FALSE(w->job_panel()->b_resume->isEnabled());
    EXPECT_TRUE(w->jobs->resume_run()) << "the stopped cut is still remembered";
    // A direct call is refused too, and sends nothing.
    const std::size_t before = port->lines().size();
    w->resume_job();
    EXPECT_EQ(boxes.last(), "Zicata e podaleku od 2 mm od patot.\nProdolzuvanjeto ne e vozmozno.");
    EXPECT_FALSE(w->jobs->running());

    // Back on the path, it is offered again; a change of the drawing then forgets the cut.
    w->jog(0, 1);
    ASSERT_TRUE(wait_for([&] { return w->job_panel()->b_resume->isEnabled(); }));
    w->items.front()->obj.x += 20;
    w->update_preview();
    EXPECT_FALSE(w->jobs->resume_run());
    EXPECT_FALSE(w->job_panel()->b_resume->isEnabled());
    EXPECT_EQ(port->lines().size(), before + 1) << "only the jog back";
}

TEST_F(Resume, ALostConnectionIsContinuedOnceTheMachineIsBackAtTheWire) {
    w->cut_panel()->sp_sx->setValue(95);
    w->cut_panel()->sp_sy->setValue(95);
    add_drawing();
    port = connect_test_port(10.0);
    start_confirmed();
    ASSERT_TRUE(wait_for([&] { return !w->trace.empty() && w->trace.back().y < 100.5 && w->trace.back().x > 112; }));
    const Point last = w->trace.back();
    port->pulled = true;
    ASSERT_TRUE(wait_for([&] { return !w->jobs->running() && !w->grbl->connected(); }));
    EXPECT_FALSE(w->job_panel()->b_resume->isEnabled()) << "no machine";
    ASSERT_TRUE(w->jobs->resume_run());

    // A new connection: the machine starts at its origin, far from the path.
    port = connect_test_port(10.0);
    QTest::qWait(300);
    EXPECT_FALSE(w->job_panel()->b_resume->isEnabled());
    // Brought back to where the wire stood, the cut can go on.
    w->grbl->send(QString("G90 G1 X%1 Y%2 F3000")
                      .arg(QString::fromStdString(_f(last.x)), QString::fromStdString(_f(last.y))));
    ASSERT_TRUE(wait_for([&] { return w->job_panel()->b_resume->isEnabled(); }));
    ASSERT_TRUE(wait_for([&] { return w->jobs->resume_at() && w->jobs->resume_at()->distance < 1e-3; }))
        << "the point follows the machine until it stands at the wire";
    EXPECT_TRUE(w->job_panel()->b_resume->isEnabled());
}

TEST_F(Resume, ACompletedJobLeavesNothingToContinue) {
    w->cut_panel()->sp_sx->setValue(95);
    w->cut_panel()->sp_sy->setValue(95);
    add_drawing();
    connect_test_port(50.0);
    start_confirmed();
    EXPECT_TRUE(w->jobs->resume_run());
    ASSERT_TRUE(wait_for([&] { return !w->jobs->running(); }, 20.0));
    EXPECT_EQ(boxes.last(), "Secenjeto e zavrseno.");
    EXPECT_FALSE(w->jobs->resume_run());
    QTest::qWait(300);
    EXPECT_FALSE(w->job_panel()->b_resume->isEnabled());
}

}  // namespace
}  // namespace kv::test
