// GRBL's motion model and the job plan built on it: one move's speed profile (triangle,
// trapezoid, a kept exit speed, braking from too fast), the junction speed of a corner, move
// limits by direction, the look-ahead's backward pass, and the job's planned time with the
// feed cut down by the machine's rate ($110), corners, dwells and a continued job's start.
#include "job_eta.h"
#include "motion_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace kv {
namespace {

struct ProfileCase {
    const char* name;
    double len, v0, nominal, accel, exit2;  // mm, mm/s, mm/s, mm/s², mm²/s²
    double time, vc, v1;                    // s, mm/s, mm/s
};
void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.name; }

class MachineMotionProfile : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(MachineMotionProfile, TimeAndSpeeds) {
    const ProfileCase& c = GetParam();
    const Profile p = make_profile(c.len, c.v0, c.nominal, c.accel, c.exit2);
    EXPECT_NEAR(p.time(), c.time, 1e-6);
    EXPECT_NEAR(p.vc, c.vc, 1e-6);
    EXPECT_NEAR(p.v1, c.v1, 1e-6);
    // Time at a distance and distance at a time are each other's inverse along the whole move.
    EXPECT_NEAR(p.time_at(c.len), p.time(), 1e-6);
    for (int i = 0; i <= 20; ++i) {
        const double s = c.len * i / 20.0;
        double back = 0.0, v = 0.0;
        p.at_time(p.time_at(s), back, v);
        EXPECT_NEAR(back, s, 1e-6) << "at " << s << " mm";
    }
}

INSTANTIATE_TEST_SUITE_P(
    MachineMotion, MachineMotionProfile,
    ::testing::Values(
        // 10 mm at 5 mm/s and 10 mm/s²: 1.25 mm up, 7.5 mm cruise, 1.25 mm down.
        ProfileCase{"TrapezoidReachesTheFeed", 10.0, 0.0, 5.0, 10.0, 0.0, 2.5, 5.0, 0.0},
        // 1 mm is too short for 5 mm/s: up to sqrt(10) and straight down again.
        ProfileCase{"TriangleOnAShortMove", 1.0, 0.0, 5.0, 10.0, 0.0, 0.632455532, 3.16227766, 0.0},
        ProfileCase{"ExitSpeedKept", 10.0, 5.0, 5.0, 10.0, 25.0, 2.0, 5.0, 5.0},
        ProfileCase{"TooShortToReachTheExit", 1.0, 0.0, 5.0, 10.0, 25.0, 0.447213595, 4.47213595, 4.47213595},
        ProfileCase{"TooFastBrakesAllTheWay", 1.0, 5.0, 5.0, 10.0, 0.0, 0.276393202, 2.23606798, 2.23606798},
        // A lowered feed override: 8 mm/s down to 5 first (1.95 mm, 0.3 s).
        ProfileCase{"FasterThanTheFeedSlowsFirst", 10.0, 8.0, 5.0, 10.0, 0.0, 2.16, 5.0, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

struct JunctionCase {
    const char* name;
    double ax, ay, bx, by;
    double deviation;  // mm ($11)
    double speed2;     // mm²/s²
};
void PrintTo(const JunctionCase& c, std::ostream* os) { *os << c.name; }

class MachineMotionJunction : public ::testing::TestWithParam<JunctionCase> {};

TEST_P(MachineMotionJunction, Speed) {
    const JunctionCase& c = GetParam();
    MachineSettings s;
    s.junction_deviation = c.deviation;
    const double got = junction_speed2(s, c.ax, c.ay, c.bx, c.by);
    if (c.speed2 > 1e20) EXPECT_GT(got, 1e20);
    else EXPECT_NEAR(got, c.speed2, 1e-6);
}

const double H = std::sqrt(0.5);

INSTANTIATE_TEST_SUITE_P(
    MachineMotion, MachineMotionJunction,
    ::testing::Values(JunctionCase{"StraightOnIsUnlimited", 1, 0, 1, 0, 0.01, 1e30},
                      JunctionCase{"ReversalStops", 1, 0, -1, 0, 0.01, 0.0},
                      // 90°: the change points diagonally, where both axes give 14.1 mm/s².
                      JunctionCase{"RightAngle", 1, 0, 0, 1, 0.01, 0.341421356},
                      JunctionCase{"RightAngleTwiceTheDeviation", 1, 0, 0, 1, 0.02, 0.682842712},
                      JunctionCase{"GentleTurnOf45Degrees", 1, 0, H, H, 0.01, 1.313707118}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MachineMotion, LimitsFollowTheDirection) {
    MachineSettings s;
    s.max_rate_x = 1000.0;
    s.max_rate_y = 500.0;
    MoveLimits x = move_limits(s, 1.0, 0.0);
    EXPECT_NEAR(x.rate, 1000.0 / 60.0, 1e-9);
    EXPECT_NEAR(x.accel, 10.0, 1e-9);
    EXPECT_EQ(x.axis, 0);
    // Y gives 500 mm/min over its share 0.8: 625 mm/min; X would allow 1667.
    MoveLimits d = move_limits(s, 0.6, 0.8);
    EXPECT_NEAR(d.rate, 625.0 / 60.0, 1e-9);
    EXPECT_NEAR(d.accel, 12.5, 1e-9);
    EXPECT_EQ(d.axis, 1);
}

TEST(MachineMotion, BackwardPassBrakesForTheLastBlock) {
    // Three 1 mm blocks straight on at 10 mm/s²: the last must stop, so the first may leave
    // at most with sqrt(2 * 10 * 2) mm/s; a slow corner before the second limits it more.
    PlanBlock straight[3] = {{1.0, 5.0, 10.0, 0.0}, {1.0, 5.0, 10.0, 1e30}, {1.0, 5.0, 10.0, 1e30}};
    EXPECT_NEAR(exit_speed2(straight, 3), 40.0, 1e-9);
    straight[1].max_entry2 = 1.0;
    EXPECT_NEAR(exit_speed2(straight, 3), 1.0, 1e-9);
    EXPECT_EQ(exit_speed2(straight, 1), 0.0);  // alone in the planner: it stops at its end
}

TEST(MachineMotion, SettingLines) {
    int n = 0;
    double v = 0.0;
    ASSERT_TRUE(parse_setting_line("$110=500.000", n, v));
    EXPECT_EQ(n, 110);
    EXPECT_EQ(v, 500.0);
    ASSERT_TRUE(parse_setting_line("$0=10 (step pulse, usec)", n, v));
    EXPECT_EQ(n, 0);
    for (const char* bad : {"$$", "$N0=", "$110=", "$110=abc", "ok", "$x=1", "[MSG:$1=2]"})
        EXPECT_FALSE(parse_setting_line(bad, n, v)) << bad;
    MachineSettings s;
    EXPECT_TRUE(s.set(120, 50.0));
    EXPECT_FALSE(s.set(110, 0.0));  // a machine that cannot move is not taken
    EXPECT_FALSE(s.set(11, -1.0));
    EXPECT_FALSE(s.set(100, 80.0));  // steps/mm do not change the motion
    EXPECT_EQ(s.accel_x, 50.0);
    EXPECT_EQ(s.max_rate_x, 500.0);
}

struct PlanCase {
    const char* name;
    QStringList lines;
    double total;  // s with GRBL's default settings, from (0, 0)
};
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class MachineMotionPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(MachineMotionPlan, PlannedTotal) {
    const PlanCase& c = GetParam();
    EXPECT_NEAR(JobEta(c.lines, EtaSetup{1.0, {}, std::make_pair(0.0, 0.0)}).planned_total(), c.total, 1e-6);
}

// F300 is 5 mm/s, reached in 0.5 s over 1.25 mm at 10 mm/s².
INSTANTIATE_TEST_SUITE_P(
    MachineMotion, MachineMotionPlan,
    ::testing::Values(PlanCase{"OneMove", {"G1 X10 F300"}, 2.5},
                      PlanCase{"StraightMovesJoinAtFullSpeed", {"G1 X10 F300", "G1 X20"}, 4.5},
                      PlanCase{"ReversalStops", {"G1 X10 F300", "G1 X0"}, 5.0},
                      // Down to 0.584 mm/s at the corner and up again.
                      PlanCase{"RightAngleCorner", {"G1 X10 F300", "G1 Y10"}, 4.889965883},
                      PlanCase{"DwellStopsTheMachine", {"G1 X10 F300", "G4 P1", "G1 X20"}, 6.0},
                      // 2000 mm/min on a 500 mm/min axis: 100 mm at 8.33 mm/s, plus its ramps.
                      PlanCase{"FeedCutDownToTheMaxRate", {"G1 X100 F2000"}, 12.833333333},
                      // A diagonal may go 707 mm/min on two 500 mm/min axes, accelerating at 14.1.
                      PlanCase{"DiagonalAboveOneAxisRate", {"G1 X100 Y100 F600"}, 14.849242405},
                      PlanCase{"RapidAtTheMaxRate", {"G0 X100"}, 12.833333333}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MachineMotion, FeedAboveTheLimitIsSaid) {
    const QStringList fast{"G1 X100 F2000", "G1 Y50 F800", "G1 X0 F300"};
    std::optional<FeedLimit> limit = JobEta(fast, EtaSetup{}).feed_limit();
    ASSERT_TRUE(limit);
    EXPECT_EQ(limit->feed, 2000.0);
    EXPECT_EQ(limit->max, 500.0);
    EXPECT_EQ(feed_limit_notice(fast, {}), QStringLiteral("Brzinata 2000 e nad granicata na masinata 500 mm/min."));
    MachineSettings quick;
    quick.max_rate_x = quick.max_rate_y = 2500.0;
    EXPECT_EQ(feed_limit_notice(fast, quick), QString());
    // A diagonal at 600 stays within two axes of 500 each.
    EXPECT_EQ(feed_limit_notice({"G1 X100 Y100 F600"}, {}), QString());
    EXPECT_EQ(feed_limit_notice({"G0 X100", "G1 X0 F300"}, {}), QString());  // rapids go at the limit
}

// A continued job begins with a move to where the wire already stands: planned from the wire,
// given or reported, it is a 1 mm move and not one from the origin.
TEST(MachineMotion, ContinuedJobIsPlannedFromTheWire) {
    const QStringList rest{"G1 X100 Y0 F300", "G1 X110"};
    const double from_wire = 11.0 / 5.0 + 0.5;  // 11 mm straight on, one start and one stop
    EXPECT_NEAR(JobEta(rest, EtaSetup{1.0, {}, std::make_pair(99.0, 0.0)}).planned_total(), from_wire, 1e-6);
    JobEta eta(rest);
    EXPECT_NEAR(eta.planned_total(), 110.0 / 5.0 + 0.5, 1e-6);  // the origin until a report says more
    eta.start(0.0);
    eta.on_progress(2, 0.0);
    eta.on_status(QStringLiteral("Run"), 99.0, 0.0, 0.2);
    EXPECT_NEAR(eta.planned_total(), from_wire, 1e-6);
    EXPECT_LT(eta.remaining(0.2), from_wire);
}

}  // namespace
}  // namespace kv
