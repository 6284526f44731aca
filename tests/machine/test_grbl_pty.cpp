// The link over a real serial device: a pseudo-terminal whose master side plays the machine.
// Checks the bytes on the wire, status parsing, garbage on the line and a pulled cable.
#include "grbl.h"
#include "link_recorder.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <string>

namespace kv {
namespace {

using test::Event;
using test::eventually;
using test::Recorder;

// The machine's end of a pseudo-terminal; the link opens the other end by its device name.
class Pty {
public:
    // If openpty fails, name_ stays empty and ok() is false. The fixture's SetUp asserts on ok(),
    // so a test body never runs without a device.
    Pty() {
        int slave = -1;
        char name[256] = {};
        if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) return;
        ::close(slave);  // the link opens it again by name
        name_ = name;
    }
    ~Pty() { close(); }
    bool ok() const { return master_ >= 0 && !name_.empty(); }
    QString device() const { return QString::fromStdString(name_); }
    // Setting master_ to -1 makes a second call do nothing. A test can pull the cable early, and
    // the destructor will not close a descriptor number that has since been given to something
    // else.
    void close() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    // A write may take only part of the bytes, so the loop continues from `done`. On an error, or
    // once the master is closed, it returns without a report, and the test notices by the missing
    // reaction of the link.
    void write(const std::string& s) {
        std::size_t done = 0;
        while (done < s.size()) {
            ssize_t n = ::write(master_, s.data() + done, s.size() - done);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }
    // Reads what the link sent until `got` holds `want`, without the status queries ("?").
    bool read_until(const std::string& want, double seconds = 3.0) {
        // `got` is never cleared, so text that arrived in an earlier step also satisfies the
        // search. Wait for something new, or for the last byte expected.
        return read_while([&] { return got.find(want) == std::string::npos; }, seconds);
    }
    // Queries are counted only while read_while runs, so one already waiting unread in the
    // terminal counts as new here.
    bool read_query(double seconds = 3.0) {
        int before = queries;
        return read_while([&] { return queries == before; }, seconds);
    }
    // Returns true once `more` is false and false at the deadline. The condition is tested before
    // the clock, so text already read succeeds even with no time left. The 20 ms poll keeps the
    // deadline checked on a silent line, and a failed read, as when the other end is not open, is
    // simply tried again.
    bool read_while(const std::function<bool()>& more, double seconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (more()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char buf[4096];
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) continue;
            // A query can fall in the middle of a line: "G0 ?X1" must still compare as "G0 X1", so
            // "?" is counted and kept out of `got`.
            for (ssize_t i = 0; i < n; ++i)
                if (buf[i] == '?') ++queries;
                else got += buf[i];
        }
        return true;
    }

    std::string got;  // everything but "?"
    int queries = 0;

private:
    int master_ = -1;
    std::string name_;
};

// Members are destroyed in reverse order, so the link goes first, while the recorder it reports to
// and the master side of its device still exist.
class GrblPty : public ::testing::Test {
protected:
    Pty pty;
    Recorder rec;  // outlives the link
    Grbl link;

    // The recorder is attached before the port opens so that the connection event of the opening
    // is recorded too; the pulled-cable test counts on it.
    void SetUp() override {
        rec.attach(link);
        ASSERT_TRUE(pty.ok());
        link.open_port(pty.device(), 115200);
        ASSERT_TRUE(link.connected());
        EXPECT_FALSE(link.is_sim());
    }
    int status_count() const { return rec.count("status"); }
};

TEST_F(GrblPty, LinesAndRealTimeBytesOnTheWire) {
    EXPECT_TRUE(pty.read_query());
    // The link trims the spaces at both ends and adds the line feed.
    link.send(QStringLiteral("  G0 X1 Y2 "));
    link.send(QStringLiteral("G1 X\u010d5 F100"));  // non-ASCII characters are dropped
    ASSERT_TRUE(pty.read_until("G0 X1 Y2\n"));
    EXPECT_EQ(pty.got, "G0 X1 Y2\n");  // the second line waits for the answer
    pty.write("ok\r\n");
    ASSERT_TRUE(pty.read_until("G1 X5 F100\n"));
    // The G1 line has had no "ok" yet: hold and resume go out at once, without a line feed and
    // without waiting their turn behind it.
    link.pause();
    ASSERT_TRUE(pty.read_until("!"));
    link.resume();
    ASSERT_TRUE(pty.read_until("~"));
    EXPECT_EQ(pty.got, "G0 X1 Y2\nG1 X5 F100\n!~");
    EXPECT_TRUE(rec.has_log(QStringLiteral("> G0 X1 Y2")));
}

// x and y are compared only when gives_position is true.
struct ReportCase {
    const char* name;
    std::string line;      // sent by the machine
    const char* state;     // the link's state afterwards
    bool gives_position;
    double x, y;           // work position, mm
};

// Applied in order on one connection: the offset of one report carries over to the next.
const ReportCase REPORTS[] = {
    {"MPosMinusWco", "<Idle|MPos:10.000,5.000,0.000|FS:0,0|WCO:2.000,1.000,0.000>", "Idle", true, 8.0, 4.0},
    {"MPosReusesLastWco", "<Run|MPos:12.500,5.000,0.000|FS:500,0>", "Run", true, 10.5, 4.0},
    {"WPosAsItIs", "<Idle|WPos:3.000,4.000,0.000|FS:0,0|Pn:XY>", "Idle", true, 3.0, 4.0},
    {"HoldSubState", "<Hold:1|MPos:2.000,1.000,0.000|Bf:15,128|FS:0,0>", "Hold", true, 0.0, 0.0},
    {"LetterFieldsSkipped", "<Jog|MPos:1,2,0|WCO:a,b,c|A:SF>", "Jog", true, -1.0, 1.0},
    {"NoPosition", "<Alarm|FS:0,0>", "Alarm", false, 0.0, 0.0},
};

// Work position is MPos minus the last valid WCO. The first row gives 10-2=8 and 5-1=4 and leaves
// the offset (2, 1), so the second gives 12.5-2=10.5. The WCO of letters is ignored and (2, 1)
// stays in force: 1-2=-1 and 2-1=1. Reordering the rows changes the expected numbers.
TEST_F(GrblPty, StatusReportsGiveStateAndWorkPosition) {
    for (const ReportCase& c : REPORTS) {
        SCOPED_TRACE(c.name);
        int before = status_count();
        pty.write(c.line + "\r\n");
        // Neighbouring rows have different states, so this wait cannot be met by the state the
        // previous row left. Keep that when adding a row, above all one without a position, which
        // has no status event to wait for.
        ASSERT_TRUE(eventually([&] { return link.state() == QLatin1String(c.state); }));
        if (!c.gives_position) {
            // An event that should not come cannot be waited for, so a wrong one gets a short time
            // to show up.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            EXPECT_EQ(status_count(), before);
            continue;
        }
        ASSERT_TRUE(eventually([&] { return status_count() > before; }));
        const std::vector<Event> all = rec.events();  // the link's own "$$" may come between
        // Searching from the end finds the newest status event. The wait above guarantees there is
        // one, so the result can be dereferenced.
        Event e = *std::find_if(all.rbegin(), all.rend(), [](const Event& ev) { return ev.kind == "status"; });
        EXPECT_EQ(e.text, QLatin1String(c.state));
        EXPECT_NEAR(e.x, c.x, 1e-9);
        EXPECT_NEAR(e.y, c.y, 1e-9);
    }
}

struct BadNumberCase {
    const char* name;
    std::string line;
};

// A report with a number that is not finite is an error line, never a position, and does not
// spoil the offset for the reports after it.
TEST_F(GrblPty, NonFiniteNumbersAreNeverAPosition) {
    // In the last case both numbers are finite, but 1e308 - (-1e308) = 2e308 is above the largest
    // double, about 1.8e308. The result of the subtraction has to be checked, not just the parsed
    // fields.
    const BadNumberCase cases[] = {
        {"NanAndInfMPos", "<Idle|MPos:nan,inf,0>"},
        {"NegativeInfWPos", "<Run|WPos:1.000,-inf,0.000|FS:0,0>"},
        {"OverflowMPos", "<Idle|MPos:1e999,0.000,0.000>"},
        {"NanWco", "<Idle|MPos:1.000,1.000,0.000|WCO:nan,0.000,0.000>"},
        {"DifferenceBeyondADouble", "<Idle|MPos:1e308,0.000,0.000|WCO:-1e308,0.000,0.000>"},
    };
    // Sets the offset (1, 2) that the good report after each bad one relies on: 11-1=10 and
    // 12-2=10. Had a bad WCO been stored, these would differ.
    pty.write("<Idle|MPos:5.000,5.000,0.000|WCO:1.000,2.000,0.000>\r\n");
    ASSERT_TRUE(eventually([&] { return status_count() == 1; }));
    for (const BadNumberCase& c : cases) {
        SCOPED_TRACE(c.name);
        int errors = 0;
        for (const Event& e : rec.events()) errors += e.kind == "log" && e.text.startsWith(QStringLiteral("Greska: "));
        int before = status_count();
        // The good report follows in the same write and marks the end: lines are handled in order,
        // so once its status event is there, the bad line has been dealt with.
        pty.write(c.line + "\r\n<Run|MPos:11.000,12.000,0.000>\r\n");
        ASSERT_TRUE(eventually([&] { return status_count() == before + 1; }));
        Event e = rec.events().back();
        EXPECT_EQ(e.text, QStringLiteral("Run"));
        EXPECT_DOUBLE_EQ(e.x, 10.0);
        EXPECT_DOUBLE_EQ(e.y, 10.0);
        int errors_after = 0;
        for (const Event& ev : rec.events())
            errors_after += ev.kind == "log" && ev.text.startsWith(QStringLiteral("Greska: "));
        // Exactly one new error line for each bad report, counted against the total before it,
        // since errors of earlier cases stay in the recorder.
        EXPECT_EQ(errors_after, errors + 1);
    }
    EXPECT_TRUE(link.connected());
}

TEST_F(GrblPty, FeedOverrideBytesOnTheWireAndOvInReports) {
    EXPECT_EQ(link.feed_percent(), 100);
    link.feed_override(FeedOverride::plus_10);
    link.feed_override(FeedOverride::minus_10);
    link.feed_override(FeedOverride::plus_1);
    link.feed_override(FeedOverride::minus_1);
    link.feed_override(FeedOverride::reset);
    // The reset byte is sent last, so when it has arrived the other four are in `got` as well.
    ASSERT_TRUE(pty.read_until("\x90"));
    EXPECT_EQ(pty.got, "\x91\x92\x93\x94\x90");
    pty.write("<Run|MPos:1.000,2.000,0.000|FS:660,0|Ov:110,100,100>\r\n");
    ASSERT_TRUE(eventually([&] { return link.feed_percent() == 110; }));
    // One report has no Ov field and one has a number that is not finite; neither may change the
    // 110. The message behind them shows that both were handled before the check.
    pty.write("<Run|MPos:1.000,2.000,0.000|FS:660,0>\r\n<Run|MPos:1,2,0|Ov:nan,100,100>\r\n[MSG:a]\r\n");
    ASSERT_TRUE(rec.wait_log(QStringLiteral("[MSG:a]")));
    EXPECT_EQ(link.feed_percent(), 110);  // kept until a report says otherwise
    pty.write("<Hold:0|MPos:1,2,0|Ov:47,100,100>\r\n");
    ASSERT_TRUE(eventually([&] { return link.feed_percent() == 47; }));
    pty.write("Grbl 1.1h ['$' for help]\r\n");  // a restarted GRBL is back at 100 %
    ASSERT_TRUE(eventually([&] { return link.feed_percent() == 100; }));
}

TEST_F(GrblPty, LinesOfOneReadInOrderAndAPartialLineWaits) {
    pty.write("<Run|WPos:1,1,0>\r\n<Idle|WPos:2,2,0>\r\n<Jog|WP");
    ASSERT_TRUE(eventually([&] { return status_count() == 2; }));
    // Time for the link to handle the unfinished "<Jog|WP" by mistake; it has to keep it until the
    // rest arrives with a line feed.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(status_count(), 2);
    pty.write("os:3,3,0>\r\n");
    ASSERT_TRUE(eventually([&] { return status_count() == 3; }));
    std::vector<double> xs;
    for (const Event& e : rec.events())
        if (e.kind == "status") xs.push_back(e.x);
    EXPECT_EQ(xs, (std::vector<double>{1, 2, 3}));
}

TEST_F(GrblPty, ShortPositionIsLoggedAndTheLinkGoesOn) {
    // A position with a single number has no Y. The message after it proves that reading continues
    // past the error.
    pty.write("<Idle|MPos:1.0>\r\n[MSG:next]\r\n");
    ASSERT_TRUE(rec.wait_log(QStringLiteral("[MSG:next]")));
    EXPECT_TRUE(rec.has_log_prefix(QStringLiteral("Greska: ")));
    EXPECT_TRUE(link.connected());
}

// The 50000 bytes and the "AAAA" after them form one line, as no line feed comes between. The cap
// gives one error, and what remains up to the line feed is dropped too, so that the tail is not
// taken for a line of its own.
TEST_F(GrblPty, EndlessBytesWithoutLineFeedAreCappedAndDropped) {
    pty.write(std::string(50000, 'A'));
    pty.write("AAAA\r\n[MSG:after]\r\n");
    ASSERT_TRUE(rec.wait_log(QStringLiteral("[MSG:after]")));
    int caps = 0;
    for (const Event& e : rec.events()) {
        if (e.kind != "log") continue;
        EXPECT_FALSE(e.text.contains(QStringLiteral("AAAA")));
        caps += e.text.startsWith(QStringLiteral("Greska: "));
    }
    EXPECT_EQ(caps, 1);
}

TEST_F(GrblPty, BinaryNoiseIsLoggedNeverFatal) {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::string noise;
    for (int i = 0; i < 20000; ++i) noise += static_cast<char>(rng() & 0xFF);
    pty.write(noise);
    // The leading line end closes whatever partial line the noise left; without it the message
    // would be glued to that remainder and not be recognised.
    pty.write("\r\n[MSG:alive]\r\n");
    ASSERT_TRUE(rec.wait_log(QStringLiteral("[MSG:alive]")));
    EXPECT_TRUE(link.connected());
}

TEST_F(GrblPty, PulledCableDuringAJobEndsJobThenConnection) {
    link.start_job({"G1 X1 F600", "G1 X2", "G1 X3"});
    ASSERT_TRUE(pty.read_until("G1 X1 F600\n"));
    // Answering the first line brings out the second, so the cable is pulled with one line
    // unanswered and one not yet sent.
    pty.write("ok\r\n");
    ASSERT_TRUE(pty.read_until("G1 X2\n"));
    pty.close();
    // The connection event comes last, so after it the log line and the end of the job are already
    // recorded.
    ASSERT_TRUE(rec.wait_for([](const Event& e) { return e.kind == "conn" && e.a == 0; }));
    std::vector<Event> tail;
    // Keeps the three kinds of event whose order matters. The a == 0 test leaves out the
    // connection event of the opening, and a size of three shows that each came once.
    for (const Event& e : rec.events())
        if ((e.kind == "log" && e.text.startsWith(QStringLiteral("Vrskata e izgubena: "))) || e.kind == "job" ||
            (e.kind == "conn" && e.a == 0))
            tail.push_back(e);
    ASSERT_EQ(tail.size(), 3u);
    EXPECT_EQ(tail[0].kind, "log");
    // In the program's words; the serial library's own text follows it in the log.
    EXPECT_EQ(tail[0].text,
              QStringLiteral("Vrskata e izgubena: uredot ne odgovara (kabelot e izvaden ili masinata e isklucena?)"));
    EXPECT_TRUE(rec.has_log_prefix(QStringLiteral("  Poraka od portot: ")));
    EXPECT_EQ(tail[1].kind, "job");
    EXPECT_EQ(tail[1].a, 0);
    EXPECT_EQ(tail[1].text, QStringLiteral("Vrskata so masinata e izgubena!"));
    EXPECT_EQ(tail[2].kind, "conn");
    EXPECT_FALSE(link.connected());
    EXPECT_FALSE(link.job_active());
    EXPECT_EQ(link.state(), QStringLiteral("?"));
    EXPECT_FALSE(rec.has_log(QStringLiteral("Vrskata e prekinata.")));
    link.close_port();  // nothing left to close: no signal
    // One event from the opening in SetUp and one from the loss.
    EXPECT_EQ(rec.count("conn"), 2);
}

// The failure reaches the caller only as an exception: the link stays unconnected and the
// recorder, attached beforehand, sees no event at all.
TEST(GrblPtyOpen, MissingDeviceFailsWithAPortErrorInPlainWords) {
    Recorder rec;
    Grbl link;
    rec.attach(link);
    try {
        link.open_port(QStringLiteral("/dev/kolvena-no-such-port"), 115200);
        ADD_FAILURE() << "opened a missing device";
    } catch (const PortError& e) {
        // Not the serial library's "IO Exception (2): ..., file unix.cc, line 151."
        EXPECT_STREQ(e.what(), "nema takov ured (prikluci ja masinata ili izberi drug port)");
    }
    EXPECT_FALSE(link.connected());
    EXPECT_TRUE(rec.events().empty());
}

// The virtual machine is listed even where there is no serial device, so the list is never empty;
// real ports come before it. The first of each pair is the name that open_port takes, the second
// the text to show.
TEST(GrblPtyPorts, ListEndsWithTheVirtualMachine) {
    auto ports = Grbl::list_ports();
    ASSERT_FALSE(ports.empty());
    EXPECT_EQ(ports.back().first, QStringLiteral("SIM"));
    EXPECT_EQ(ports.back().second, QStringLiteral("Virtuelna masina (simulacija)"));
}

}  // namespace
}  // namespace kv
