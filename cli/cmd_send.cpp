// kolvena-cli send: sends lines to the machine outside a job ($X to unlock, $H to home, $$ for
// the settings, G10 L20 P1 X0 Y0 for the work zero) through the same GRBL link the window uses,
// one line per answer, and prints every reply. Allowed in Alarm: that is what $X is for.
#include "cli.h"
#include "port_options.h"

#include "grbl.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>

namespace kv::cli {
namespace {

constexpr double STATUS_TIMEOUT = 10.0;  // s to wait for the first status report (a board may reboot on open)
constexpr double AFTER_LAST = 0.1;  // s for a message that follows the last answer
// Reports after the last answer before the machine counts as standing: GRBL answers a move when
// it has planned it, and a report in the instant before its cycle starts can still say "Idle".
constexpr int SETTLE_REPORTS = 2;

const char* const USAGE = "--port DEVICE [--baud N] [--sim-speed F] [--reset] LINE...";

const char* const HELP =
    "Gi praka linijite edna po edna (sekoja ceka odgovor od GRBL) nadvor od secenje i go pecati\n"
    "sekoj odgovor. Raboti i koga masinata e vo alarm. Primeri:\n"
    "  kolvena-cli send --port /dev/ttyUSB0 '$X'                 odkluci po alarm\n"
    "  kolvena-cli send --port /dev/ttyUSB0 '$H'                 homing\n"
    "  kolvena-cli send --port /dev/ttyUSB0 '$$'                 postavkite na GRBL\n"
    "  kolvena-cli send --port /dev/ttyUSB0 'G10 L20 P1 X0 Y0'   rabotna nula tuka\n"
    "\n"
    "  --port DEVICE   serijskiot port; \"SIM\" e virtuelnata masina\n"
    "  --baud N        brzina na portot (standardno 115200)\n"
    "  --sim-speed F   brzina na virtuelnata masina (standardno 1)\n"
    "  --reset         pred linijite ja zastanuva masinata kako STOP (pauza, pa reset koga ke zastane)\n"
    "                  i go prazni sto imala primeno, na primer po pad na programata za vreme na secenje\n"
    "\n"
    "Portot ostanuva otvoren dodeka masinata ne zastane (zatvoranjeto resetira mnogu ploci), a na\n"
    "krajot se pecati nejzinata sostojba i pozicija.\n"
    "Ctrl+C ja zastanuva masinata kako STOP. Izlezen kod: 0 koga site linii dobija \"ok\", 130 po\n"
    "Ctrl+C, 1 za se drugo.\n";

std::atomic<bool> g_interrupted{false};
extern "C" void on_send_stop_signal(int) { g_interrupted = true; }

double now_s() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct SendRequest {
    PortOptions po;
    QStringList lines;  // trimmed, none empty
    bool reset = false;
};

SendRequest parse(const std::vector<std::string>& args) {
    SendRequest r;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (port_option(args, i, r.po)) continue;
        if (args[i] == "--reset") {
            r.reset = true;
            continue;
        }
        // "$" lines start with no dash; a lone "-" or "-1" is no option either.
        const QString line = QString::fromStdString(args[i]).trimmed();
        if (line.size() > 1 && line.startsWith(QLatin1String("--"))) throw UsageError{"nepoznata opcija " + args[i]};
        if (!line.isEmpty()) r.lines << line;
    }
    if (r.po.port.empty()) throw UsageError{"--port e zadolzitelen (\"SIM\" e virtuelnata masina)"};
    if (r.lines.isEmpty() && !r.reset) throw UsageError{"nema linii za prakjanje"};
    return r;
}

void print(const QString& t) { std::cout << t.toStdString() << std::endl; }

// One run of send on the Qt thread: the link, the phase it is in and the answers counted. The
// link's signals arrive queued on this thread, in order.
class SendSession {
public:
    SendSession(QCoreApplication& app, const SendRequest& r) : _app(app), _r(r) { _connect_link(); }
    int exec();  // the exit code

private:
    enum class Phase { wait_status, resetting, sending, draining, stopping, done };
    void _connect_link();
    void _tick();

    QCoreApplication& _app;
    const SendRequest& _r;
    Grbl _link;
    Phase _phase = Phase::wait_status;
    int _exit_code = 0, _next = 0, _answered = 0, _reports = 0;
    QString _where;  // the machine's state and work position from the last report
    double _phase_start = now_s();
};

void SendSession::_connect_link() {
    QObject::connect(&_link, &Grbl::log, &_app, [this](const QString& t) {
        print(console_line(t, _r.po.port));
        // A restart gives up the line in flight: it will never be answered.
        if (_phase == Phase::sending && t.startsWith(QLatin1String("Grbl")) && _answered < _next) ++_answered;
    });
    QObject::connect(&_link, &Grbl::answered, &_app, [this](const QString& reply) {
        if (reply == QLatin1String("ok")) print(reply);  // errors the link has printed with their meaning
        else _exit_code = 1;
        ++_answered;
    });
    QObject::connect(&_link, &Grbl::status, &_app, [this](const QString& st, double x, double y) {
        ++_reports;
        const char* name = state_name(st);
        _where = QStringLiteral("%1 X %2 Y %3").arg(name ? QString::fromLatin1(name) : st).arg(x, 0, 'f', 2).arg(y, 0, 'f', 2);
    });
    QObject::connect(&_link, &Grbl::status_unknown, &_app, [this](const QString& st) {
        ++_reports;
        const char* name = state_name(st);
        _where = (name ? QString::fromLatin1(name) : st) + QStringLiteral(" X ? Y ?");
    });
    QObject::connect(&_link, &Grbl::connection_changed, &_app, [this](bool c) {
        if (!c && _phase != Phase::done) {
            _exit_code = 1;
            _phase = Phase::done;
        }
    });
}

int SendSession::exec() {
    if (!open_link(_link, _r.po)) return 1;
    std::signal(SIGINT, on_send_stop_signal);
    std::signal(SIGTERM, on_send_stop_signal);
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &_app, [this] { _tick(); });
    tick.start(10);
    _app.exec();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    _link.close_port();
    QCoreApplication::processEvents();
    return _exit_code;
}

void SendSession::_tick() {
    if (g_interrupted.exchange(false) && _phase != Phase::done && _phase != Phase::stopping) {
        print(QStringLiteral("STOP"));
        _exit_code = 130;
        _phase = Phase::stopping;
        _phase_start = now_s();
        _link.stop_job();
    }
    switch (_phase) {
        case Phase::wait_status:
            // Lines sent before a board that reboots on open is up would be lost.
            if (_link.state() != QLatin1String("?")) {
                _phase = _r.reset ? Phase::resetting : Phase::sending;
                _phase_start = now_s();
                if (_r.reset) _link.stop_job();
            } else if (now_s() - _phase_start > STATUS_TIMEOUT) {
                std::cerr << "Masinata ne odgovara (nema izvestaj za sostojbata)." << std::endl;
                _exit_code = 1;
                _phase = Phase::done;
            }
            return;
        case Phase::sending:
            if (_answered < _next) return;
            if (_next < _r.lines.size()) {
                _link.send(_r.lines[_next++]);
                return;
            }
            _phase = Phase::draining;
            _phase_start = now_s();
            _reports = 0;
            return;
        case Phase::draining:
            // Closing a port resets many boards (DTR): the port stays open until the moves
            // the lines asked for are done.
            if (now_s() - _phase_start < AFTER_LAST || _reports < SETTLE_REPORTS || !_link.at_rest()) return;
            print(QStringLiteral("Masinata: %1").arg(_where));
            _phase = Phase::done;
            return;
        case Phase::resetting:
            // A moment after the reset for the machine's banner, which ends any line in flight.
            if (!_link.reset_pending() && now_s() - _phase_start >= Grbl::RESET_MIN + 0.2) _phase = Phase::sending;
            return;
        case Phase::stopping:
            if (_link.reset_pending() || now_s() - _phase_start < Grbl::RESET_MIN + 0.2) return;
            _phase = Phase::done;
            return;
        case Phase::done: _app.quit(); return;
    }
}

int run(const std::vector<std::string>& args) {
    const SendRequest r = parse(args);
    static int qargc = 1;
    static char qname[] = "kolvena-cli";
    static char* qargv[] = {qname, nullptr};
    QCoreApplication app(qargc, qargv);
    SendSession session(app, r);
    return session.exec();
}

const bool registered = add({"send", USAGE,
                             "gi praka linijite ($X, $H, $$, G10 L20 P1 X0 Y0 ...) na masinata nadvor od secenje i "
                             "gi pecati odgovorite; raboti i vo alarm",
                             run, HELP});

}  // namespace
}  // namespace kv::cli
