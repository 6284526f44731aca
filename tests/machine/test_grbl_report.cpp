// The link against a scripted GRBL with GRBL's reporting habits: the work position is unknown
// until a report carries the work offset (after connecting, after a reset), a new offset shows
// in the next report, a job in check mode ends, an alarm aborts a job and $X unlocks.
#include "grbl.h"
#include "link_recorder.h"
#include "scripted_grbl.h"

#include <gtest/gtest.h>

#include <memory>

namespace kv {
namespace {

using test::Event;
using test::eventually;
using test::Recorder;
using test::ScriptedGrbl;

class GrblScripted : public ::testing::Test {
protected:
    Recorder rec;  // outlives the link
    Grbl link;
    std::shared_ptr<ScriptedGrbl> port;

    void connect(ScriptedGrbl::Setup s) {
        rec.attach(link);
        port = std::make_shared<ScriptedGrbl>(s);
        link.attach(port, QStringLiteral("TEST"), 115200);
    }
    std::vector<Event> of(const std::string& kind) const {
        std::vector<Event> out;
        for (const Event& e : rec.events())
            if (e.kind == kind) out.push_back(e);
        return out;
    }
};

// Connected to a controller in mid-cycle with a G54 offset of (10, 5) and the wire at work zero:
// the reports before the one with WCO say nothing of the position, and none says (10, 5).
TEST_F(GrblScripted, WorkPositionUnknownUntilAReportCarriesTheOffset) {
    ScriptedGrbl::Setup s;
    s.mpos_x = 10.0;
    s.mpos_y = 5.0;
    s.wco_x = 10.0;
    s.wco_y = 5.0;
    s.wco_countdown = 3;
    connect(s);
    ASSERT_TRUE(eventually([&] { return link.state() == QLatin1String("Idle"); }));
    EXPECT_FALSE(link.position_known());
    ASSERT_TRUE(rec.wait_for([](const Event& e) { return e.kind == "status"; }, 3.0));
    EXPECT_TRUE(link.position_known());
    EXPECT_EQ(of("unknown").size(), 3u);
    for (const Event& e : of("status")) {
        EXPECT_DOUBLE_EQ(e.x, 0.0);
        EXPECT_DOUBLE_EQ(e.y, 0.0);
    }
    // Later reports without WCO use the known offset.
    const std::size_t n = of("status").size();
    ASSERT_TRUE(eventually([&] { return of("status").size() >= n + 2; }));
    EXPECT_EQ(of("unknown").size(), 3u);
}

// A reset that clears a G92 offset: the old offset is forgotten with the banner, so the reports
// until the next WCO give no position rather than one with the stale offset.
TEST_F(GrblScripted, ResetForgetsTheOffsetUntilTheNextReportWithIt) {
    ScriptedGrbl::Setup s;
    s.mpos_x = 20.0;
    s.wco_x = 20.0;
    s.reset_changes_wco = true;
    s.reset_wco_x = 0.0;
    s.reset_countdown = 2;
    connect(s);
    ASSERT_TRUE(rec.wait_for([](const Event& e) { return e.kind == "status"; }));
    link.realtime(QByteArray("\x18"));
    ASSERT_TRUE(rec.wait_for([](const Event& e) { return e.kind == "status" && e.x == 20.0; }, 3.0));
    auto ev = rec.events();
    bool after_banner = false;
    int unknown = 0;
    for (const Event& e : ev) {
        if (e.kind == "log" && e.text.startsWith(QLatin1String("Grbl"))) after_banner = true;
        if (!after_banner) continue;
        if (e.kind == "unknown") ++unknown;
        if (e.kind == "status") {
            EXPECT_DOUBLE_EQ(e.x, 20.0) << "a position from the stale offset";
        }
    }
    EXPECT_EQ(unknown, 2);
}

// A machine set to report the work position ($10=0) needs no offset.
TEST_F(GrblScripted, WorkPositionReportIsKnownAtOnce) {
    ScriptedGrbl::Setup s;
    s.mpos_x = 13.0;
    s.mpos_y = 9.0;
    s.wco_x = 10.0;
    s.wco_y = 5.0;
    s.wco_countdown = 5;
    s.wpos = true;
    connect(s);
    ASSERT_TRUE(rec.wait_for([](const Event& e) { return e.kind == "status"; }));
    EXPECT_TRUE(link.position_known());
    EXPECT_EQ(of("unknown").size(), 0u);
    EXPECT_DOUBLE_EQ(of("status").front().x, 3.0);
    EXPECT_DOUBLE_EQ(of("status").front().y, 4.0);
}

TEST_F(GrblScripted, NewOffsetShowsInTheNextReport) {
    ScriptedGrbl::Setup s;
    s.mpos_x = 7.0;
    s.mpos_y = 3.0;
    connect(s);
    ASSERT_TRUE(rec.wait_for([](const Event& e) { return e.kind == "status" && e.x == 7.0; }));
    link.send(QStringLiteral("G10 L20 P1 X0 Y0"));
    EXPECT_TRUE(rec.wait_for([](const Event& e) { return e.kind == "status" && e.x == 0.0 && e.y == 0.0; }, 1.0));
}

// GRBL's check mode answers every line and never reports "Idle": the job ends in "Check".
TEST_F(GrblScripted, JobInCheckModeEndsWhenAllLinesAreAnswered) {
    connect({});
    link.send(QStringLiteral("$C"));
    ASSERT_TRUE(eventually([&] { return link.state() == QLatin1String("Check"); }));
    link.start_job({"G1 X10 F300", "G1 X20", "G1 Y5"});
    ASSERT_TRUE(rec.wait_job(3.0));
    EXPECT_EQ(rec.job().a, 1);
    EXPECT_EQ(rec.job().text, QStringLiteral("Secenjeto e zavrseno."));
}

// An alarm aborts the job and holds; after the reset, still in Alarm, $X is the one line that
// gets "ok".
TEST_F(GrblScripted, AlarmAbortsThenUnlockAnswers) {
    ScriptedGrbl::Setup s;
    s.alarm_line = "G1 X20";
    connect(s);
    ASSERT_TRUE(eventually([&] { return link.state() == QLatin1String("Idle"); }));
    link.start_job({"G1 X10 F300", "G1 X20", "G1 Y5"});
    ASSERT_TRUE(rec.wait_job(3.0));
    EXPECT_EQ(rec.job().text, QStringLiteral("Masinata vleze vo alarm (ALARM:1)."));
    ASSERT_TRUE(eventually([&] { return link.state() == QLatin1String("Alarm"); }));
    // The alarm line is never answered: the reset that STOP sends gives it up.
    link.stop_job();
    ASSERT_TRUE(rec.wait_log(QStringLiteral("Grbl 1.1h ['$' for help]"), 3.0));
    link.send(QStringLiteral("G1 Y5"));
    link.send(QStringLiteral("$X"));
    ASSERT_TRUE(rec.wait_log(QStringLiteral("[MSG:Caution: Unlocked]")));
    EXPECT_TRUE(rec.has_log(QStringLiteral("GRESKA: error:9")));
    EXPECT_TRUE(eventually([&] { return link.state() == QLatin1String("Idle"); }));
    // The link reads the settings at connect and again after the restart, whenever a report
    // comes; apart from those, the lines went out in order.
    std::string lines = port->received();
    for (std::size_t at; (at = lines.find("$$\n")) != std::string::npos;) lines.erase(at, 3);
    EXPECT_EQ(lines, "G1 X10 F300\nG1 X20\nG1 Y5\n$X\n");
    EXPECT_EQ(port->received().rfind("$$\n", 0), 0u) << "no settings read at connect";
}

}  // namespace
}  // namespace kv
