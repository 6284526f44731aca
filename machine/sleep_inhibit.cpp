// The sleep inhibitors: Windows' execution state, the login manager's inhibitor lock over
// D-Bus elsewhere, and the guard that ties one to a job's life.
#include "sleep_inhibit.h"

#include "grbl.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusArgument>
#include <QDBusMetaType>
#endif

#include <optional>

namespace kv {
namespace {

QString no_lock_line(const QString& why) {
    return QStringLiteral("Kompjuterot ne moze da se zadrzi buden za vreme na secenjeto (%1); "
                          "iskluci go spienjeto racno.")
        .arg(why);
}

#ifdef _WIN32

// ES_CONTINUOUS keeps the state until it is changed again from the same thread.
class WindowsInhibitor final : public SleepInhibitor {
public:
    explicit WindowsInhibitor(LogFn log) : log_(std::move(log)) {}
    ~WindowsInhibitor() override { release(); }
    bool acquire(const QString&) override {
        if (held_) return true;
        held_ = SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0;
        if (!held_ && !warned_ && log_) {
            warned_ = true;
            log_(no_lock_line(QStringLiteral("SetThreadExecutionState ne uspea")));
        }
        return held_;
    }
    void release() override {
        if (!held_) return;
        SetThreadExecutionState(ES_CONTINUOUS);
        held_ = false;
    }

private:
    LogFn log_;
    bool held_ = false, warned_ = false;
};

#else

// logind's Inhibit returns a file descriptor; the lock lasts until its last copy is closed.
class Login1Inhibitor final : public SleepInhibitor {
public:
    Login1Inhibitor(const QDBusConnection& bus, LogFn log) : bus_(bus), log_(std::move(log)) {}
    bool acquire(const QString& why) override {
        if (fd_) return true;
        if (!bus_.isConnected()) return fail(QStringLiteral("nema sistemska D-Bus vrska"));
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
        call << QStringLiteral("sleep:idle") << QStringLiteral("Kolvena") << why << QStringLiteral("block");
        const QDBusMessage reply = bus_.call(call, QDBus::Block, CALL_TIMEOUT_MS);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
            return fail(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
        auto fd = qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().at(0));
        if (!fd.isValid()) return fail(QStringLiteral("odgovorot nema deskriptor"));
        fd_ = fd;
        return true;
    }
    void release() override { fd_.reset(); }

private:
    static constexpr int CALL_TIMEOUT_MS = 3000;  // the job waits for this at most, once

    bool fail(const QString& why) {
        if (!warned_ && log_) log_(no_lock_line(why));
        warned_ = true;
        return false;
    }

    QDBusConnection bus_;
    LogFn log_;
    std::optional<QDBusUnixFileDescriptor> fd_;
    bool warned_ = false;
};

#endif

}  // namespace

#ifdef _WIN32
std::unique_ptr<SleepInhibitor> make_system_sleep_inhibitor(LogFn log) {
    return std::make_unique<WindowsInhibitor>(std::move(log));
}
#else
std::unique_ptr<SleepInhibitor> make_login1_sleep_inhibitor(const QDBusConnection& bus, LogFn log) {
    return std::make_unique<Login1Inhibitor>(bus, std::move(log));
}

namespace {
// Reaches the system bus only when a job first asks for the lock, not when the window opens.
class LazySystemInhibitor final : public SleepInhibitor {
public:
    explicit LazySystemInhibitor(LogFn log) : log_(std::move(log)) {}
    bool acquire(const QString& why) override {
        if (!real_) real_ = make_login1_sleep_inhibitor(QDBusConnection::systemBus(), log_);
        return real_->acquire(why);
    }
    void release() override {
        if (real_) real_->release();
    }

private:
    LogFn log_;
    std::unique_ptr<SleepInhibitor> real_;
};
}  // namespace

std::unique_ptr<SleepInhibitor> make_system_sleep_inhibitor(LogFn log) {
    return std::make_unique<LazySystemInhibitor>(std::move(log));
}
#endif

SleepGuard::SleepGuard(Grbl& link, std::unique_ptr<SleepInhibitor> inhibitor, QObject* parent)
    : QObject(parent), _link(link), _inhibitor(std::move(inhibitor)) {
    _listen();
    connect(&link, &Grbl::job_finished, this, [this](bool, const QString&) {
        _drop();
        _listen();
    });
    connect(&link, &Grbl::connection_changed, this, [this](bool connected) {
        if (connected) return;
        _drop();
        _listen();
    });
}

SleepGuard::~SleepGuard() { _drop(); }

void SleepGuard::_listen() {
    if (_first_line) return;
    // The worker's progress arrives queued, one signal for every line: only a job's first is
    // wanted, and the others would wake this thread a hundred and more times a second for
    // nothing. A late one after the job ended finds it inactive.
    _first_line = connect(&_link, &Grbl::progress, this, [this](int, int) {
        if (!_link.job_active()) return;
        disconnect(_first_line);
        _first_line = {};
        _take();
    });
}

void SleepGuard::_take() {
    if (_held || !_inhibitor) return;
    _held = _inhibitor->acquire(QStringLiteral("Secenje so zeska zica vo tek"));
}

void SleepGuard::_drop() {
    if (!_held) return;
    _inhibitor->release();
    _held = false;
}

}  // namespace kv
