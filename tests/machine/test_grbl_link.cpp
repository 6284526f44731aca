// The link against the virtual machine (real clock, high speed factors) and against scripted
// ports: streaming, end of job, errors, alarms, STOP and its delayed reset, the manual queue.
#include "answering_port.h"
#include "grbl.h"
#include "link_recorder.h"
#include "sim_grbl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace kv {
namespace {

using test::AnsweringPort;
using test::Event;
using test::eventually;
using test::Recorder;

// The virtual machine sends this once on connecting and again after a soft reset, so a test that
// waits for a reset waits for the second banner.
const QString BANNER_LINE = QStringLiteral("Grbl 1.1h ['$' for help]");

// The steady clock does not jump when the system time is set; only differences between two
// readings mean anything.
double now_s() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Runs a real link against the virtual machine and judges it by the events the recorder collects.
// Members are destroyed in reverse order, so rec has to stay declared before link: the link may
// still report while it is being torn down.
class GrblLink : public ::testing::Test {
protected:
    Recorder rec;  // outlives the link
    Grbl link;

    // Attached before a port is opened, so that the very first log lines are recorded too.
    void SetUp() override { rec.attach(link); }

    // speed divides the real time of a move: 50 mm at F600 (10 mm/s) takes 5 s at 1 and 0.5 s at
    // 10. Waiting for Idle makes sure that a report has arrived before the test goes on. A failed
    // ASSERT here leaves only this helper, not the calling test.
    void connect_sim(double speed) {
        link.set_sim_speed(speed);
        link.open_port(QStringLiteral("SIM"), 115200);
        ASSERT_TRUE(eventually([&] { return link.state() == QLatin1String("Idle"); }));
    }
    // Position of the first matching event, or -1. Since -1 is below every real index, a test that
    // compares two positions should also check that the earlier event is there at all.
    int index_of(const std::function<bool(const Event&)>& pred) const {
        auto ev = rec.events();
        for (std::size_t i = 0; i < ev.size(); ++i)
            if (pred(ev[i])) return static_cast<int>(i);
        return -1;
    }
    int log_index(const QString& text) const {
        return index_of([&](const Event& e) { return e.kind == "log" && e.text == text; });
    }
    int job_index() const {
        return index_of([](const Event& e) { return e.kind == "job"; });
    }
    int banners() const {
        int n = 0;
        for (const Event& e : rec.events()) n += e.kind == "log" && e.text == BANNER_LINE;
        return n;
    }
    // The highest line count that any progress event has named; 0 when no line of a job went out.
    int max_sent() const {
        int n = 0;
        for (const Event& e : rec.events())
            if (e.kind == "progress") n = std::max(n, e.a);
        return n;
    }
};

TEST_F(GrblLink, OpeningSimNamesTheChosenBaudAndReportsIdle) {
    link.set_sim_speed(1000);
    link.open_port(QStringLiteral("SIM"), 9600);
    EXPECT_TRUE(link.connected());
    EXPECT_TRUE(link.is_sim());
    // Checked without waiting: the message is logged before open_port returns, with the chosen
    // rate even though SIM has no real one.
    EXPECT_TRUE(rec.has_log(QStringLiteral("Povrzano na SIM (9600)")));
    EXPECT_TRUE(eventually([&] { return link.state() == QLatin1String("Idle"); }));
    link.open_port(QStringLiteral("SIM"), 115200);  // a second open closes the first
    int closed = log_index(QStringLiteral("Vrskata e prekinata."));
    int opened = log_index(QStringLiteral("Povrzano na SIM (115200)"));
    EXPECT_GE(closed, 0);
    EXPECT_GT(opened, closed);
    link.close_port();
    EXPECT_FALSE(link.connected());
    EXPECT_EQ(link.state(), QStringLiteral("?"));
}

TEST_F(GrblLink, WholeJobRunsToItsEnd) {
    connect_sim(1000);
    // The empty string is skipped and not counted, so the total in each progress event is 3, not
    // 4.
    link.start_job({"G1 X10 Y0 F600", "", "G1 X10 Y10", "G1 X4 Y3"});
    ASSERT_TRUE(rec.wait_job());
    Event j = rec.job();
    // In a job event, a is 1 for a job that finished and 0 for one that was cut short.
    EXPECT_EQ(j.a, 1);
    EXPECT_EQ(j.text, QStringLiteral("Secenjeto e zavrseno."));
    std::vector<int> sent;
    for (const Event& e : rec.events())
        if (e.kind == "progress") {
            sent.push_back(e.a);
            EXPECT_EQ(e.b, 3);
        }
    // Comparing the whole list also catches a line counted twice or out of order.
    EXPECT_EQ(sent, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(link.job_active());
}

TEST_F(GrblLink, JobOfBlankLinesEndsAtTheFirstIdle) {
    connect_sim(1000);
    // Nothing is left to send, so no "ok" can ever end this job; the end has to come from an Idle
    // report.
    link.start_job({"", "   ", "\t"});
    ASSERT_TRUE(rec.wait_job());
    EXPECT_EQ(rec.job().a, 1);
    EXPECT_EQ(rec.count("progress"), 0);
}

TEST_F(GrblLink, JobEndsOnlyAtAnIdleAfterTheMachineFinished) {
    connect_sim(10);  // 50 mm at 10 mm/s: 0.5 s of real time, answered at once
    link.start_job({"G1 X50 F600"});
    ASSERT_TRUE(rec.wait_job());
    EXPECT_EQ(rec.job().a, 1);
    auto ev = rec.events();
    int j = job_index();
    const Event* last_status = nullptr;
    // Keeps the last status before the job event. The pointer refers into ev, which must stay
    // unchanged while it is used.
    for (int i = 0; i < j; ++i)
        if (ev[i].kind == "status") last_status = &ev[i];
    ASSERT_NE(last_status, nullptr);
    EXPECT_EQ(last_status->text, QStringLiteral("Idle"));
    EXPECT_NEAR(last_status->x, 50.0, 1e-9);
}

TEST_F(GrblLink, ErrorOnTheThirdLineAbortsWithItsText) {
    connect_sim(1000);
    link.start_job({"G1 X1 F600", "G1 X2", "G2 X3 Y3 I1 J0", "G1 X4"});
    ASSERT_TRUE(rec.wait_job());
    Event j = rec.job();
    EXPECT_EQ(j.a, 0);
    EXPECT_EQ(j.text, QStringLiteral("GRBL vrati error:20 na linija 3: G2 X3 Y3 I1 J0"));
    EXPECT_TRUE(rec.has_log(QStringLiteral("GRESKA: error:20")));
    // Gives a wrongly sent fourth line time to show up in the progress events.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(max_sent(), 3);  // the rest of the job is not sent
}

TEST_F(GrblLink, ErrorOnAManualLineLeavesTheQueueGoing) {
    connect_sim(1000);
    link.send(QStringLiteral("G2 X1 Y1 I1 J0"));
    // The spaces around the line are trimmed before it is sent and logged, hence "> G0 X1" below.
    link.send(QStringLiteral("  G0 X1  "));
    ASSERT_TRUE(rec.wait_log(QStringLiteral("> G0 X1")));
    EXPECT_TRUE(rec.has_log(QStringLiteral("GRESKA: error:20")));
    // The order shows that the second line went out after the first had been answered, with an
    // error or not.
    EXPECT_GT(log_index(QStringLiteral("> G0 X1")), log_index(QStringLiteral("GRESKA: error:20")));
    EXPECT_EQ(rec.count("job"), 0);
}

TEST_F(GrblLink, AlarmAbortsTheJob) {
    // At real speed the first move lasts 10 s, so the machine is surely still moving when the
    // reset comes.
    connect_sim(1);
    link.start_job({"G1 X100 F600", "G1 X0"});
    ASSERT_TRUE(eventually([&] { return link.state() == QLatin1String("Run"); }));
    // Sent raw, with no hold before it; this is what stop_job avoids by holding first and
    // resetting later.
    link.realtime(QByteArray("\x18"));  // a reset in motion: alarm 3
    ASSERT_TRUE(rec.wait_job());
    EXPECT_EQ(rec.job().a, 0);
    EXPECT_EQ(rec.job().text, QStringLiteral("Masinata vleze vo alarm (ALARM:3)."));
    EXPECT_TRUE(rec.has_log(QStringLiteral("ALARM:3  (pritisni 'Odkluci' za da prodolzis)")));
}

TEST_F(GrblLink, StopHoldsThenResetsTheStandingMachineWithoutAlarm) {
    connect_sim(1);
    link.start_job({"G1 X100 F600", "G1 X0"});
    ASSERT_TRUE(eventually([&] { return link.state() == QLatin1String("Run"); }));
    double t0 = now_s();
    link.stop_job();
    // Read without waiting, so the test fails if the job's end were reported only after the
    // delayed reset.
    Event j = rec.job();  // emitted before stop_job returned
    EXPECT_EQ(j.kind, "job");
    EXPECT_EQ(j.a, 0);
    EXPECT_EQ(j.text, QStringLiteral("Secenjeto e prekinato."));
    EXPECT_FALSE(link.job_active());
    EXPECT_TRUE(link.reset_pending());
    // One banner from connecting and one from the reset.
    ASSERT_TRUE(eventually([&] { return banners() == 2; }));
    EXPECT_GE(now_s() - t0, Grbl::RESET_MIN);
    EXPECT_TRUE(eventually([&] { return link.state() == QLatin1String("Idle"); }));
    EXPECT_FALSE(rec.has_log_prefix(QStringLiteral("ALARM")));
    // The reset that follows must not report the end of the same job a second time.
    EXPECT_EQ(rec.count("job"), 1);
    EXPECT_FALSE(link.reset_pending());
}

TEST_F(GrblLink, StopWithoutJobStillResetsAndReportsNoJob) {
    connect_sim(1);
    // A jog is motion without a job: STOP must still reset the machine but has no job to report as
    // ended.
    link.send(QStringLiteral("$J=G91 X100 F600"));
    ASSERT_TRUE(eventually([&] { return link.state() == QLatin1String("Jog"); }));
    link.stop_job();
    ASSERT_TRUE(eventually([&] { return banners() == 2; }));
    EXPECT_EQ(rec.count("job"), 0);
    EXPECT_FALSE(rec.has_log_prefix(QStringLiteral("ALARM")));
}

TEST_F(GrblLink, ManualLineDuringAJobWaitsForItsEnd) {
    connect_sim(10);
    link.start_job({"G1 X20 F600"});
    // Queued while the 20 mm move takes about 0.2 s; its log line, written when it is sent, must
    // come after the job event.
    link.send(QStringLiteral("G0 X0"));
    ASSERT_TRUE(rec.wait_log(QStringLiteral("> G0 X0")));
    EXPECT_GT(log_index(QStringLiteral("> G0 X0")), job_index());
    EXPECT_EQ(rec.job().a, 1);
}

TEST_F(GrblLink, StopEmptiesTheManualQueue) {
    connect_sim(1);
    link.start_job({"G1 X100 F600"});
    link.send(QStringLiteral("G0 X0"));
    ASSERT_TRUE(eventually([&] { return link.state() == QLatin1String("Run"); }));
    link.stop_job();
    ASSERT_TRUE(eventually([&] { return banners() == 2; }));
    // Time for a line left in the queue to go out, now that the machine takes lines again.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(rec.has_log(QStringLiteral("> G0 X0")));
}

TEST_F(GrblLink, PauseKeepsTheJobOpenUntilResumedAndIdle) {
    connect_sim(10);
    link.start_job({"G1 X50 F600"});
    ASSERT_TRUE(eventually([&] { return link.state() == QLatin1String("Run"); }));
    EXPECT_FALSE(link.job_paused());
    link.pause();
    EXPECT_TRUE(link.job_paused()) << "held from the moment the pause goes out";
    ASSERT_TRUE(eventually([&] { return link.state() == QLatin1String("Hold"); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));  // longer than the move
    EXPECT_EQ(rec.count("job"), 0);
    link.resume();
    // Cleared as soon as the resume is sent, without waiting for a report that shows the machine
    // running.
    EXPECT_FALSE(link.job_paused());
    ASSERT_TRUE(rec.wait_job());
    EXPECT_EQ(rec.job().a, 1);
    link.pause();
    EXPECT_FALSE(link.job_paused()) << "no job, nothing held";
}

// A port that answers like a GRBL with acceleration: after "!" its reports say "Hold:1"
// (braking) for brake_s seconds, then "Hold:0". It notes when the hold and the reset came.
class BrakingPort final : public AnsweringPort {
public:
    // The link holds the port through a shared_ptr, and the test keeps its own to ask for the
    // times afterwards. The mutex is needed because the link's thread and the test both use the
    // port.
    explicit BrakingPort(double brake_s) : AnsweringPort(std::chrono::milliseconds(5)), brake_(brake_s) {}

    bool is_open() const override {
        std::lock_guard<std::mutex> lk(mu_);
        return open_;
    }
    // Goes byte by byte, since realtime bytes need no line end and may share a write with a line.
    // A reset outranks a hold in the reports. With brake_s 1.0 and a hold at t = 5.0, a query at
    // 5.4 gets "Hold:1", one at 6.2 "Hold:0", and one after the reset "Idle".
    void write(const std::string& bytes) override {
        std::lock_guard<std::mutex> lk(mu_);
        for (char c : bytes) {
            double t = now_s();
            if (c == '?') {
                std::string word = "Run";
                if (reset_at_) word = "Idle";
                else if (hold_at_) word = t - *hold_at_ < brake_ ? "Hold:1" : "Hold:0";
                out_ += "<" + word + "|MPos:1.000,2.000,0.000|FS:300,0>\r\n";
            } else if (c == '!') {
                // Only the first hold counts; a repeated '!' must not start the braking over.
                if (!hold_at_) hold_at_ = t;
            } else if (c == '\x18') {
                if (!reset_at_) reset_at_ = t;
                out_ += "Grbl 1.1h ['$' for help]\r\n";
            } else if (c == '\n') {
                out_ += "ok\r\n";
            }
        }
    }
    void close() override {
        std::lock_guard<std::mutex> lk(mu_);
        open_ = false;
    }
    // Empty until both bytes have come, so a test can poll it to wait for the reset.
    std::optional<double> reset_delay() const {
        std::lock_guard<std::mutex> lk(mu_);
        if (!reset_at_ || !hold_at_) return std::nullopt;
        return *reset_at_ - *hold_at_;
    }

private:
    double brake_;
    bool open_ = true;
    std::optional<double> hold_at_, reset_at_;
};

struct BrakeCase {
    const char* name;
    double brake_s;
    double min_s, max_s;  // when the reset may come after the hold
};
// Gives failures the case's name instead of raw bytes.
void PrintTo(const BrakeCase& c, std::ostream* os) { *os << c.name; }

class GrblLinkStopTiming : public ::testing::TestWithParam<BrakeCase> {};

TEST_P(GrblLinkStopTiming, ResetWaitsForTheHoldToComplete) {
    const BrakeCase& c = GetParam();
    Grbl link;
    auto port = std::make_shared<BrakingPort>(c.brake_s);
    link.attach(port, QStringLiteral("TEST"), 115200);
    ASSERT_TRUE(eventually([&] { return link.state() == QLatin1String("Run"); }));
    link.stop_job();
    ASSERT_TRUE(eventually([&] { return port->reset_delay().has_value(); }, Grbl::RESET_MAX + 1.0));
    // Measured at the port, from the hold byte to the reset byte, so the delay of the reports is
    // part of it.
    EXPECT_GE(*port->reset_delay(), c.min_s);
    EXPECT_LE(*port->reset_delay(), c.max_s);
}

// With no braking the first report already says "Hold:0", yet the reset still waits for RESET_MIN.
// With 1 s of braking the reset may not come before 1.0 s; the upper limits leave room for the
// report that shows the hold complete.
INSTANTIATE_TEST_SUITE_P(
    GrblLink, GrblLinkStopTiming,
    ::testing::Values(BrakeCase{"HoldsAtOnce", 0.0, Grbl::RESET_MIN, 0.9},
                      BrakeCase{"BrakesForOneSecond", 1.0, 1.0, 1.8}),
    [](const auto& info) { return std::string(info.param.name); });

// A braking hold ("Hold:1") is not at rest; the completed hold and the machine after the reset
// are: only then is a position one to continue a cut from.
TEST(GrblLinkAtRest, OnlyOnceTheHoldHasCompleted) {
    Grbl link;
    auto port = std::make_shared<BrakingPort>(0.6);
    link.attach(port, QStringLiteral("TEST"), 115200);
    ASSERT_TRUE(eventually([&] { return link.state() == QLatin1String("Run"); }));
    EXPECT_FALSE(link.at_rest());
    link.stop_job();
    // The port sends "Hold:1" here, so state() drops the number after the colon; at_rest() is what
    // tells braking from standing.
    ASSERT_TRUE(eventually([&] { return link.state() == QLatin1String("Hold"); }));
    EXPECT_FALSE(link.at_rest());
    EXPECT_TRUE(eventually([&] { return link.at_rest(); }, 2.0));
    EXPECT_TRUE(eventually([&] { return link.state() == QLatin1String("Idle"); }, Grbl::RESET_MAX));
    EXPECT_TRUE(link.at_rest());
    link.close_port();
    // Without a port nothing is known about the machine, so it does not count as at rest.
    EXPECT_FALSE(link.at_rest());
}

TEST(GrblLinkClose, PendingResetWritesNothingAfterClose) {
    // Created outside the block so that it outlives the link and can still be asked whether a
    // reset came.
    auto port = std::make_shared<BrakingPort>(0.0);
    {
        Grbl link;
        link.attach(port, QStringLiteral("TEST"), 115200);
        ASSERT_TRUE(eventually([&] { return link.state() == QLatin1String("Run"); }));
        link.stop_job();
        link.close_port();
        EXPECT_FALSE(link.reset_pending() && link.connected());
    }  // the link is gone; its timer must be too
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_FALSE(port->reset_delay().has_value());
}

// Closing right after a STOP: the caller never blocks (each call well under 50 ms), the soft
// reset still goes out once the braking machine stands, and the port closes after it.
TEST(GrblLinkClose, AsyncCloseSendsThePendingResetWithoutBlocking) {
    auto port = std::make_shared<BrakingPort>(1.0);
    Recorder rec;
    Grbl link;
    rec.attach(link);
    link.attach(port, QStringLiteral("TEST"), 115200);
    ASSERT_TRUE(eventually([&] { return link.state() == QLatin1String("Run"); }));
    double longest = 0.0;
    auto timed = [&](const std::function<void()>& f) {
        double t = now_s();
        f();
        longest = std::max(longest, now_s() - t);
    };
    timed([&] { link.stop_job(); });
    timed([&] { link.close_port_async(); });
    timed([&] { link.close_port_async(); });  // a second call while closing
    EXPECT_LT(longest, 0.05);
    // The closing goes on in the background, so its end is known only from this event; the port
    // may not be judged before it.
    ASSERT_TRUE(rec.wait_for([](const Event& e) { return e.kind == "closed"; }, Grbl::RESET_MAX + 1.0));
    ASSERT_TRUE(port->reset_delay().has_value());
    EXPECT_GE(*port->reset_delay(), 1.0);  // after the machine stood
    EXPECT_FALSE(port->is_open());
    EXPECT_FALSE(link.connected());
    auto ev = rec.events();
    ASSERT_GE(ev.size(), 2u);
    // "closed" must be the last event, after the log line about the connection, and come once
    // although close_port_async was called twice.
    EXPECT_EQ(ev.back().kind, "closed");
    EXPECT_EQ(rec.count("closed"), 1);
    EXPECT_TRUE(rec.has_log(QStringLiteral("Vrskata e prekinata.")));
}

TEST(GrblLinkClose, AsyncCloseWithoutAPortOnlySaysItIsDone) {
    Recorder rec;
    Grbl link;
    rec.attach(link);
    // A caller that waits for "closed" must get it even when there was nothing to close, but no
    // connection change is reported.
    link.close_port_async();
    EXPECT_TRUE(rec.wait_for([](const Event& e) { return e.kind == "closed"; }, 1.0));
    EXPECT_EQ(rec.count("conn"), 0);
}

// Has no expectations: it passes when the destructor returns without a crash or a hang while a
// reset is still pending.
TEST(GrblLinkClose, DestroyingTheLinkRightAfterStop) {
    Grbl link;
    link.set_sim_speed(1);
    link.open_port(QStringLiteral("SIM"), 115200);
    link.send(QStringLiteral("G1 X100 F600"));
    link.stop_job();
}

// A port whose resume byte fails.
class FailingPort final : public SerialPort {
public:
    bool is_open() const override { return true; }
    std::size_t in_waiting() override { return 0; }
    std::string read(std::size_t) override {
        // Keeps a link that reads in a loop from spinning on a port that has no data.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return {};
    }
    void write(const std::string& bytes) override {
        // Only a write of exactly this byte fails, so status queries and lines still go through.
        if (bytes == "~") throw PortError("write failed");
    }
    void close() override {}
};

TEST(GrblLinkRealtime, FailedWriteIsLoggedAndReturns) {
    Recorder rec;
    Grbl link;
    rec.attach(link);
    link.attach(std::make_shared<FailingPort>(), QStringLiteral("TEST"), 115200);
    // The exception must be caught inside the link: it becomes a log line before resume returns,
    // and the connection stays open.
    link.resume();
    EXPECT_TRUE(rec.has_log(QStringLiteral("Greska pri prakjanje: write failed")));
    EXPECT_TRUE(link.connected());
}

}  // namespace
}  // namespace kv
