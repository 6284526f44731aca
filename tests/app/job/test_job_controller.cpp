// The job controller on the virtual machine, without a window: the start refusals in their
// order, a whole job's life, and a stopped job kept for continuing where the wire stands until
// the drawing changes.
#include "job_controller.h"

#include "grbl.h"
#include "job_eta.h"
#include "sim_grbl.h"
#include "support/event_counter.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

namespace kv::test {
namespace {

// A 60 x 40 mm rectangle cut from the origin and back.
CutPath rectangle_path() {
    // The segments join end to end, and the cut closes at (20, 20). Its bottom edge, y = 20 from x
    // = 20 to 80, is where the tests below put the wire.
    return {{SegKind::lead, {{0, 0}, {20, 20}}},
            {SegKind::cut, {{20, 20}, {80, 20}, {80, 60}, {20, 60}, {20, 20}}},
            {SegKind::return_, {{20, 20}, {0, 0}}}};
}

class JobLife : public ::testing::Test {
protected:
    // Returns only once the first Idle report is in. A failed ASSERT here leaves this helper
    // alone, not the test that called it.
    void connect_sim(double speed) {
        link.set_sim_speed(speed);
        link.open_port(SIM_PORT, 115200);
        ASSERT_TRUE(QTest::qWaitFor([&] { return link.state() == QLatin1String("Idle"); }, 5000));
    }
    // The G-code is made from the same plan that goes into the setup, so the controller's path and
    // the program sent agree.
    void start() {
        setup.plan = rectangle_path();
        setup.feed = 600;
        jobs.start(make_gcode(setup.plan, setup.feed), setup);
    }
    Grbl link;
    // jobs is built on a reference to link, so it must be declared after it: members are
    // constructed in this order and destroyed in reverse.
    JobController jobs{link};
    JobSetup setup;
};

TEST_F(JobLife, RefusalsComeInTheirOrderWithTheirMessages) {
    // Both other reasons to refuse hold as well here, which shows that the missing connection is
    // checked first.
    EXPECT_EQ(jobs.check_start(true, true), JobController::Refusal::not_connected);
    EXPECT_EQ(jobs.refusal_text(JobController::Refusal::not_connected), "Masinata ne e povrzana.");
    connect_sim(50);
    EXPECT_EQ(jobs.check_start(true, true), JobController::Refusal::stale_path) << "a stale path before an empty one";
    EXPECT_EQ(jobs.check_start(false, true), JobController::Refusal::nothing_to_cut);
    EXPECT_EQ(jobs.check_start(false, false), JobController::Refusal::none);
    EXPECT_EQ(jobs.check_resume(false), JobController::Refusal::drawing_changed) << "no stopped cut to continue";
    // The start point is written without trailing zeros: 12.5 and 0 give "X12.5 Y0".
    EXPECT_EQ(JobController::start_question(12.5, 0).count("X12.5 Y0"), 1);
}

TEST_F(JobLife, AWholeJobEndsRunningAndLeavesNothingToContinue) {
    connect_sim(50);
    // The spies must exist before the start, because started is expected to have been counted as
    // soon as start() returns.
    QSignalSpy started(&jobs, &JobController::started), finished(&jobs, &JobController::finished);
    start();
    EXPECT_TRUE(jobs.running());
    EXPECT_FALSE(jobs.paused());
    EXPECT_TRUE(jobs.progress_format().startsWith("%p% - ")) << "the remaining time while it runs";
    ASSERT_EQ(started.count(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 20000));
    EXPECT_TRUE(finished[0][0].toBool());
    EXPECT_FALSE(jobs.running());
    EXPECT_EQ(jobs.progress_format(), "%p%");
    EXPECT_FALSE(jobs.resume_run()) << "a completed cut is forgotten";
}

TEST_F(JobLife, PauseIsTheLinksAndAStoppedCutWaitsForTheWire) {
    // At real speed the 200 mm contour alone takes 20 s at 600 mm/min, so the job is still under
    // way at the pause and the stop.
    connect_sim(1);
    QSignalSpy finished(&jobs, &JobController::finished);
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.state() == QLatin1String("Run"); }, 5000));
    jobs.toggle_pause();
    EXPECT_TRUE(jobs.paused());
    EXPECT_TRUE(link.job_paused());
    jobs.toggle_pause();
    EXPECT_FALSE(jobs.paused());
    jobs.stop();
    // No event loop runs between stop() and this check, so the signal has to come from within the
    // call.
    ASSERT_EQ(finished.count(), 1) << "the end of an active job is reported before stop returns";
    EXPECT_FALSE(finished[0][0].toBool());
    ASSERT_TRUE(jobs.resume_run());
    EXPECT_TRUE(jobs.resume_run()->stopped);
    // resume_run() is there at once after the stop, but can_resume() has to wait for the machine's
    // reports to show where the wire rests.
    ASSERT_TRUE(QTest::qWaitFor([&] { return jobs.can_resume(); }, 5000)) << "the wire stands on the path";
    EXPECT_TRUE(jobs.resume_tip().startsWith("Prodolzi go prekinatoto secenje od X"));
    // This path is built anew, so it can match the kept one only by its contents.
    jobs.plan_changed(rectangle_path());
    EXPECT_TRUE(jobs.resume_run()) << "the same plan keeps it";
    jobs.plan_changed({});
    EXPECT_FALSE(jobs.resume_run()) << "another drawing forgets it";
    EXPECT_FALSE(jobs.can_resume());
}

// A machine whose status report the test sets by hand; every line is answered "ok".
class HandPort final : public SerialPort {
public:
    bool is_open() const override { return open_; }
    // The lock is needed because the link uses the port from its own thread while the test changes
    // the report.
    std::size_t in_waiting() override {
        std::lock_guard<std::mutex> lk(mu_);
        return out_.size();
    }
    // Hands over at most n bytes of what is queued and returns an empty string at once when there
    // is nothing; it never blocks.
    std::string read(std::size_t n) override {
        std::lock_guard<std::mutex> lk(mu_);
        std::string r = out_.substr(0, n);
        out_.erase(0, r.size());
        return r;
    }
    // Grbl takes '?' as a real-time byte without a line end, so the answer is decided byte by
    // byte: "G1 X5\n?" queues "ok" and then the report. Bytes that are neither '?' nor a line end
    // draw no answer.
    void write(const std::string& bytes) override {
        std::lock_guard<std::mutex> lk(mu_);
        for (char c : bytes)
            if (c == '?') out_ += report_ + "\r\n";
            else if (c == '\n') out_ += "ok\r\n";
    }
    void close() override { open_ = false; }
    // Takes effect with the next '?'; reports already queued keep the old text.
    void set_report(const std::string& r) {
        std::lock_guard<std::mutex> lk(mu_);
        report_ = r;
    }

private:
    std::mutex mu_;
    std::string out_, report_ = "<Run|WPos:20.000,20.000,0.000|FS:600,0>";
    bool open_ = true;
};

TEST_F(JobLife, AStoppedCutIsContinuedOnlyFromWhereTheWireCameToRest) {
    auto port = std::make_shared<HandPort>();
    // The test keeps its own pointer to the port so that it can change the report while the link
    // is using it.
    link.attach(port, "hand", 115200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.state() == QLatin1String("Run"); }, 5000));
    start();
    jobs.stop();
    ASSERT_TRUE(jobs.resume_run());
    // Still braking on the cut's bottom edge: no place to continue from yet.
    port->set_report("<Hold:1|WPos:40.000,20.000,0.000|FS:300,0>");
    // Nothing signals that a position was refused, so the test gives the link a fixed time to ask
    // for the new report before it checks.
    QTest::qWait(600);
    EXPECT_FALSE(link.at_rest());
    EXPECT_FALSE(jobs.resume_at()) << "a position taken while the machine still moves";
    // In Grbl, Hold:1 means the hold is still slowing down and Hold:0 that it is complete. Only
    // the second gives a place to continue from: x = 45, not the 40 reported while braking.
    port->set_report("<Hold:0|WPos:45.000,20.000,0.000|FS:0,0>");
    ASSERT_TRUE(QTest::qWaitFor([&] { return jobs.resume_at().has_value(); }, 3000));
    EXPECT_NEAR(jobs.resume_at()->at.x, 45.0, 1e-6) << "where the wire stands, not where it braked past";
    EXPECT_NEAR(jobs.resume_at()->at.y, 20.0, 1e-6);
}

TEST_F(JobLife, NoPositionIsTakenWhileTheWorkOffsetIsUnknown) {
    auto port = std::make_shared<HandPort>();
    // MPos is in machine coordinates. The work position is MPos minus WCO, which Grbl sends only
    // in some of its reports, so until one arrives the position in the drawing is unknown.
    port->set_report("<Idle|MPos:30.000,20.000,0.000|FS:0,0>");  // the offset not yet reported
    QSignalSpy moved(&jobs, &JobController::moved);
    link.attach(port, "hand", 115200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.state() == QLatin1String("Idle"); }, 5000));
    start();
    port->set_report("<Run|MPos:35.000,20.000,0.000|FS:600,0>");
    QTest::qWait(600);
    EXPECT_EQ(moved.count(), 0) << "machine coordinates are no travelled path";
    port->set_report("<Run|MPos:35.000,20.000,0.000|FS:600,0|WCO:5.000,0.000,0.000>");
    ASSERT_TRUE(QTest::qWaitFor([&] { return moved.count() > 0; }, 3000));
    // 35 from MPos less the 5 of the work offset gives 30; a first value of 35 would mean that
    // machine coordinates got through.
    EXPECT_EQ(moved.last()[0].toDouble(), 30.0);
    jobs.stop();
}

TEST_F(JobLife, RemainingTimeIsPlannedFromWhereTheWireStands) {
    auto port = std::make_shared<HandPort>();
    // The wire rests at (60, 20), away from the program's start; the distance to the origin is the
    // square root of 60² + 20², about 63.2 mm.
    port->set_report("<Idle|WPos:60.000,20.000,0.000|FS:0,0>");
    link.attach(port, "hand", 115200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.state() == QLatin1String("Idle"); }, 5000));
    QTest::qWait(50);  // the report reaches the controller
    start();
    // The program first goes to the cut's start at (0, 0): 63 mm more than from the origin.
    QStringList lines;
    for (std::string_view l : make_gcode(setup.plan, setup.feed)) lines << QString::fromUtf8(l.data(), int(l.size()));
    // The same program is estimated from two starting points, so the two totals differ only by the
    // way to the first point.
    const double here = JobEta(lines, EtaSetup{1.0, link.machine_settings(), std::make_pair(60.0, 20.0)}).planned_total();
    const double origin = JobEta(lines, EtaSetup{1.0, link.machine_settings(), std::make_pair(0.0, 0.0)}).planned_total();
    // Guards the check below: unless the estimates are well apart, a tolerance of 1.5 s could not
    // tell which start was used.
    ASSERT_GT(here - origin, 5.0);
    const QString shown = jobs.progress_format();  // "%p% - ~m:ss ostanuva"
    // Takes what follows '~' up to the next space and splits it at the colon: "~1:05 ostanuva"
    // gives "1" and "05", that is 65 s.
    const QStringList ms = shown.section('~', 1).section(' ', 0, 0).split(':');
    ASSERT_EQ(ms.size(), 2) << shown.toStdString();
    const double seconds = ms[0].toInt() * 60 + ms[1].toInt();
    // The tolerance allows for the display's whole seconds and for the moment that passes after
    // the start.
    EXPECT_NEAR(seconds, here, 1.5) << shown.toStdString();
    jobs.stop();
}

// The link reports every line; the job box is told at most ten times a second, the remaining
// time once a second, and the last line before the end. The lines do not wake the
// controller's thread one by one.
TEST_F(JobLife, ProgressIsShownAtMostEveryIntervalAndLastAtTheEnd) {
    connect_sim(50);
    // A gentle arc of short lines, which the machine takes without slowing down at the joins.
    Polyline teeth;
    // Steps of 0.0002 rad on a 1000 mm radius make lines of about 0.2 mm, and 1500 of them about
    // 300 mm. That is 30 s at 600 mm/min but only about 0.6 s at 50x, so lines finish far faster
    // than they may be shown.
    for (int i = 0; i <= 1500; ++i) {
        const double a = 0.0002 * i;
        teeth.push_back({20 + 1000 * std::sin(a), 20 + 1000 * (1 - std::cos(a))});
    }
    setup.plan = {{SegKind::lead, {{0, 0}, {20, 20}}}, {SegKind::cut, teeth}, {SegKind::return_, {teeth.back(), {0, 0}}}};
    setup.feed = 600;
    const GcodeProgram program = make_gcode(setup.plan, setup.feed);
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> at;
    std::vector<int> sent;
    int lines = 0, formats = 0;
    QString last_format;
    bool ended = false;
    // Connected without a receiver object, the lambda runs directly inside the emit, so the clock
    // reads the moment of the showing itself.
    QObject::connect(&jobs, &JobController::progress, [&](int s, int total) {
        at.push_back(clock.elapsed());
        sent.push_back(s);
        lines = total;
    });
    QObject::connect(&jobs, &JobController::format_changed, [&](const QString& f) {
        ++formats;
        last_format = f;
    });
    QObject::connect(&jobs, &JobController::finished, [&](bool, const QString&) { ended = true; });
    // A signal queued from another thread reaches its receiver as a MetaCall event, so the filter
    // counts how often the link wakes the controller. It is installed before the start to catch
    // the first lines too.
    EventCounter calls(QEvent::MetaCall);  // queued calls from the link's thread
    jobs.installEventFilter(&calls);
    jobs.start(program, setup);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 30000));
    EXPECT_LT(calls.count, static_cast<int>(program.size()) / 10) << "status reports and the end, not every line";
    // The gap below is taken from the first two showings, so there must be at least two.
    ASSERT_GE(at.size(), 2u);
    EXPECT_EQ(lines, static_cast<int>(program.size()));
    EXPECT_EQ(sent.back(), lines) << "the last line is shown before the end";
    qint64 closest = at[1] - at[0];
    for (std::size_t i = 1; i < at.size(); ++i) closest = std::min(closest, at[i] - at[i - 1]);
    // The 5 ms of slack covers timer and clock rounding. The final showing is held to the same
    // interval, since it is in the list as well.
    EXPECT_GE(closest, JobController::SHOW_INTERVAL_MS - 5) << at.size() << " showings of " << lines << " lines";
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    // The limit grows with the measured time: one showing for each whole interval plus 3, so a run
    // of two intervals may show it 5 times.
    EXPECT_LE(formats, 3 + static_cast<int>(seconds * 1000 / JobController::REMAINING_INTERVAL_MS))
        << "the remaining time is shown once a second, with the status reports and lines folded in";
    EXPECT_EQ(last_format, "%p%") << "the plain percentage once the job is over";
}

}  // namespace
}  // namespace kv::test
