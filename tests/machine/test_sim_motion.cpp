// The virtual machine's motion with GRBL's default settings on a hand-stepped clock: a move's
// trapezoid, the feed cut down by $110 and changed by "$110=", the feed hold braking over
// v²/(2a) and resuming only once it stands, a reset while braking, and a whole job taking the
// time that the job plan gives.
#include "job_eta.h"
#include "sim_fixture.h"
#include "sim_grbl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

namespace kv {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class SimMotion : public test::SimOnFakeClock {
protected:
    SimMotion() : SimOnFakeClock(50.0) {}

    void SetUp() override { out(); }
    double x() {  // machine X from a report, mm
        const std::string r = report();
        double v = NAN;
        std::size_t at = r.find("MPos:");
        if (at != std::string::npos) std::sscanf(r.c_str() + at + 5, "%lf", &v);
        return v;
    }
};

TEST_F(SimMotion, OneMoveRunsItsTrapezoid) {
    cmd("G1 X10 F300");  // 5 mm/s at 10 mm/s²: 0.5 s up over 1.25 mm, 1.5 s cruise, 0.5 s down
    wait(0.5);
    EXPECT_THAT(report(), StartsWith("<Run|MPos:1.250,0.000,0.000|FS:300,0|"));
    wait(1.0);
    EXPECT_NEAR(x(), 6.25, 1e-6);
    wait(0.99);
    EXPECT_THAT(report(), StartsWith("<Run|"));
    wait(0.02);
    EXPECT_THAT(report(), StartsWith("<Idle|MPos:10.000,0.000,0.000|FS:0,0"));
}

TEST_F(SimMotion, FeedIsCutDownToTheMaxRateUntilTheRateIsRaised) {
    cmd("G1 X100 F2000");
    wait(6.0);
    EXPECT_THAT(report(), StartsWith("<Run|MPos:46.528,0.000,0.000|FS:500,0|"));  // 3.47 mm up, then 8.33 mm/s
    wait(12.84 - 6.0);
    EXPECT_THAT(report(), StartsWith("<Idle|MPos:100.000,"));
    EXPECT_EQ(cmd("$110=1000"), "ok\r\n");
    cmd("G1 X0");
    wait(3.0);
    EXPECT_THAT(report(), HasSubstr("|FS:1000,0"));
}

struct BrakeCase {
    const char* name;
    double feed;   // mm/min
    double accel;  // mm/s², $120
};
void PrintTo(const BrakeCase& c, std::ostream* os) { *os << c.name; }

class SimMotionHold : public SimMotion, public ::testing::WithParamInterface<BrakeCase> {};

// A feed hold brakes at the machine's acceleration: it stops v²/(2a) further on, reports
// "Hold:1" until then and "Hold:0" after, and a resume counts only once it stands.
TEST_P(SimMotionHold, BrakesOverVSquaredOverTwoA) {
    const BrakeCase& c = GetParam();
    cmd("$120=" + std::to_string(c.accel));
    cmd("G1 X200 F" + std::to_string(c.feed));
    const double v = c.feed / 60.0, stop_time = v / c.accel;
    wait(stop_time + 1.0);  // cruising
    const double x0 = x();
    sim.write("!");
    wait(stop_time / 2.0);
    EXPECT_THAT(report(), StartsWith("<Hold:1|"));
    sim.write("~");  // too early: GRBL resumes only a completed hold
    wait(stop_time / 2.0 + 0.01);
    EXPECT_THAT(report(), StartsWith("<Hold:0|"));
    EXPECT_NEAR(x() - x0, v * v / (2.0 * c.accel), 1e-3);
    wait(5.0);
    EXPECT_NEAR(x() - x0, v * v / (2.0 * c.accel), 1e-3);
    sim.write("~");
    wait(0.1);
    EXPECT_THAT(report(), StartsWith("<Run|"));
}

INSTANTIATE_TEST_SUITE_P(SimMotion, SimMotionHold,
                         ::testing::Values(BrakeCase{"F300Default", 300.0, 10.0},
                                           BrakeCase{"F480Default", 480.0, 10.0},
                                           BrakeCase{"F300Accel50", 300.0, 50.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimMotion, ResetWhileBrakingIsAResetInMotion) {
    cmd("G1 X100 F300");
    wait(2.0);
    sim.write("!");
    wait(0.2);  // still braking: 0.5 s from 5 mm/s
    sim.write("\x18");
    EXPECT_THAT(out(), StartsWith("ALARM:3\r\n"));
}

TEST_F(SimMotion, HoldBrakesAcrossTheNextMoves) {
    for (int i = 1; i <= 40; ++i) cmd("G1 X" + std::to_string(i * 0.5) + " F300");  // 0.5 mm pieces
    wait(2.0);
    const double x0 = x();
    sim.write("!");
    wait(1.0);
    EXPECT_THAT(report(), StartsWith("<Hold:0|"));
    EXPECT_NEAR(x() - x0, 1.25, 1e-3);
}

// Feeds a program to the machine as the link does (the next line as soon as the last one is
// answered) on a clock stepped by dt, and gives the time until the machine stands idle.
double run_job(SimSerial& sim, double& t, const QStringList& lines, double dt) {
    const double t0 = t;
    int next = 0;
    bool waiting = false;
    for (int guard = 0; guard < 10000000; ++guard) {
        std::size_t n = sim.in_waiting();
        const std::string got = n ? sim.read(n) : std::string();
        for (std::size_t at = got.find("ok"); at != std::string::npos; at = got.find("ok", at + 2)) waiting = false;
        if (!waiting && next < lines.size()) {
            sim.write(lines[next++].toStdString() + "\n");
            waiting = true;
            continue;  // its answer may be there at once
        }
        if (next == lines.size() && !waiting) {
            sim.write("?");
            const std::string r = sim.read(1000);
            if (r.find("<Idle") != std::string::npos) return t - t0;
        }
        t += dt;
    }
    return -1.0;
}

// A small sign's worth of motion: a circle in 0.87 mm pieces, a square's corners, 0.05 mm
// pieces that the planner's depth holds back, a dwell, a reversal, a feed above the rate.
QStringList mixed_job() {
    QStringList l{"G21", "G90", "G1 X10 Y0 F300"};
    for (int i = 1; i <= 72; ++i) {
        const double a = i * 2.0 * M_PI / 72.0;
        l << QStringLiteral("G1 X%1 Y%2").arg(10.0 * std::cos(a), 0, 'f', 3).arg(10.0 * std::sin(a), 0, 'f', 3);
    }
    l << "G1 X30 Y0" << "G1 X30 Y20" << "G1 X10 Y20" << "G4 P0.5" << "G1 X10 Y0";
    for (int i = 1; i <= 200; ++i) l << QStringLiteral("G1 X%1").arg(10.0 + 0.05 * i, 0, 'f', 3);
    l << "G1 X5 F2000" << "G1 X0 Y0 F300";
    return l;
}

TEST_F(SimMotion, JobTakesThePlannedTime) {
    const QStringList job = mixed_job();
    const double planned = JobEta(job, EtaSetup{1.0, {}, std::make_pair(0.0, 0.0)}).planned_total();
    const double took = run_job(sim, t, job, 0.005);
    ASSERT_GT(took, 0.0);
    EXPECT_NEAR(took, planned, 0.01 * planned) << "planned " << planned << " s";
    // The plain length over the feed is far off on such a job.
    EXPECT_GT(planned, 1.1 * JobEta(job, EtaSetup{1.0, {1e6, 1e6, 1e9, 1e9, 0.01}, std::make_pair(0.0, 0.0)})
                                 .planned_total());
}

}  // namespace
}  // namespace kv
