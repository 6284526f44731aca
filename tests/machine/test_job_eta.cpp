// The job's remaining time: the plan of each line's duration, the machine's place found from
// its position, the pace it really keeps, holds, and the time format. These cases plan for a
// machine of 3000 mm/min that reaches any feed at once, so that a line takes its length over
// its feed; the acceleration's own cases are in test_motion_model.
#include "job_eta.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>

namespace kv {
namespace {

struct PlanCase {
    const char* name;
    QStringList lines;
    double total;  // s
};
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

EtaSetup quick(double speed = 1.0) {
    EtaSetup s;
    s.speed = speed;
    s.machine.max_rate_x = s.machine.max_rate_y = 3000.0;
    s.machine.accel_x = s.machine.accel_y = 1e12;  // mm/s²
    s.start = std::make_pair(0.0, 0.0);
    return s;
}
constexpr double QUICK_TOL = 1e-6;  // s: what the near-instant acceleration adds

class MachineJobEtaPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(MachineJobEtaPlan, PlannedTotal) {
    const PlanCase& c = GetParam();
    EXPECT_NEAR(JobEta(c.lines, quick()).planned_total(), c.total, QUICK_TOL);
}

INSTANTIATE_TEST_SUITE_P(
    MachineJobEta, MachineJobEtaPlan,
    ::testing::Values(PlanCase{"CutAtFeed", {"G1 X10 F600"}, 1.0},
                      PlanCase{"RapidAtRapidRate", {"G0 X50"}, 1.0},
                      PlanCase{"ModalFeedAndDiagonal", {"G1 F600", "X30 Y40"}, 5.0},
                      PlanCase{"Relative", {"G91", "G1 X10 F600", "X10", "G90", "X0"}, 4.0},
                      PlanCase{"DwellInSeconds", {"G4 P2", "G4 P0.5"}, 2.5},
                      PlanCase{"WorkOffsetRenamesThePoint", {"G0 X30", "G10 L20 P1 X0 Y0", "G1 X10 F600"}, 1.6},
                      PlanCase{"CommentsAndLowerCase", {"(G1 X100)", "g1 x10 f600 ; X500", ""}, 1.0},
                      PlanCase{"NoFeedNoTime", {"G1 X10"}, 0.0},
                      PlanCase{"NoMotion", {"G21", "M3 S1000", "$H"}, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

// Ten 10 mm cuts at 600 mm/min, one after another along X: 10 s at the programmed feed.
QStringList ten_cuts() {
    QStringList lines{"G1 F600"};
    for (int i = 1; i <= 10; ++i) lines << QStringLiteral("G1 X%1").arg(10 * i);
    return lines;
}

TEST(MachineJobEta, BeforeAnyReportThePlanAtTheGivenSpeed) {
    JobEta eta(ten_cuts(), quick(5.0));
    EXPECT_LT(eta.remaining(0.0), 0.0);  // not started
    eta.start(100.0);
    EXPECT_NEAR(eta.remaining(100.0), 2.0, QUICK_TOL);
    EXPECT_EQ(format_duration(eta.remaining(100.0)), QStringLiteral("0:02"));
}

struct PaceCase {
    const char* name;
    double pace;  // machine mm/s over the programmed 10 mm/s
};
void PrintTo(const PaceCase& c, std::ostream* os) { *os << c.name; }

class MachineJobEtaPace : public ::testing::TestWithParam<PaceCase> {};

// The machine runs at its own pace (a feed override, acceleration): after a few seconds the
// estimate follows the pace it shows, not the plan.
TEST_P(MachineJobEtaPace, RemainingFollowsTheMachinesPace) {
    const double pace = GetParam().pace;
    JobEta eta(ten_cuts(), quick());
    eta.start(0.0);
    eta.on_progress(11, 0.0);  // all lines fit into the planner at once
    for (double t = 0.2; t <= 4.0 + 1e-9; t += 0.2) eta.on_status(QStringLiteral("Run"), 10.0 * pace * t, 0.0, t);
    const double done = 4.0 * pace;  // planned s behind the machine
    EXPECT_NEAR(eta.done_fraction(), done / 10.0, 1e-6);
    EXPECT_NEAR(eta.remaining(4.0), (10.0 - done) / pace, 0.05);
    EXPECT_NEAR(eta.remaining(4.5), (10.0 - done) / pace - 0.5, 0.05);  // counts down between reports
}

INSTANTIATE_TEST_SUITE_P(MachineJobEta, MachineJobEtaPace,
                         ::testing::Values(PaceCase{"AsPlanned", 1.0}, PaceCase{"HalfFeed", 0.5},
                                           PaceCase{"Override150", 1.5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MachineJobEta, HoldStopsTheClock) {
    JobEta eta(ten_cuts(), quick());
    eta.start(0.0);
    eta.on_progress(11, 0.0);
    for (double t = 0.2; t <= 2.0 + 1e-9; t += 0.2) eta.on_status(QStringLiteral("Run"), 10.0 * t, 0.0, t);
    const double before = eta.remaining(2.0);
    eta.on_status(QStringLiteral("Hold"), 20.0, 0.0, 2.2);
    eta.on_status(QStringLiteral("Hold"), 20.0, 0.0, 30.0);
    EXPECT_NEAR(eta.remaining(40.0), before, 0.25);
    EXPECT_NEAR(eta.elapsed(40.0), 40.0, 1e-9);
    eta.on_status(QStringLiteral("Run"), 22.0, 0.0, 30.2);
    EXPECT_NEAR(eta.remaining(30.2), 7.8, 0.25);
}

// A path that goes out along X and comes back over the same cut: the position alone fits both
// ways, the order of the lines decides.
TEST(MachineJobEta, ReturnOverOldCutsCountsAsTheReturn) {
    JobEta eta({"G1 X50 F600", "G1 X0"}, quick());  // 5 s out, 5 s back
    eta.start(0.0);
    eta.on_progress(2, 0.0);
    for (double t = 0.2; t <= 5.0 + 1e-9; t += 0.2) eta.on_status(QStringLiteral("Run"), 10.0 * t, 0.0, t);
    for (double t = 5.2; t <= 8.0 + 1e-9; t += 0.2) eta.on_status(QStringLiteral("Run"), 50.0 - 10.0 * (t - 5.0), 0.0, t);
    EXPECT_NEAR(eta.done_fraction(), 0.8, 1e-6);
    EXPECT_NEAR(eta.remaining(8.0), 2.0, 0.05);
    eta.on_status(QStringLiteral("Idle"), 0.0, 0.0, 10.0);
    EXPECT_EQ(eta.remaining(10.0), 0.0);
    EXPECT_EQ(eta.done_fraction(), 1.0);
}

// Only the lines that may still wait in the planner are candidates: a position that matches
// an early line again, once many lines are sent, is not taken for it.
TEST(MachineJobEta, LinesLongSentAreNotCandidates) {
    QStringList lines{"G1 F600"};
    for (int i = 0; i < 40; ++i) lines << (i % 2 ? QStringLiteral("G1 X0") : QStringLiteral("G1 X10"));
    JobEta eta(lines, quick());  // 40 s
    eta.start(0.0);
    eta.on_progress(30, 0.0);
    eta.on_status(QStringLiteral("Run"), 5.0, 0.0, 0.2);
    // Of 30 lines sent, 17 may still wait: the earliest candidate is line 13, a cut from X0 to
    // X10, and halfway along it 12.5 s of the plan are done.
    EXPECT_NEAR(eta.done_fraction() * 40.0, 12.5, 1e-6);
}

// The plan keeps only the lines near the machine: a report far into a long job, a jump ahead and
// a new start from the top find the same planned times as the whole plan gives.
TEST(MachineJobEta, LongJobPlacesTheWireAnywhere) {
    constexpr int N = 5000;
    QStringList lines{"G1 F600"};
    for (int i = 1; i <= N; ++i) lines << QStringLiteral("G1 X%1").arg(i);  // 0.1 s each
    JobEta eta(lines, quick());
    ASSERT_NEAR(eta.planned_total(), N * 0.1, 1e-6);
    for (int pass = 0; pass < 2; ++pass) {
        eta.start(0.0);
        for (const int at : {3, 40, 41, 2500, 4999, N}) {  // the wire at the end of line `at`
            eta.on_progress(at + 1, 0.0);
            eta.on_status(QStringLiteral("Run"), at, 0.0, 1.0);
            EXPECT_NEAR(eta.done_fraction(), at / double(N), 1e-9) << at;
        }
    }
}

TEST(MachineJobEta, SharedLinesPlanAsTheList) {
    const QStringList list{"G1 F300", "  ", "G1 X10 Y5", "\t", "G1 X0", "G4 P2", "G0 Y30"};
    auto shared = std::make_shared<const JobLines>(list);
    EXPECT_EQ(shared->size(), 5);
    const JobEta a(list, EtaSetup{}), b(shared, EtaSetup{});
    EXPECT_EQ(a.planned_total(), b.planned_total());
    EXPECT_EQ(a.line_count(), b.line_count());
    EXPECT_EQ(feed_limit_notice(list, {}), feed_limit_notice(shared, {}));
}

// A job line is blank by QString::trimmed's rule, so the link and the plan count the same lines
// whether they get a list or bytes.
TEST(MachineJobLines, BlankAsTrimmed) {
    for (const QString& l : {QString(), QStringLiteral(" \t\r"), QString(QChar(0x00A0)), QStringLiteral("\u3000 \u2003"),
                             QStringLiteral("G1"), QStringLiteral(" ;"), QStringLiteral("\u00e9"), QString(QChar(0x1C))}) {
        const QByteArray u = l.toUtf8();
        EXPECT_EQ(is_blank_line(std::string_view(u.constData(), static_cast<std::size_t>(u.size()))),
                  l.trimmed().isEmpty())
            << l.toStdString();
    }
    JobLines job(QStringList{"G1 X1 (\u00e9)", "", "G0 Y2"});
    ASSERT_EQ(job.size(), 2);
    EXPECT_EQ(job.text(0), QStringLiteral("G1 X1 (\u00e9)"));
    EXPECT_EQ(job.ascii(0), "G1 X1 ()");
    EXPECT_EQ(job.at(1), "G0 Y2");
}

struct DurationCase {
    double s;
    const char* text;
};

TEST(MachineJobEta, DurationText) {
    const DurationCase cases[] = {{0.0, "0:00"},      {0.2, "0:01"},    {59.5, "1:00"},
                                  {61.0, "1:01"},     {3599.0, "59:59"}, {3600.0, "1:00:00"},
                                  {3725.0, "1:02:05"}, {-5.0, "0:00"},
                                  {std::numeric_limits<double>::quiet_NaN(), "0:00"},
                                  {std::numeric_limits<double>::infinity(), "10000:00:00"}};
    for (const DurationCase& c : cases) EXPECT_EQ(format_duration(c.s), QString::fromLatin1(c.text)) << c.s;
}

}  // namespace
}  // namespace kv
