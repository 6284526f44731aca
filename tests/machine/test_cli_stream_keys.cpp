// kolvena-cli stream at a terminal: feed override keys typed during a job reach the machine
// (the progress line shows the new percentage), and Ctrl+C from the terminal stops it with one
// restart banner after "STOP". The tool runs on a pseudo-terminal, as under a person's fingers.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

class CliOnATerminal {
public:
    explicit CliOnATerminal(const char* job) {
        winsize ws{};
        ws.ws_col = 80;  // the progress line keeps the state, position and feed within it
        ws.ws_row = 24;
        pid_ = forkpty(&fd_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            execl(KOLVENA_CLI, "kolvena-cli", "stream", job, "--port", "SIM", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~CliOnATerminal() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
    }
    bool ok() const { return pid_ > 0 && fd_ >= 0; }
    void type(const std::string& keys) { ASSERT_EQ(write(fd_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
    // Reads until the output from `from` on holds want or seconds pass.
    bool read_until(const std::string& want, double seconds = 10.0, std::size_t from = 0) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (out.find(want, from) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= end) return false;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char buf[4096];
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) return out.find(want, from) != std::string::npos;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }
    int wait_exit() {
        read_until("\x01never", 5.0);  // drain until the tool closes the terminal
        int status = 0;
        waitpid(pid_, &status, 0);
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string out;

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    bool reaped_ = false;
};

TEST(CliStreamKeys, FeedOverrideKeysAndCtrlCAtATerminal) {
    CliOnATerminal cli(KOLVENA_DATA "/long_job.nc");
    ASSERT_TRUE(cli.ok());
    // The progress line fits the 80 columns: state and position first, the feed still in it.
    ASSERT_TRUE(cli.read_until("\rRaboti X "));
    ASSERT_TRUE(cli.read_until("| brzina 100%")) << cli.out;
    cli.type("++.");  // +10, +10, +1
    ASSERT_TRUE(cli.read_until("| brzina 121%")) << cli.out;
    cli.type("-,,");  // -10, -1, -1
    ASSERT_TRUE(cli.read_until("| brzina 109%")) << cli.out;
    std::size_t before_reset = cli.out.size();
    cli.type("0");
    ASSERT_TRUE(cli.read_until("| brzina 100%", 10.0, before_reset));
    std::size_t before_stop = cli.out.size();
    cli.type("\x03");  // Ctrl+C, as the terminal turns it into SIGINT
    ASSERT_TRUE(cli.read_until("Vrskata e prekinata.")) << cli.out;
    EXPECT_EQ(cli.wait_exit(), 130);
    std::string tail = cli.out.substr(before_stop);
    std::size_t stop = tail.find("STOP");
    ASSERT_NE(stop, std::string::npos);
    int banners = 0;
    for (std::size_t at = tail.find("Grbl 1.1h", stop); at != std::string::npos; at = tail.find("Grbl 1.1h", at + 1))
        ++banners;
    EXPECT_EQ(banners, 1) << tail;
    EXPECT_NE(tail.find("Zicata zastana kaj X "), std::string::npos) << tail;
}

}  // namespace
