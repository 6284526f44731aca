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

int run(const std::vector<std::string>& args) {
    PortOptions po;
    QStringList lines;
    bool reset = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (port_option(args, i, po)) continue;
        if (args[i] == "--reset") {
            reset = true;
            continue;
        }
        // "$" lines start with no dash; a lone "-" or "-1" is no option either.
        const QString line = QString::fromStdString(args[i]).trimmed();
        if (line.size() > 1 && line.startsWith(QLatin1String("--"))) throw UsageError{"nepoznata opcija " + args[i]};
        if (!line.isEmpty()) lines << line;
    }
    if (po.port.empty()) throw UsageError{"--port e zadolzitelen (\"SIM\" e virtuelnata masina)"};
    if (lines.isEmpty() && !reset) throw UsageError{"nema linii za prakjanje"};

    static int qargc = 1;
    static char qname[] = "kolvena-cli";
    static char* qargv[] = {qname, nullptr};
    QCoreApplication app(qargc, qargv);
    Grbl link;
    auto print = [](const QString& t) { std::cout << t.toStdString() << std::endl; };

    enum class Phase { wait_status, resetting, sending, draining, stopping, done } phase = Phase::wait_status;
    int exit_code = 0, next = 0, answered = 0, reports = 0;
    QString where;  // the machine's state and work position from the last report
    double phase_start = now_s();
    QObject::connect(&link, &Grbl::log, &app, [&](const QString& t) {
        print(console_line(t, po.port));
        // A restart gives up the line in flight: it will never be answered.
        if (phase == Phase::sending && t.startsWith(QLatin1String("Grbl")) && answered < next) ++answered;
    });
    QObject::connect(&link, &Grbl::answered, &app, [&](const QString& reply) {
        if (reply == QLatin1String("ok")) print(reply);  // errors the link has printed with their meaning
        else exit_code = 1;
        ++answered;
    });
    QObject::connect(&link, &Grbl::status, &app, [&](const QString& st, double x, double y) {
        ++reports;
        const char* name = state_name(st);
        where = QStringLiteral("%1 X %2 Y %3").arg(name ? QString::fromLatin1(name) : st).arg(x, 0, 'f', 2).arg(y, 0, 'f', 2);
    });
    QObject::connect(&link, &Grbl::status_unknown, &app, [&](const QString& st) {
        ++reports;
        const char* name = state_name(st);
        where = (name ? QString::fromLatin1(name) : st) + QStringLiteral(" X ? Y ?");
    });
    QObject::connect(&link, &Grbl::connection_changed, &app, [&](bool c) {
        if (!c && phase != Phase::done) {
            exit_code = 1;
            phase = Phase::done;
        }
    });

    link.set_sim_speed(po.sim_speed);
    try {
        link.open_port(QString::fromStdString(po.port), po.baud);
    } catch (const PortError& e) {
        std::cerr << "Ne mozam da se povrzam na " << po.port << ":\n" << e.what() << std::endl;
        return 1;
    }
    std::signal(SIGINT, on_send_stop_signal);
    std::signal(SIGTERM, on_send_stop_signal);

    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &app, [&] {
        if (g_interrupted.exchange(false) && phase != Phase::done && phase != Phase::stopping) {
            print(QStringLiteral("STOP"));
            exit_code = 130;
            phase = Phase::stopping;
            phase_start = now_s();
            link.stop_job();
        }
        switch (phase) {
            case Phase::wait_status:
                // Lines sent before a board that reboots on open is up would be lost.
                if (link.state() != QLatin1String("?")) {
                    phase = reset ? Phase::resetting : Phase::sending;
                    phase_start = now_s();
                    if (reset) link.stop_job();
                } else if (now_s() - phase_start > STATUS_TIMEOUT) {
                    std::cerr << "Masinata ne odgovara (nema izvestaj za sostojbata)." << std::endl;
                    exit_code = 1;
                    phase = Phase::done;
                }
                return;
            case Phase::sending:
                if (answered < next) return;
                if (next < lines.size()) {
                    link.send(lines[next++]);
                    return;
                }
                phase = Phase::draining;
                phase_start = now_s();
                reports = 0;
                return;
            case Phase::draining:
                // Closing a port resets many boards (DTR): the port stays open until the moves
                // the lines asked for are done.
                if (now_s() - phase_start < AFTER_LAST || reports < SETTLE_REPORTS || !link.at_rest()) return;
                print(QStringLiteral("Masinata: %1").arg(where));
                phase = Phase::done;
                return;
            case Phase::resetting:
                // A moment after the reset for the machine's banner, which ends any line in flight.
                if (!link.reset_pending() && now_s() - phase_start >= Grbl::RESET_MIN + 0.2) phase = Phase::sending;
                return;
            case Phase::stopping:
                if (link.reset_pending() || now_s() - phase_start < Grbl::RESET_MIN + 0.2) return;
                phase = Phase::done;
                return;
            case Phase::done: app.quit(); return;
        }
    });
    tick.start(10);
    app.exec();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    link.close_port();
    QCoreApplication::processEvents();
    return exit_code;
}

const bool registered = add({"send", USAGE,
                             "gi praka linijite ($X, $H, $$, G10 L20 P1 X0 Y0 ...) na masinata nadvor od secenje i "
                             "gi pecati odgovorite; raboti i vo alarm",
                             run, HELP});

}  // namespace
}  // namespace kv::cli
