// kolvena-cli stream against a machine on a pseudo-terminal that the test plays: the job waits
// for a report with the work offset; a pulled cable during the job is said in the program's words
// with the last known position (the serial library's text only on the console line after); an
// alarm that loses the position says so beside where the wire stands.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

namespace {

// kolvena-cli stream on the machine's end of a pty pair; the test answers what the tool sends.
class PlayedMachine {
public:
    PlayedMachine() {
        int slave = -1;
        char name[256] = {};
        if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) return;
        ::close(slave);
        pid_ = fork();
        if (pid_ == 0) {
            ::close(master_);
            if (!freopen(out_.c_str(), "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
            execl(KOLVENA_CLI, "kolvena-cli", "stream", KOLVENA_DATA "/square.nc", "--port", name,
                  static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~PlayedMachine() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close();
        std::remove(out_.c_str());
    }
    bool ok() const { return master_ >= 0 && pid_ > 0; }
    void close() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    // Hands each byte the tool sends to `on` (which appends its answer) until `done` holds.
    bool play(const std::function<void(char, std::string&)>& on, const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char buf[256];
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) {  // the tool has not opened its end yet
                usleep(2000);
                continue;
            }
            std::string reply;
            for (ssize_t i = 0; i < n; ++i) {
                const char c = buf[i];
                // The tool reads the machine's settings after the first report; the played
                // machine answers them as GRBL does, apart from the test's own script.
                if (c == '\n' && line_ == "$$") {
                    reply += "$11=0.010\r\n$110=500.000\r\n$111=500.000\r\n$120=10.000\r\n$121=10.000\r\nok\r\n";
                    line_.clear();
                    continue;
                }
                if (c == '\n') line_.clear();
                else if (c >= ' ' && c != '?') line_ += c;
                on(c, reply);
            }
            if (!reply.empty() && write(master_, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size()))
                return false;
        }
        return true;
    }
    // The exit code and what the tool printed on standard output.
    int finish(std::string& text) {
        close();
        int status = 0;
        waitpid(pid_, &status, 0);
        reaped_ = true;
        std::ifstream f(out_);
        text.assign(std::istreambuf_iterator<char>(f), {});
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::string line_;  // the line the tool is sending
    std::string out_ = "/tmp/kolvena-cli-pty-" + std::to_string(getpid()) + ".out";
};

TEST(CliStreamPty, PulledCableInPlainWordsWithTheLastKnownPosition) {
    PlayedMachine m;
    ASSERT_TRUE(m.ok());
    // A G54 offset of (10, 5), reported in the third report only; two lines answered, and once
    // the third has come the cable goes.
    int reports = 0, received = 0;
    ASSERT_TRUE(m.play(
        [&](char c, std::string& reply) {
            if (c == '?') {
                ++reports;
                reply += reports == 3 ? "<Idle|MPos:12.000,7.000,0.000|FS:0,0|WCO:10.000,5.000,0.000>\r\n"
                                      : "<Idle|MPos:12.000,7.000,0.000|FS:0,0>\r\n";
            } else if (c == '\n' && ++received <= 2) {
                reply += "ok\r\n";
            }
        },
        [&] { return received == 3; }));
    EXPECT_GE(reports, 3) << "the job started before the work offset was known";
    std::string text;
    EXPECT_EQ(m.finish(text), 1);
    EXPECT_NE(text.find("Vrskata e izgubena: uredot ne odgovara (kabelot e izvaden ili masinata e isklucena?)\n"
                        "  Poraka od portot: "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Vrskata so masinata e izgubena!\nPosledna poznata pozicija na zicata: X 2.00 Y 2.00 (linija 2)."),
              std::string::npos)
        << text;
}

// A hard limit (ALARM:1) on the fourth line: the tool holds, resets once the machine stands and
// then tells where the wire is, that the position may be lost, how to unlock and how to continue,
// in commands rather than the window's buttons.
TEST(CliStreamPty, AlarmThatLosesThePositionSaysSo) {
    PlayedMachine m;
    ASSERT_TRUE(m.ok());
    int received = 0;
    bool alarm = false, reset = false;
    ASSERT_TRUE(m.play(
        [&](char c, std::string& reply) {
            if (c == '?') {
                reply += std::string("<") + (alarm ? "Alarm" : "Idle") + "|MPos:4.000,1.000,0.000|FS:0,0|WCO:0,0,0>\r\n";
            } else if (c == '\x18') {
                reset = true;
                reply += "Grbl 1.1h ['$' for help]\r\n[MSG:'$H'|'$X' to unlock]\r\n";
            } else if (c == '\n' && ++received < 4) {
                reply += "ok\r\n";
            } else if (c == '\n') {
                alarm = true;
                reply += "ALARM:1\r\n";
            }
        },
        [&] { return reset; }));
    // Reports after the reset, until the tool has had its say.
    const auto t0 = std::chrono::steady_clock::now();
    m.play(
        [&](char c, std::string& reply) {
            if (c == '?') reply += "<Alarm|MPos:4.000,1.000,0.000|FS:0,0|WCO:0,0,0>\r\n";
        },
        [&] { return std::chrono::steady_clock::now() - t0 > std::chrono::milliseconds(800); });
    std::string text;
    EXPECT_EQ(m.finish(text), 1);
    EXPECT_NE(text.find("ALARM:1  (odkluci ja so: kolvena-cli send --port "), std::string::npos) << text;
    EXPECT_EQ(text.find("'Odkluci'"), std::string::npos) << "a window button named on the command line:\n" << text;
    EXPECT_NE(text.find("Zicata zastana kaj X 4.00 Y 1.00 (linija 3).\n"
                        "Pozicijata na masinata mozebi e izgubena (ALARM:1)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Za da prodolzis: kolvena-cli gcode "), std::string::npos) << text;
}

}  // namespace
