// One STOP is one feed hold and one soft reset, whichever way the job ends (STOP during a run,
// STOP pressed twice, STOP after an error or an alarm, a job_finished handler that stops
// again): counted on the wire of the virtual machine and of a scripted port.
#include "answering_port.h"
#include "grbl.h"
#include "link_recorder.h"
#include "sim_grbl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kv {
namespace {

using test::AnsweringPort;
using test::Event;
using test::eventually;
using test::Recorder;

// Counts the real-time bytes a port receives, whatever stands behind it.
class Tap {
public:
    void note(const std::string& bytes) {
        std::lock_guard<std::mutex> lk(mu_);
        for (char c : bytes) {
            holds_ += c == '!';
            resets_ += c == '\x18';
        }
    }
    int holds() const {
        std::lock_guard<std::mutex> lk(mu_);
        return holds_;
    }
    int resets() const {
        std::lock_guard<std::mutex> lk(mu_);
        return resets_;
    }

private:
    mutable std::mutex mu_;
    int holds_ = 0, resets_ = 0;
};

// The virtual machine behind a tap.
class TappedSim final : public SerialPort {
public:
    explicit TappedSim(double speed) : sim_(speed) {}
    bool is_open() const override { return sim_.is_open(); }
    std::size_t in_waiting() override { return sim_.in_waiting(); }
    std::string read(std::size_t n) override { return sim_.read(n); }
    void write(const std::string& bytes) override {
        tap.note(bytes);
        sim_.write(bytes);
    }
    void close() override { sim_.close(); }
    Tap tap;

private:
    SimSerial sim_;
};

// A scripted controller: answers "ok" to every line except the one that equals `trigger`,
// which it answers with `answer` ("error:..." or "ALARM:..."). Reports "Run" until a hold,
// "Hold:0" while held, "Idle" after a reset (with the banner).
class ScriptPort final : public AnsweringPort {
public:
    ScriptPort(std::string trigger, std::string answer) : trigger_(std::move(trigger)), answer_(std::move(answer)) {}
    bool is_open() const override { return true; }
    void write(const std::string& bytes) override {
        tap.note(bytes);
        std::lock_guard<std::mutex> lk(mu_);
        for (char c : bytes) {
            if (c == '?') {
                out_ += std::string("<") + (reset_ ? "Idle" : held_ ? "Hold:0" : "Run") + "|MPos:0,0,0>\r\n";
            } else if (c == '!') {
                held_ = true;
            } else if (c == '\x18') {
                reset_ = true;
                held_ = false;
                out_ += "Grbl 1.1h ['$' for help]\r\n";
            } else if (c == '\n') {
                out_ += (line_ == trigger_ ? answer_ : std::string("ok")) + "\r\n";
                line_.clear();
            } else {
                line_ += c;
            }
        }
    }
    void close() override {}
    Tap tap;

private:
    std::string trigger_, answer_, line_;
    bool held_ = false, reset_ = false;
};

// Long enough for any reset still to come (the machine stands at once, so RESET_MIN) and a
// second one that should not come.
void settle() { std::this_thread::sleep_for(std::chrono::duration<double>(Grbl::RESET_MIN + 0.5)); }

class GrblStopOnce : public ::testing::Test {
protected:
    Recorder rec;  // outlives the link
    Grbl link;
    void SetUp() override { rec.attach(link); }
};

TEST_F(GrblStopOnce, StopDuringAJobOnTheVirtualMachine) {
    auto port = std::make_shared<TappedSim>(1.0);
    link.attach(port, QStringLiteral("SIM"), 115200);
    link.start_job({"G1 X100 F600", "G1 X0"});
    ASSERT_TRUE(eventually([&] { return link.state() == QLatin1String("Run"); }));
    link.stop_job();
    settle();
    EXPECT_EQ(port->tap.holds(), 1);
    EXPECT_EQ(port->tap.resets(), 1);
    EXPECT_EQ(rec.count("job"), 1);
    EXPECT_FALSE(rec.has_log_prefix(QStringLiteral("ALARM")));
}

// The fault the command-line tool had: its job_finished handler still believed the job ran
// and stopped again from inside the first STOP. A double click on STOP is the same.
TEST_F(GrblStopOnce, StopAgainFromTheJobFinishedHandlerOrADoubleClick) {
    auto port = std::make_shared<TappedSim>(1.0);
    QObject::connect(&link, &Grbl::job_finished, &link, [&](bool, const QString&) { link.stop_job(); },
                     Qt::DirectConnection);
    link.attach(port, QStringLiteral("SIM"), 115200);
    link.start_job({"G1 X100 F600"});
    ASSERT_TRUE(eventually([&] { return link.state() == QLatin1String("Run"); }));
    link.stop_job();
    link.stop_job();
    settle();
    EXPECT_EQ(port->tap.holds(), 1);
    EXPECT_EQ(port->tap.resets(), 1);
    EXPECT_FALSE(rec.has_log_prefix(QStringLiteral("ALARM")));
    link.stop_job();  // once the reset went out, a new STOP is a new hold and reset
    settle();
    EXPECT_EQ(port->tap.holds(), 2);
    EXPECT_EQ(port->tap.resets(), 2);
}

TEST_F(GrblStopOnce, StopAfterAnErrorOnTheVirtualMachineOnlyResets) {
    auto port = std::make_shared<TappedSim>(1.0);
    link.attach(port, QStringLiteral("SIM"), 115200);
    link.start_job({"G1 X100 F600", "G2 X1 Y1 I1 J0", "G1 X0"});
    ASSERT_TRUE(rec.wait_job());
    EXPECT_EQ(port->tap.holds(), 1);  // the abort's hold
    link.stop_job();                  // what the window's STOP and the tool do next
    settle();
    EXPECT_EQ(port->tap.holds(), 1);
    EXPECT_EQ(port->tap.resets(), 1);
    EXPECT_FALSE(rec.has_log_prefix(QStringLiteral("ALARM")));
    EXPECT_TRUE(eventually([&] { return link.state() == QLatin1String("Idle"); }));
}

struct ScriptCase {
    const char* name;
    std::string answer;  // to the second job line
};
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class GrblStopOnceScripted : public GrblStopOnce, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(GrblStopOnceScripted, AbortThenStopIsOneHoldAndOneReset) {
    auto port = std::make_shared<ScriptPort>("G1 X2", GetParam().answer);
    QObject::connect(&link, &Grbl::job_finished, &link, [&](bool, const QString&) { link.stop_job(); },
                     Qt::DirectConnection);
    link.attach(port, QStringLiteral("TEST"), 115200);
    link.start_job({"G1 X1 F600", "G1 X2", "G1 X3"});
    ASSERT_TRUE(rec.wait_job());
    settle();
    EXPECT_EQ(port->tap.holds(), 1);
    EXPECT_EQ(port->tap.resets(), 1);
    EXPECT_EQ(rec.count("job"), 1);
}

INSTANTIATE_TEST_SUITE_P(GrblStopOnce, GrblStopOnceScripted,
                         ::testing::Values(ScriptCase{"Error", "error:20"}, ScriptCase{"Alarm", "ALARM:1"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The abort's hold was not in force after all (the machine reported "Run" well after it, as
// when a move was started by hand after the error): STOP holds again rather than reset a
// machine in motion.
TEST_F(GrblStopOnce, StopHoldsAgainWhenTheAbortsHoldDidNotTake) {
    auto port = std::make_shared<TappedSim>(1.0);
    link.attach(port, QStringLiteral("SIM"), 115200);
    link.start_job({"G2 X1 Y1 I1 J0"});  // refused while idle: the abort's hold finds nothing to hold
    ASSERT_TRUE(rec.wait_job());
    link.send(QStringLiteral("G1 X100 F600"));
    ASSERT_TRUE(eventually([&] { return link.state() == QLatin1String("Run"); }));
    std::this_thread::sleep_for(std::chrono::duration<double>(2.5 * Grbl::STATUS_PERIOD));
    link.stop_job();
    settle();
    EXPECT_EQ(port->tap.holds(), 2);
    EXPECT_EQ(port->tap.resets(), 1);
    EXPECT_FALSE(rec.has_log_prefix(QStringLiteral("ALARM")));
}

TEST_F(GrblStopOnce, ErrorsAndAlarmsAreExplainedOnTheNextLine) {
    auto port = std::make_shared<ScriptPort>("G1 X2", "ALARM:3");
    link.attach(port, QStringLiteral("TEST"), 115200);
    link.send(QStringLiteral("G1 X2"));
    ASSERT_TRUE(rec.wait_log(QStringLiteral("ALARM:3  (pritisni 'Odkluci' za da prodolzis)")));
    ASSERT_TRUE(eventually([&] { return rec.has_log_prefix(QStringLiteral("  Znacenje: ")); }));
    auto ev = rec.events();
    std::vector<QString> logs;
    for (const Event& e : ev)
        if (e.kind == "log") logs.push_back(e.text);
    auto it = std::find(logs.begin(), logs.end(), QStringLiteral("ALARM:3  (pritisni 'Odkluci' za da prodolzis)"));
    ASSERT_NE(it + 1, logs.end());
    EXPECT_TRUE((it + 1)->startsWith(QStringLiteral("  Znacenje: Masinata bese resetirana vo dvizenje")));
}

TEST(GrblStopOnceSim, ErrorLineIsExplainedRightAfterIt) {
    Recorder rec;
    Grbl link;
    rec.attach(link);
    link.set_sim_speed(1000);
    link.open_port(QStringLiteral("SIM"), 115200);
    link.send(QStringLiteral("G1 X5"));  // no feed yet: error:22
    link.send(QStringLiteral("$I"));
    ASSERT_TRUE(rec.wait_log(QStringLiteral("> $I")));
    std::vector<QString> logs;
    for (const Event& e : rec.events())
        if (e.kind == "log") logs.push_back(e.text);
    auto it = std::find(logs.begin(), logs.end(), QStringLiteral("GRESKA: error:22"));
    ASSERT_NE(it, logs.end());
    ASSERT_NE(it + 1, logs.end());
    EXPECT_EQ(*(it + 1), QStringLiteral("  Znacenje: Brzinata F ne e zadadena: G1 dvizenje bara F vrednost "
                                        "vo linijata ili pred nea."));
}

}  // namespace
}  // namespace kv
