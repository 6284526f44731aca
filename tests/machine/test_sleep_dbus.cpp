// The login manager's sleep lock over D-Bus, against a stand-in login manager on a private bus:
// the lock is asked for with the right words, held as a file descriptor and let go by closing
// it; without the service, or without a bus, nothing is held and one console line says so.
#include "sleep_inhibit.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <QTemporaryDir>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace kv {
namespace {

class FakeLogin1 : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    ~FakeLogin1() override {
        if (read_end >= 0) ::close(read_end);
    }
    std::mutex mu;
    int calls = 0;
    int read_end = -1;  // the far end of the lock's descriptor
    QStringList args;

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode) {
        std::lock_guard<std::mutex> lk(mu);
        ++calls;
        args = QStringList{what, who, why, mode};
        int p[2];
        if (::pipe(p) != 0) return {};
        if (read_end >= 0) ::close(read_end);
        read_end = p[0];
        QDBusUnixFileDescriptor fd(p[1]);  // keeps its own copy
        ::close(p[1]);
        return fd;
    }
};

// Whether the lock's descriptor has been closed everywhere: the pipe's far end sees its end.
bool lock_closed(int read_end, int wait_ms) {
    pollfd p{read_end, POLLIN, 0};
    if (::poll(&p, 1, wait_ms) <= 0) return false;
    char c;
    return ::read(read_end, &c, 1) == 0;
}

class SleepDbus : public ::testing::Test {
protected:
    int argc = 1;
    char name[8] = "test";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    QProcess daemon;
    QTemporaryDir sockets;  // the bus's socket lives here, not in the system's temporary folder
    QString address;
    QStringList lines;
    LogFn log = [this](const QString& l) { lines << l; };

    void SetUp() override {
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                      QStringLiteral("--address=unix:dir=") + sockets.path()});
        if (!daemon.waitForStarted(3000)) GTEST_SKIP() << "no dbus-daemon";
        while (!daemon.canReadLine() && daemon.waitForReadyRead(3000)) {
        }
        address = QString::fromLocal8Bit(daemon.readLine()).trimmed();
        if (address.isEmpty()) GTEST_SKIP() << "dbus-daemon gave no address";
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("kv-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("kv-service"));
        daemon.kill();
        daemon.waitForFinished(3000);
    }
    QDBusConnection client() { return QDBusConnection::connectToBus(address, QStringLiteral("kv-client")); }
};

TEST_F(SleepDbus, TakesTheLockAndClosingItLetsGo) {
    FakeLogin1 service;
    QThread thread;  // the service answers while the caller blocks
    service.moveToThread(&thread);
    thread.start();
    QDBusConnection sbus = QDBusConnection::connectToBus(address, QStringLiteral("kv-service"));
    ASSERT_TRUE(sbus.registerObject(QStringLiteral("/org/freedesktop/login1"), &service,
                                    QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(sbus.registerService(QStringLiteral("org.freedesktop.login1")));

    auto inhibitor = make_login1_sleep_inhibitor(client(), log);
    EXPECT_TRUE(inhibitor->acquire(QStringLiteral("Secenje")));
    EXPECT_TRUE(inhibitor->acquire(QStringLiteral("Secenje")));  // held already: no second lock
    int read_end;
    {
        std::lock_guard<std::mutex> lk(service.mu);
        EXPECT_EQ(service.calls, 1);
        EXPECT_EQ(service.args, (QStringList{"sleep:idle", "Kolvena", "Secenje", "block"}));
        read_end = service.read_end;
    }
    ASSERT_GE(read_end, 0);
    EXPECT_FALSE(lock_closed(read_end, 100));
    inhibitor->release();
    EXPECT_TRUE(lock_closed(read_end, 3000));
    EXPECT_TRUE(lines.isEmpty());

    sbus.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
    thread.quit();
    thread.wait();  // the service is destroyed after its thread has ended
}

TEST_F(SleepDbus, WithoutTheServiceNothingIsHeldAndOneLineSaysSo) {
    auto inhibitor = make_login1_sleep_inhibitor(client(), log);
    EXPECT_FALSE(inhibitor->acquire(QStringLiteral("Secenje")));
    inhibitor->release();
    EXPECT_FALSE(inhibitor->acquire(QStringLiteral("Secenje")));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Kompjuterot ne moze da se zadrzi buden")));
}

TEST_F(SleepDbus, WithoutABusNothingIsHeldAndOneLineSaysSo) {
    auto bus = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/kolvena-bus"),
                                             QStringLiteral("kv-client"));
    ASSERT_FALSE(bus.isConnected());
    auto inhibitor = make_login1_sleep_inhibitor(bus, log);
    EXPECT_FALSE(inhibitor->acquire(QStringLiteral("Secenje")));
    EXPECT_FALSE(inhibitor->acquire(QStringLiteral("Secenje")));
    EXPECT_EQ(lines.size(), 1);
}

}  // namespace
}  // namespace kv

#include "test_sleep_dbus.moc"
