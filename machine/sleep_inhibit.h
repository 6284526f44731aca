// Keeps the computer from going to sleep while a job runs: a machine that stops getting lines
// leaves the hot wire standing in the foam. An inhibitor interface (the system's, or a test's)
// and a guard that holds it from a job's first line to its end, whatever the end.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QDBusConnection;

namespace kv {

class Grbl;

class SleepInhibitor {
public:
    virtual ~SleepInhibitor() = default;
    // Takes the lock (nothing when it is held already); false when the system gives none, and
    // then nothing is held.
    virtual bool acquire(const QString& why) = 0;
    virtual void release() = 0;  // nothing when none is held
};

using LogFn = std::function<void(const QString&)>;

// The system's inhibitor: on Windows the thread execution state (call it on one thread, as
// SleepGuard does), elsewhere the login manager's "sleep" lock over the system D-Bus. When no
// lock can be had it does nothing and tells log so once, in one line.
std::unique_ptr<SleepInhibitor> make_system_sleep_inhibitor(LogFn log);

#ifndef _WIN32
// The login manager's lock over the given bus (tests pass a private one).
std::unique_ptr<SleepInhibitor> make_login1_sleep_inhibitor(const QDBusConnection& bus, LogFn log);
#endif

// Holds the inhibitor while the link streams a job: taken with the job's first line, released
// when the job ends in any way (completed, stopped, error, alarm, lost or closed connection)
// and when the guard goes. Its slots run on the thread the guard lives on (the GUI thread).
class SleepGuard : public QObject {
    Q_OBJECT
public:
    SleepGuard(Grbl& link, std::unique_ptr<SleepInhibitor> inhibitor, QObject* parent = nullptr);
    ~SleepGuard() override;
    bool held() const { return _held; }

private:
    // Listens for the next job's first line.
    void _listen();
    void _take();
    void _drop();

    Grbl& _link;
    std::unique_ptr<SleepInhibitor> _inhibitor;
    bool _held = false;
    QMetaObject::Connection _first_line;  // to the link's progress, until a job's first line
};

}  // namespace kv
