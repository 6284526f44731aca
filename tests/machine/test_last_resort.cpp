// A program that dies during a job holds the machine: a child process on a pseudo-terminal pair
// starts a job and then throws an exception nobody catches or takes a fatal signal; the machine's
// end of the pair sees the job's line and then the feed hold "!", and the child ends by that
// signal as it would have without the last resort.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>

namespace {

struct DeathCase {
    const char* name;
    const char* how;  // the child's argument
    int signal;       // that ends the child
};
void PrintTo(const DeathCase& c, std::ostream* os) { *os << c.name; }

class GrblLastResort : public ::testing::TestWithParam<DeathCase> {};

TEST_P(GrblLastResort, DyingProgramSendsTheFeedHold) {
    const DeathCase& c = GetParam();
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);  // the child opens it by name
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(master);
        execl(LAST_RESORT_CHILD, LAST_RESORT_CHILD, name, c.how, static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    bool ended = false;
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
            char buf[4096];
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) {
                for (ssize_t i = 0; i < n; ++i)
                    if (buf[i] != '?') got += buf[i];  // without the status queries
                continue;
            }
        }
        if (!ended && waitpid(pid, &status, WNOHANG) == pid) ended = true;
        if (ended && got.find('!') != std::string::npos) break;
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ::close(master);
    EXPECT_TRUE(ended);
    EXPECT_EQ(got.substr(0, got.find('!') + 1), "G1 X100 F300\n!");
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);
}

INSTANTIATE_TEST_SUITE_P(GrblLastResort, GrblLastResort,
                         ::testing::Values(DeathCase{"UncaughtException", "throw", SIGABRT},
                                           DeathCase{"Segfault", "segv", SIGSEGV},
                                           DeathCase{"FloatingPointSignal", "fpe", SIGFPE}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
