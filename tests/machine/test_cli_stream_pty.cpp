// kolvena-cli stream against a machine on a pseudo-terminal that the test plays: the job waits
// for a report with the work offset, and a pulled cable during the job is said in the program's
// words with the last known position, the serial library's text only on the console line after.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

TEST(CliStreamPty, PulledCableInPlainWordsWithTheLastKnownPosition) {
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    const std::string out = "/tmp/kolvena-cli-pty-" + std::to_string(getpid()) + ".out";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(master);
        if (!freopen(out.c_str(), "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
        execl(KOLVENA_CLI, "kolvena-cli", "stream", KOLVENA_DATA "/square.nc", "--port", name,
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // The machine: a G54 offset of (10, 5), reported in the third report only; two lines
    // answered, and once the third has come the cable goes.
    int reports = 0, received = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (received < 3 && std::chrono::steady_clock::now() < end) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        char buf[256];
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) {  // the tool has not opened its end yet
            usleep(2000);
            continue;
        }
        std::string reply;
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] == '?') {
                ++reports;
                reply += reports == 3 ? "<Idle|MPos:12.000,7.000,0.000|FS:0,0|WCO:10.000,5.000,0.000>\r\n"
                                      : "<Idle|MPos:12.000,7.000,0.000|FS:0,0>\r\n";
            } else if (buf[i] == '\n' && ++received <= 2) {
                reply += "ok\r\n";
            }
        }
        if (!reply.empty()) {
            ASSERT_EQ(write(master, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
        }
    }
    EXPECT_EQ(received, 3);
    EXPECT_GE(reports, 3) << "the job started before the work offset was known";
    ::close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream f(out);
    const std::string text((std::istreambuf_iterator<char>(f)), {});
    std::remove(out.c_str());
    EXPECT_NE(text.find("Vrskata e izgubena: uredot ne odgovara (kabelot e izvaden ili masinata e isklucena?)\n"
                        "  Poraka od portot: "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Vrskata so masinata e izgubena!\nPosledna poznata pozicija na zicata: X 2.00 Y 2.00 (linija 2)."),
              std::string::npos)
        << text;
}

}  // namespace
