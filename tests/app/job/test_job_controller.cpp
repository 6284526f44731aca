// The job controller on the virtual machine, without a window: the start refusals in their
// order, a whole job's life, and a stopped job kept for continuing where the wire stands until
// the drawing changes.
#include "job_controller.h"

#include "grbl.h"
#include "sim_grbl.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace kv::test {
namespace {

// A 60 x 40 mm rectangle cut from the origin and back.
CutPath rectangle_path() {
    return {{"lead", {{0, 0}, {20, 20}}},
            {"cut", {{20, 20}, {80, 20}, {80, 60}, {20, 60}, {20, 20}}},
            {"return", {{20, 20}, {0, 0}}}};
}

class JobLife : public ::testing::Test {
protected:
    void connect_sim(double speed) {
        link.set_sim_speed(speed);
        link.open_port(SIM_PORT, 115200);
        ASSERT_TRUE(QTest::qWaitFor([&] { return link.state() == QLatin1String("Idle"); }, 5000));
    }
    void start() {
        setup.plan = rectangle_path();
        setup.feed = 600;
        jobs.start(make_gcode(setup.plan, setup.feed), setup);
    }
    Grbl link;
    JobController jobs{link};
    JobSetup setup;
};

TEST_F(JobLife, RefusalsComeInTheirOrderWithTheirMessages) {
    EXPECT_EQ(jobs.check_start(true, true), JobController::Refusal::not_connected);
    EXPECT_EQ(jobs.refusal_text(JobController::Refusal::not_connected), "Masinata ne e povrzana.");
    connect_sim(50);
    EXPECT_EQ(jobs.check_start(true, true), JobController::Refusal::stale_path) << "a stale path before an empty one";
    EXPECT_EQ(jobs.check_start(false, true), JobController::Refusal::nothing_to_cut);
    EXPECT_EQ(jobs.check_start(false, false), JobController::Refusal::none);
    EXPECT_EQ(jobs.check_resume(false), JobController::Refusal::drawing_changed) << "no stopped cut to continue";
    EXPECT_EQ(JobController::start_question(12.5, 0).count("X12.5 Y0"), 1);
}

TEST_F(JobLife, AWholeJobEndsRunningAndLeavesNothingToContinue) {
    connect_sim(50);
    QSignalSpy started(&jobs, &JobController::started), finished(&jobs, &JobController::finished);
    start();
    EXPECT_TRUE(jobs.running());
    EXPECT_FALSE(jobs.paused());
    EXPECT_TRUE(jobs.progress_format().startsWith("%p% - ")) << "the remaining time while it runs";
    ASSERT_EQ(started.count(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 20000));
    EXPECT_TRUE(finished[0][0].toBool());
    EXPECT_FALSE(jobs.running());
    EXPECT_EQ(jobs.progress_format(), "%p%");
    EXPECT_FALSE(jobs.resume_run()) << "a completed cut is forgotten";
}

TEST_F(JobLife, PauseIsTheLinksAndAStoppedCutWaitsForTheWire) {
    connect_sim(1);
    QSignalSpy finished(&jobs, &JobController::finished);
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.state() == QLatin1String("Run"); }, 5000));
    jobs.toggle_pause();
    EXPECT_TRUE(jobs.paused());
    EXPECT_TRUE(link.job_paused());
    jobs.toggle_pause();
    EXPECT_FALSE(jobs.paused());
    jobs.stop();
    ASSERT_EQ(finished.count(), 1) << "the end of an active job is reported before stop returns";
    EXPECT_FALSE(finished[0][0].toBool());
    ASSERT_TRUE(jobs.resume_run());
    EXPECT_TRUE(jobs.resume_run()->stopped);
    ASSERT_TRUE(QTest::qWaitFor([&] { return jobs.can_resume(); }, 5000)) << "the wire stands on the path";
    EXPECT_TRUE(jobs.resume_tip().startsWith("Prodolzi go prekinatoto secenje od X"));
    jobs.plan_changed(rectangle_path());
    EXPECT_TRUE(jobs.resume_run()) << "the same plan keeps it";
    jobs.plan_changed({});
    EXPECT_FALSE(jobs.resume_run()) << "another drawing forgets it";
    EXPECT_FALSE(jobs.can_resume());
}

}  // namespace
}  // namespace kv::test
