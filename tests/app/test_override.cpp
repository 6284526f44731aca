// The job box's feed override: real-time bytes on the wire, the reported value, enabled only
// while connected; the remaining time in the progress bar during a job.
#include "machine_fixture.h"

#include <QProgressBar>

namespace kv::test {
namespace {

using OverrideTest = MachineTest;

TEST_F(OverrideTest, ButtonsSendTheRealTimeBytesAndTheLabelFollowsTheMachine) {
    ASSERT_EQ(w->job_panel()->override_buttons.size(), 5u);
    for (QPushButton* b : w->job_panel()->override_buttons) EXPECT_FALSE(b->isEnabled()) << "disconnected";
    auto port = connect_test_port(50);
    for (QPushButton* b : w->job_panel()->override_buttons) EXPECT_TRUE(b->isEnabled()) << "connected";
    struct Case {
        int button;
        char byte;
    } cases[] = {{0, '\x92'}, {1, '\x94'}, {2, '\x90'}, {3, '\x93'}, {4, '\x91'}};
    for (const Case& c : cases) {
        const std::size_t before = port->written().size();
        click(w->job_panel()->override_buttons[static_cast<std::size_t>(c.button)]);
        ASSERT_TRUE(wait_for([&] { return port->written().find(c.byte, before) != std::string::npos; }))
            << "button " << c.button;
    }
    // -10, -1, reset, +1, +10: the machine ends at 111 % and says so in its next report.
    EXPECT_TRUE(wait_for([&] { return w->job_panel()->lbl_override->text() == "111 %"; })) << w->job_panel()->lbl_override->text().toStdString();
}

TEST_F(OverrideTest, ProgressShowsTheRemainingTimeDuringAJob) {
    connect_sim("1x");
    add_drawing(100, 100, 40, 30);
    start_confirmed();
    EXPECT_TRUE(w->job_panel()->progress->format().contains("ostanuva")) << w->job_panel()->progress->format().toStdString();
    click(w->job_panel()->b_stop);
    ASSERT_TRUE(wait_for([&] { return !w->jobs->running(); }));
    EXPECT_EQ(w->job_panel()->progress->format(), "%p%");
}

}  // namespace
}  // namespace kv::test
