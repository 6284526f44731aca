// The virtual machine on its own, on a hand-stepped clock: answers, motion in virtual time,
// the planner's flow control, hold, reset, alarm, homing, jogging, dwell and settings. These
// cases run a machine set to 3000 mm/min and a near-instant acceleration, so that positions
// follow from length and feed alone; the acceleration's own cases are in test_sim_motion.
#include "sim_fixture.h"
#include "sim_grbl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace kv {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Max rates of 3000 mm/min and an acceleration that reaches any feed within microseconds.
void make_quick(SimSerial& sim) {
    sim.read(1000);
    sim.write("$110=3000\n$111=3000\n$120=10000000\n$121=10000000\n");
    sim.read(1000);
}

class SimGrbl : public test::SimOnFakeClock {
protected:
    SimGrbl() : SimOnFakeClock(100.0) {}

    void SetUp() override {
        out();  // the banner
        make_quick(sim);
    }
};

TEST(SimGrblStart, FirstOutputIsTheBanner) {
    SimSerial sim(1.0, [] { return 0.0; });
    EXPECT_EQ(sim.read(1000), "Grbl 1.1h ['$' for help]\r\n");
}

struct AnswerCase {
    const char* name;
    std::vector<std::string> before;  // lines sent first, answers not checked
    std::string line;
    std::string answer;
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

const std::string HUGE_NUMBER(400, '9');

class SimGrblAnswers : public SimGrbl, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(SimGrblAnswers, Line) {
    const AnswerCase& c = GetParam();
    for (const auto& l : c.before) cmd(l);
    EXPECT_EQ(cmd(c.line), c.answer);
}

INSTANTIATE_TEST_SUITE_P(
    SimGrbl, SimGrblAnswers,
    ::testing::Values(
        AnswerCase{"G1WithoutFeed", {}, "G1 X10", "error:22\r\n"},
        AnswerCase{"ArcUnsupported", {}, "G2 X10 Y0 I5 J0 F100", "error:20\r\n"},
        AnswerCase{"G28Unsupported", {}, "G28", "error:20\r\n"},
        AnswerCase{"NoWord", {}, "HELLO", "error:1\r\n"},
        AnswerCase{"SpindleIgnored", {}, "M3 S1000", "ok\r\n"},
        AnswerCase{"CommentOnly", {}, "(start of job)", "ok\r\n"},
        AnswerCase{"SemicolonComment", {}, "; note", "ok\r\n"},
        AnswerCase{"LowerCase", {}, "g1 x5 f100", "ok\r\n"},
        AnswerCase{"FeedOnErrorLineNotTaken", {"G2 F500"}, "G1 X5", "error:22\r\n"},
        AnswerCase{"JogWithoutFeed", {}, "$J=G91 G21 X10.000 Y0.000", "error:22\r\n"},
        AnswerCase{"HomeWhileMoving", {"G0 X100"}, "$H", "error:8\r\n"},
        AnswerCase{"OtherSystemCommand", {}, "$I", "ok\r\n"},
        // Numbers GRBL's float cannot hold are a bad number format, wherever they stand.
        AnswerCase{"HugeCoordinate", {}, "G0 X" + HUGE_NUMBER, "error:2\r\n"},
        AnswerCase{"HugeNegativeCoordinate", {}, "G0 X1 Y-" + HUGE_NUMBER, "error:2\r\n"},
        AnswerCase{"HugeDwell", {}, "G4 P" + HUGE_NUMBER, "error:2\r\n"},
        AnswerCase{"HugeFeed", {}, "G1 X1 F" + HUGE_NUMBER, "error:2\r\n"},
        AnswerCase{"HugeWorkOffset", {}, "G10 L20 P1 X" + HUGE_NUMBER, "error:2\r\n"},
        AnswerCase{"HugeJogTarget", {}, "$J=G91 X" + HUGE_NUMBER + " F600", "error:2\r\n"},
        AnswerCase{"BeyondFloat", {}, "G0 X4" + std::string(38, '0'), "error:2\r\n"},
        AnswerCase{"NearFloatMax", {}, "G0 X3" + std::string(38, '0'), "ok\r\n"},
        AnswerCase{"LongButSmallFraction", {}, "G0 X0." + std::string(400, '0') + "1", "ok\r\n"},
        AnswerCase{"SettingChanged", {}, "$110=1000", "ok\r\n"},
        AnswerCase{"SettingUnknown", {}, "$999=1", "error:3\r\n"},
        AnswerCase{"SettingNegative", {}, "$120=-5", "error:4\r\n"},
        AnswerCase{"SettingWithoutValue", {}, "$110=", "error:3\r\n"},
        AnswerCase{"SettingWhileMoving", {"G0 X100"}, "$110=1000", "error:8\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// "$$" lists GRBL's defaults (homing on, since this machine homes) and what was changed.
TEST(SimGrblSettings, ListGrblsDefaultsAndTakeChanges) {
    SimSerial sim(1.0, [] { return 0.0; });
    sim.read(1000);
    sim.write("$$\n");
    const std::string all = sim.read(4000);
    EXPECT_THAT(all, StartsWith("$0=10\r\n$1=25\r\n"));
    for (const char* line : {"$11=0.010\r\n", "$22=1\r\n", "$110=500.000\r\n$111=500.000\r\n",
                             "$120=10.000\r\n$121=10.000\r\n", "$130=200.000\r\n"})
        EXPECT_THAT(all, HasSubstr(line));
    EXPECT_THAT(all, ::testing::EndsWith("$132=200.000\r\nok\r\n"));
    sim.write("$110=1200.5\n$11=0.02\n");
    EXPECT_EQ(sim.read(1000), "ok\r\nok\r\n");
    sim.write("$$\n");
    const std::string changed = sim.read(4000);
    EXPECT_THAT(changed, HasSubstr("$110=1200.500\r\n"));
    EXPECT_THAT(changed, HasSubstr("$11=0.020\r\n"));
    EXPECT_DOUBLE_EQ(sim.settings().max_rate_x, 1200.5);
    EXPECT_DOUBLE_EQ(sim.settings().junction_deviation, 0.02);
}

TEST_F(SimGrbl, WorkOffsetThenMoveEndsIdleAtMachinePosition) {
    cmd("G10 L20 P1 X0 Y0");
    EXPECT_EQ(cmd("G1 X50 Y20 F600"), "ok\r\n");
    wait(6.0);  // 53.9 mm at 10 mm/s
    EXPECT_NE(report().find("Idle|MPos:50.000,20.000"), std::string::npos);
}

TEST_F(SimGrbl, WorkOffsetMovesTheWorkZero) {
    cmd("G0 X30 Y10");
    wait(1.0);
    cmd("G10 L20 P1 X0 Y0");
    cmd("G0 X5 Y0");
    wait(1.0);
    EXPECT_EQ(report(), "<Idle|MPos:35.000,10.000,0.000|FS:0,0|WCO:30.000,10.000,0.000>\r\n");
}

struct MotionCase {
    const char* name;
    double speed;
    std::string line;
    double after;         // real s
    std::string expect;   // report prefix
};
void PrintTo(const MotionCase& c, std::ostream* os) { *os << c.name; }

class SimGrblMotion : public ::testing::TestWithParam<MotionCase> {};

TEST_P(SimGrblMotion, ReportAfter) {
    const MotionCase& c = GetParam();
    double t = 0.0;
    SimSerial sim(c.speed, [&] { return t; });
    make_quick(sim);
    sim.write(c.line + "\n");
    EXPECT_EQ(sim.read(1000), "ok\r\n");
    t += c.after;
    sim.in_waiting();
    sim.write("?");
    EXPECT_EQ(sim.read(1000).substr(0, c.expect.size()), c.expect);
}

INSTANTIATE_TEST_SUITE_P(
    SimGrbl, SimGrblMotion,
    ::testing::Values(
        MotionCase{"RapidHalfway", 1.0, "G0 X10", 0.1, "<Run|MPos:5.000,0.000,0.000|FS:3000,0|"},
        MotionCase{"RapidDoneIn200ms", 1.0, "G0 X10", 0.201, "<Idle|MPos:10.000,0.000,0.000|FS:0,0|"},
        MotionCase{"Speed10Halfway", 10.0, "G1 X100 F600", 0.5, "<Run|MPos:50.000,0.000,0.000|FS:600,0|"},
        MotionCase{"Speed10DoneIn1s", 10.0, "G1 X100 F600", 1.0001, "<Idle|MPos:100.000,0.000,0.000|FS:0,0|"},
        MotionCase{"DwellRuns", 1.0, "G4 P2", 1.9, "<Run|MPos:0.000,0.000,0.000|FS:0,0|"},
        MotionCase{"DwellEnds", 1.0, "G4 P2", 2.0, "<Idle|"},
        MotionCase{"LowerCaseMoves", 1.0, "g0 x10", 0.201, "<Idle|MPos:10.000,"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimGrbl, FullPlannerHoldsTheNextAnswerUntilTheMoveFinishes) {
    cmd("G1 X10 F600");  // 1 s
    wait(0.1);
    for (int i = 0; i < PLANNER; ++i) ASSERT_EQ(cmd("G1 X" + std::to_string(11 + i)), "ok\r\n") << i;
    EXPECT_EQ(cmd("G1 X30"), "");
    wait(0.8);
    EXPECT_EQ(out(), "");
    t += 0.15;  // the first move ends at 1.0 s
    EXPECT_EQ(out(), "ok\r\n");
}

TEST_F(SimGrbl, HoldKeepsPositionAndTimeOnHoldIsNotMadeUp) {
    cmd("G1 X100 F600");  // 10 mm/s
    wait(2.0);
    sim.write("!");
    wait(0.001);  // the braking, a few microseconds on this machine
    EXPECT_EQ(report(), "<Hold:0|MPos:20.000,0.000,0.000|FS:0,0|WCO:0.000,0.000,0.000>\r\n");
    wait(3.0);
    EXPECT_THAT(report(), StartsWith("<Hold:0|MPos:20.000,0.000,0.0"));
    sim.write("~");
    wait(1.0);
    EXPECT_THAT(report(), StartsWith("<Run|MPos:30.000,0.000,0.000|FS:"));
}

TEST_F(SimGrbl, HoldWhenIdleDoesNothing) {
    sim.write("!");
    EXPECT_THAT(report(), StartsWith("<Idle"));
    EXPECT_EQ(cmd("G0 X1"), "ok\r\n");
    wait(0.1);
    EXPECT_THAT(report(), StartsWith("<Idle"));
}

TEST_F(SimGrbl, ResetInMotionRaisesAlarmThreeUntilUnlocked) {
    cmd("G1 X100 F600");
    wait(1.0);
    sim.write("\x18");
    EXPECT_EQ(out(), "ALARM:3\r\nGrbl 1.1h ['$' for help]\r\n[MSG:'$H'|'$X' to unlock]\r\n");
    EXPECT_THAT(report(), StartsWith("<Alarm|"));
    EXPECT_EQ(cmd("G1 X5 F100"), "error:9\r\n");
    EXPECT_EQ(cmd("$J=G91 X1 F100"), "error:9\r\n");
    EXPECT_EQ(cmd("(comment)"), "ok\r\n");
    sim.write("\x18");  // a further reset keeps the alarm and repeats the hint
    EXPECT_EQ(out(), "Grbl 1.1h ['$' for help]\r\n[MSG:'$H'|'$X' to unlock]\r\n");
    EXPECT_EQ(cmd("$X"), "[MSG:Caution: Unlocked]\r\nok\r\n");
    EXPECT_EQ(report(), "<Idle|MPos:10.000,0.000,0.000|FS:0,0|WCO:0.000,0.000,0.000>\r\n");
}

TEST_F(SimGrbl, ResetAfterHoldGivesOnlyTheBannerAndStaysWhereItStopped) {
    cmd("G1 X100 F600");
    cmd("G1 X0");
    wait(1.5);
    sim.write("!");
    wait(0.4);
    sim.write("\x18");
    EXPECT_EQ(out(), "Grbl 1.1h ['$' for help]\r\n");
    EXPECT_EQ(report(), "<Idle|MPos:15.000,0.000,0.000|FS:0,0|WCO:0.000,0.000,0.000>\r\n");
    wait(2.0);  // nothing of the job is left
    EXPECT_THAT(report(), StartsWith("<Idle|MPos:15.000,0."));
}

TEST_F(SimGrbl, HomingAnswersOnArrival) {
    cmd("G0 X30");
    wait(1.0);
    sim.write("$H\n");
    EXPECT_EQ(out(), "");
    EXPECT_THAT(report(), StartsWith("<Home|"));
    t += 1.0;  // 30 mm at 25 mm/s takes 1.2 s
    EXPECT_EQ(out(), "");
    t += 0.3;
    EXPECT_EQ(out(), "ok\r\n");
    EXPECT_THAT(report(), StartsWith("<Idle|MPos:0.000,0.000,0.000|"));
}

TEST_F(SimGrbl, JogGoesFromTheEndOfAcceptedMotion) {
    cmd("G0 X5");
    EXPECT_EQ(cmd("$J=G91 G21 X10.000 Y0.000 F600"), "ok\r\n");
    wait(0.05);
    EXPECT_THAT(report(), StartsWith("<Run|"));
    wait(0.5);
    EXPECT_THAT(report(), StartsWith("<Jog|MPos:9.500,0.000"));  // 5 mm rapid, then 10 mm/s
    wait(2.0);
    EXPECT_THAT(report(), StartsWith("<Idle|MPos:15.000,0.000"));
}

TEST_F(SimGrbl, JogCancelStopsWhereItIs) {
    cmd("$J=G91 X100 F600");
    cmd("$J=G91 X100 F600");
    wait(1.0);
    sim.write("\x85");
    EXPECT_THAT(report(), StartsWith("<Idle|MPos:10.000,0.000"));
    cmd("G91 G0 X1");  // relative to where it stopped, not to the cancelled targets
    wait(0.1);
    EXPECT_THAT(report(), StartsWith("<Idle|MPos:11.000,0.000"));
}

TEST_F(SimGrbl, UnsupportedGWordKeepsEarlierOnesOfTheLine) {
    cmd("G0 X10");
    EXPECT_EQ(cmd("G91 G2 X1"), "error:20\r\n");
    cmd("G0 X5");
    wait(1.0);
    EXPECT_THAT(report(), StartsWith("<Idle|MPos:15.000,0.000"));
}

TEST_F(SimGrbl, RealTimeBytesActInsideALine) {
    cmd("G1 X100 F600");
    wait(1.0);
    sim.write("G1 X!0\n");
    EXPECT_EQ(out(), "ok\r\n");
    wait(0.001);
    EXPECT_THAT(report(), StartsWith("<Hold:0"));
}

// A refused number leaves nothing behind: the machine stays idle where it was, the work
// offset and the modal feed unchanged, so later lines still behave.
TEST_F(SimGrbl, RefusedNumberChangesNothing) {
    cmd("G1 X10 F600");
    wait(2.0);
    for (const std::string& l : {"G0 X" + HUGE_NUMBER, "G10 L20 P1 X" + HUGE_NUMBER, "G1 F" + HUGE_NUMBER,
                                 "G4 P" + HUGE_NUMBER, "$J=G91 Y" + HUGE_NUMBER + " F100"})
        ASSERT_EQ(cmd(l), "error:2\r\n") << l;
    EXPECT_EQ(report(), "<Idle|MPos:10.000,0.000,0.000|FS:0,0|WCO:0.000,0.000,0.000>\r\n");
    cmd("G1 X20");  // still at F600: 1 s
    wait(1.001);
    EXPECT_THAT(report(), StartsWith("<Idle|MPos:20.000,0.000,0.000|"));
}

// The feed override scales cutting moves only, stays within 10..200 % and shows in the next
// report's "Ov:" field after each change (and only then); a soft reset returns it to 100 %.
TEST_F(SimGrbl, FeedOverrideScalesCuttingMovesAndIsReported) {
    sim.write("\x91");  // +10 %
    EXPECT_THAT(report(), ::testing::EndsWith("|Ov:110,100,100>\r\n"));
    EXPECT_THAT(report(), ::testing::Not(::testing::HasSubstr("Ov:")));
    for (int i = 0; i < 20; ++i) sim.write("\x91");
    EXPECT_THAT(report(), ::testing::HasSubstr("|Ov:200,"));
    for (int i = 0; i < 30; ++i) sim.write("\x92");
    EXPECT_THAT(report(), ::testing::HasSubstr("|Ov:10,"));
    sim.write("\x90");
    sim.write("\x93\x93\x94");  // 100 + 1 + 1 - 1
    EXPECT_THAT(report(), ::testing::HasSubstr("|Ov:101,"));
    sim.write("\x90");
    sim.write(std::string(5, '\x92'));  // 50 %
    report();
    cmd("G1 X10 F600");  // 10 mm at 300 mm/min: 2 s
    wait(1.0);
    EXPECT_THAT(report(), StartsWith("<Run|MPos:5.000,0.000,0.000|FS:300,0"));
    sim.write("\x90");  // back to 600 for the rest: 5 mm in 0.5 s
    wait(0.501);
    EXPECT_THAT(report(), StartsWith("<Idle|MPos:10.000,0.000,0.000|FS:0,0"));
    sim.write("\x92");
    report();
    cmd("G0 X40");  // rapids ignore the feed override: 30 mm at 3000 mm/min
    wait(0.3);
    EXPECT_THAT(report(), StartsWith("<Run|MPos:25.000,0.000,0.000|FS:3000,0"));
    wait(0.3);
    sim.write("\x18");
    EXPECT_THAT(out(), ::testing::HasSubstr("Grbl 1.1h"));
    EXPECT_THAT(report(), ::testing::EndsWith("|Ov:100,100,100>\r\n"));
}

// As GRBL, the work offset comes with the first report after a start or reset, then with every
// 10th report while idle and every 30th while busy, and with the next one after a new offset.
TEST_F(SimGrbl, WorkOffsetOnlyInSomeReports) {
    auto with_wco = [&](int n) {
        std::vector<int> which;
        for (int i = 0; i < n; ++i)
            if (report().find("|WCO:") != std::string::npos) which.push_back(i);
        return which;
    };
    EXPECT_EQ(with_wco(21), (std::vector<int>{0, 10, 20}));
    cmd("G10 L20 P1 X-5 Y0");
    EXPECT_THAT(report(), ::testing::HasSubstr("|WCO:5.000,0.000,0.000>"));
    cmd("G1 X100 F60");  // 100 s of motion
    wait(0.1);
    const std::vector<int> busy = with_wco(61);
    EXPECT_EQ(busy, (std::vector<int>{9, 39}));  // the idle count of 10 ran out first
    sim.write("!");
    wait(0.1);
    sim.write("\x18");
    out();
    EXPECT_THAT(report(), ::testing::HasSubstr("|WCO:5.000,0.000,0.000>"));
}

}  // namespace
}  // namespace kv
