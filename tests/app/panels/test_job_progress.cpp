// The job box's progress bar during a job: it takes a new value when the value shows (a new
// percentage, a pixel further, the start and the end), and the window hands it the job
// controller's progress.
#include "window_fixture.h"

#include <QProgressBar>

namespace kv::test {
namespace {

struct ProgressCase {
    const char* name;
    int width;           // px of the bar
    int total;           // lines of the job
    int shown, sent;     // the value on the bar, and the new one
    int expected;        // the value on the bar afterwards
};

class JobProgress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(JobProgress, BarTakesValuesThatShow) {
    const ProgressCase& c = GetParam();
    JobPanel panel;
    panel.progress->resize(c.width, 24);
    panel.progress->setMaximum(c.total);
    panel.progress->setValue(c.shown);
    panel.show_progress(c.sent, c.total);
    EXPECT_EQ(panel.progress->value(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Job, JobProgress,
    ::testing::Values(
        // 20,000 lines on 200 px: 100 lines to a pixel, 200 to a percent.
        ProgressCase{"LessThanAPixelWaits", 200, 20000, 1000, 1099, 1000},
        ProgressCase{"APixelShows", 200, 20000, 1000, 1100, 1100},
        ProgressCase{"ANewPercentageShows", 200, 20000, 1199, 1201, 1201},
        ProgressCase{"TheEndShows", 200, 20000, 19990, 20000, 20000},
        ProgressCase{"BackToTheStartShows", 200, 20000, 50, 0, 0},
        ProgressCase{"ShortJobShowsEveryLine", 200, 12, 3, 4, 4}),
    [](const auto& info) { return std::string(info.param.name); });

using JobBox = WindowTest;

TEST_F(JobBox, JobProgressReachesTheBar) {
    emit w->jobs->progress(5000, 10000);
    EXPECT_EQ(w->job_panel()->progress->maximum(), 10000);
    EXPECT_EQ(w->job_panel()->progress->value(), 5000);
}

}  // namespace
}  // namespace kv::test
