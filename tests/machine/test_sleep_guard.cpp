// The sleep guard on the virtual machine: the inhibitor is taken once when a job's lines start
// and released once when the job ends, whichever way it ends. The guard runs on one thread and
// hears the link through queued signals; their string arguments are freed inside Qt, where
// ThreadSanitizer cannot see the reference count, so these suites are named to stay out of the
// ThreadSanitizer run of the link's threads.
#include "grbl.h"
#include "link_recorder.h"
#include "sim_grbl.h"
#include "sleep_inhibit.h"
#include "support/event_counter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>

namespace kv {
namespace {

struct Counts {
    int acquired = 0, released = 0;
    bool held = false;
};

class FakeInhibitor final : public SleepInhibitor {
public:
    explicit FakeInhibitor(Counts& c, bool works = true) : c_(c), works_(works) {}
    bool acquire(const QString& why) override {
        EXPECT_FALSE(why.isEmpty());
        if (!works_) return false;
        if (!c_.held) ++c_.acquired;
        c_.held = true;
        return true;
    }
    void release() override {
        if (c_.held) ++c_.released;
        c_.held = false;
    }

private:
    Counts& c_;
    bool works_;
};

// The virtual machine behind a plug that can be pulled.
class Unpluggable final : public SerialPort {
public:
    bool is_open() const override { return sim_.is_open(); }
    std::size_t in_waiting() override {
        if (pulled) throw PortError("izvaden");
        return sim_.in_waiting();
    }
    std::string read(std::size_t n) override {
        if (pulled) throw PortError("izvaden");
        return sim_.read(n);
    }
    void write(const std::string& b) override { sim_.write(b); }
    void close() override { sim_.close(); }
    std::atomic<bool> pulled{false};

private:
    SimSerial sim_{1.0};
};

// Runs the event loop until cond holds, so that the worker's queued signals arrive.
bool pump(const std::function<bool()>& cond, double seconds = 5.0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents();
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    QCoreApplication::processEvents();
    return cond();
}

struct EndCase {
    const char* name;
    std::function<void(Grbl&, Unpluggable&)> end;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class SleepGuardEnds : public ::testing::TestWithParam<EndCase> {
protected:
    int argc = 1;
    char name[8] = "test";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
};

TEST_P(SleepGuardEnds, HeldFromTheFirstLineToTheEnd) {
    Counts counts;
    Grbl link;
    SleepGuard guard(link, std::make_unique<FakeInhibitor>(counts));
    auto port = std::make_shared<Unpluggable>();
    link.attach(port, QStringLiteral("SIM"), 115200);
    ASSERT_TRUE(pump([&] { return link.state() == QLatin1String("Idle"); }));
    EXPECT_FALSE(guard.held());
    link.start_job({"G1 X100 F600", "G1 X0"});
    ASSERT_TRUE(pump([&] { return guard.held(); }));
    ASSERT_TRUE(pump([&] { return link.state() == QLatin1String("Run"); }));
    GetParam().end(link, *port);
    ASSERT_TRUE(pump([&] { return !guard.held(); }));
    pump([] { return false; }, 0.3);  // a late progress signal must not take it again
    EXPECT_EQ(counts.acquired, 1);
    EXPECT_EQ(counts.released, 1);
    EXPECT_FALSE(counts.held);
}

INSTANTIATE_TEST_SUITE_P(
    SleepGuard, SleepGuardEnds,
    ::testing::Values(
        EndCase{"Stop", [](Grbl& l, Unpluggable&) { l.stop_job(); }},
        EndCase{"Alarm", [](Grbl& l, Unpluggable&) { l.realtime(QByteArray("\x18")); }},
        // A new job list whose first line the machine refuses.
        EndCase{"Error", [](Grbl& l, Unpluggable&) { l.start_job({"G2 X1 Y1 I1 J0"}); }},
        EndCase{"LostConnection", [](Grbl&, Unpluggable& p) { p.pulled = true; }},
        EndCase{"ClosePort", [](Grbl& l, Unpluggable&) { l.close_port(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A completed job, on a virtual machine fast enough to finish at once; of its many lines only
// the first is the guard's business, and the others do not wake its thread.
TEST(SleepGuardRun, CompletedJobOnTheLinksOwnVirtualMachine) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    Counts counts;
    Grbl link;
    SleepGuard guard(link, std::make_unique<FakeInhibitor>(counts));
    bool finished = false;
    QObject::connect(&link, &Grbl::job_finished, &app, [&](bool ok, const QString&) { finished = ok; });
    link.set_sim_speed(20);
    link.open_port(QStringLiteral("SIM"), 115200);
    ASSERT_TRUE(pump([&] { return link.state() == QLatin1String("Idle"); }));
    link.start_job({"G1 X50 F600"});  // 0.25 s
    ASSERT_TRUE(pump([&] { return guard.held(); }));
    ASSERT_TRUE(pump([&] { return finished; }));
    EXPECT_FALSE(guard.held());
    EXPECT_EQ(counts.acquired, 1);
    EXPECT_EQ(counts.released, 1);

    // A second job of 100 short lines is held and released again.
    QStringList lines;
    for (int i = 0; i < 100; ++i) lines << QString("G1 X%1 F6000").arg(i % 2 ? 1 : 0);
    link.set_sim_speed(500);
    test::EventCounter calls(QEvent::MetaCall);  // queued calls from the link's thread
    guard.installEventFilter(&calls);
    finished = false;
    link.start_job(lines);
    ASSERT_TRUE(pump([&] { return finished; }, 20.0));
    EXPECT_EQ(counts.acquired, 2);
    EXPECT_EQ(counts.released, 2);
    EXPECT_LT(calls.count, 20) << "the first line and the end, not every line";
}

TEST(SleepGuardRun, NoLockMeansNothingHeldAndTheJobRuns) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    Counts counts;
    Grbl link;
    SleepGuard guard(link, std::make_unique<FakeInhibitor>(counts, false));
    bool finished = false;
    QObject::connect(&link, &Grbl::job_finished, &app, [&](bool ok, const QString&) { finished = ok; });
    link.set_sim_speed(1000);
    link.open_port(QStringLiteral("SIM"), 115200);
    ASSERT_TRUE(pump([&] { return link.state() == QLatin1String("Idle"); }));
    link.start_job({"G1 X5 F600", "G1 X0"});
    ASSERT_TRUE(pump([&] { return finished; }));
    EXPECT_FALSE(guard.held());
    EXPECT_EQ(counts.released, 0);
}

}  // namespace
}  // namespace kv
