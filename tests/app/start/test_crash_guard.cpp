// A dying program's crash report: a child process prepared with a scratch home folder dies by a
// fatal signal, by std::terminate or by an exception escaping an event handler, and the report
// lands on its Desktop with the start-up report's lines and the way the program ended.
#include "crash_guard.h"

#include "app_constants.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

namespace kv::test {
namespace {

// An object whose event handler throws, as a faulty slot would.
class Faulty : public QObject {
public:
    bool event(QEvent*) override { throw std::runtime_error("a fault in a handler"); }
};

struct Death {
    const char* name;
    std::function<void()> die;  // in the child, after install
    bool by_signal;
    int code;                   // the signal, or the exit code
    const char* says;           // in the report's error text
};
void PrintTo(const Death& d, std::ostream* os) { *os << d.name; }

class CrashGuard : public ::testing::TestWithParam<Death> {};

TEST_P(CrashGuard, DyingChildLeavesTheReportOnItsDesktop) {
    const Death& d = GetParam();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray old_home = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    crash_guard::install();  // composes the report with this home; the child inherits it
    qputenv("HOME", old_home);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);  // no core file for an intended crash
        d.die();
        _exit(99);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (d.by_signal) {
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), d.code);
    } else {
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), d.code);
    }
    QFile f(QDir(home.path()).filePath("Desktop/" + QString::fromUtf8(REPORT_NAME.data(), int(REPORT_NAME.size()))));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.startsWith("\xEF\xBB\xBF" "KOLVENA - greska pri startuvanje\n")) << text.left(60).toStdString();
    EXPECT_TRUE(text.contains("\nProcesor: "));
    EXPECT_TRUE(text.contains(d.says)) << text.toStdString();
    EXPECT_FALSE(text.endsWith("\n"));
}

INSTANTIATE_TEST_SUITE_P(
    CrashGuard, CrashGuard,
    ::testing::Values(Death{"Segfault", [] { std::raise(SIGSEGV); }, true, SIGSEGV, "Programata padna (SIGSEGV)."},
                      Death{"Terminate", [] { std::terminate(); }, true, SIGABRT, "(std::terminate)"},
                      Death{"ExceptionInAHandler",
                            [] {
                                // What the application's dispatch guard does with it.
                                Faulty f;
                                QEvent e(QEvent::User);
                                try {
                                    f.event(&e);
                                } catch (const std::exception& ex) {
                                    crash_guard::escaped(ex.what());
                                }
                            },
                            false, 1, "Greska sto nikoj ne ja fati vo prozorecot: a fault in a handler"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kv::test
