// kolvena-cli stream: sends a G-code file to the machine (or the virtual one, "SIM") through the
// same GRBL link the window uses, and prints the link's console lines and the progress.
#include "cli.h"

#include "grbl.h"
#include "sim_grbl.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace kv::cli {
namespace {

constexpr double STATUS_TIMEOUT = 10.0;  // s to wait for the first status report (a board may reboot on open)

std::atomic<bool> g_interrupted{false};
extern "C" void on_sigint(int) { g_interrupted = true; }

double parse_number(const std::string& opt, const std::string& v) {
    try {
        std::size_t used = 0;
        double d = std::stod(v, &used);
        if (used == v.size()) return d;
    } catch (const std::exception&) {
    }
    throw UsageError{opt + " needs a number, got '" + v + "'"};
}

QStringList read_lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    QStringList lines;
    std::string l;
    while (std::getline(in, l)) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines << QString::fromUtf8(l.data(), static_cast<int>(l.size()));
    }
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    return lines;
}

double now_s() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int run(const std::vector<std::string>& args) {
    std::string file, port;
    int baud = 115200;
    double sim_speed = 1.0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError{a + " needs a value"};
            return args[++i];
        };
        if (a == "--port") port = value();
        else if (a == "--baud") {
            double b = parse_number(a, value());
            if (b < 1 || b != static_cast<int>(b)) throw UsageError{"--baud needs a positive whole number"};
            baud = static_cast<int>(b);
        } else if (a == "--sim-speed") {
            sim_speed = parse_number(a, value());
            if (!(sim_speed > 0)) throw UsageError{"--sim-speed must be above 0"};
        } else if (!a.empty() && a[0] == '-') throw UsageError{"unknown option " + a};
        else if (file.empty()) file = a;
        else throw UsageError{"only one G-code file, please"};
    }
    if (file.empty()) throw UsageError{"no G-code file given"};
    if (port.empty()) throw UsageError{"--port is required (\"SIM\" is the virtual machine)"};
    const QStringList lines = read_lines(file);

    static int qargc = 1;
    static char qname[] = "kolvena-cli";
    static char* qargv[] = {qname, nullptr};
    QCoreApplication app(qargc, qargv);

    Grbl link;
    enum class Phase { wait_status, running, stopping, done } phase = Phase::wait_status;
    int exit_code = 1;
    int last_pct = -1;
    double phase_start = now_s();

    // The link lives on this thread, so its worker's signals arrive here queued, in order.
    QObject::connect(&link, &Grbl::log, &app, [](const QString& t) { std::cout << t.toStdString() << std::endl; });
    QObject::connect(&link, &Grbl::progress, &app, [&](int sent, int total) {
        int pct = total > 0 ? sent * 100 / total : 100;
        if (pct == last_pct && sent != total) return;
        last_pct = pct;
        std::cout << "Napredok: " << sent << "/" << total << " (" << pct << "%)" << std::endl;
    });
    auto begin_stop = [&] {
        phase = Phase::stopping;
        phase_start = now_s();
    };
    QObject::connect(&link, &Grbl::job_finished, &app, [&](bool ok, const QString& msg) {
        std::cout << msg.toStdString() << std::endl;
        if (phase == Phase::stopping) return;  // our own Ctrl+C stop
        exit_code = ok ? 0 : 1;
        if (ok || !link.connected()) {
            phase = Phase::done;
            return;
        }
        // An error or alarm leaves the machine in feed hold with moves accepted; nobody is
        // left to press STOP, so clear them the way STOP does.
        link.stop_job();
        begin_stop();
    });
    QObject::connect(&link, &Grbl::connection_changed, &app, [&](bool c) {
        if (!c && phase != Phase::done) phase = Phase::done;
    });

    link.set_sim_speed(sim_speed);
    link.open_port(QString::fromStdString(port), baud);  // a port error ends the command here
    std::signal(SIGINT, on_sigint);

    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &app, [&] {
        if (g_interrupted.exchange(false) && phase != Phase::done && phase != Phase::stopping) {
            std::cout << "STOP" << std::endl;
            bool had_job = link.job_active();
            link.stop_job();
            if (phase == Phase::wait_status && !had_job) std::cout << "Secenjeto ne pocna." << std::endl;
            exit_code = 130;
            begin_stop();
        }
        switch (phase) {
            case Phase::wait_status: {
                QString st = link.state();
                if (st == QLatin1String("?")) {
                    if (now_s() - phase_start > STATUS_TIMEOUT) {
                        std::cerr << "Masinata ne odgovara (nema izvestaj za sostojbata)." << std::endl;
                        phase = Phase::done;
                    }
                    return;
                }
                if (st != QLatin1String("Idle")) {
                    std::cerr << "Masinata ne e podgotvena (sostojba: " << st.toStdString() << ")." << std::endl;
                    phase = Phase::done;
                    return;
                }
                std::cout << "Pocnuva secenje (" << lines.size() << " linii G-kod)..." << std::endl;
                link.start_job(lines);
                phase = Phase::running;
                return;
            }
            case Phase::running: return;
            case Phase::stopping:
                // Wait for the soft reset, then a moment for the machine's banner.
                if (link.reset_pending() || now_s() - phase_start < Grbl::RESET_MIN + 0.2) return;
                phase = Phase::done;
                return;
            case Phase::done: app.quit(); return;
        }
    });
    tick.start(20);
    app.exec();
    std::signal(SIGINT, SIG_DFL);
    link.close_port();
    QCoreApplication::processEvents();  // the last queued console lines
    return exit_code;
}

const bool registered = add({"stream", "FILE.nc --port DEVICE [--baud N] [--sim-speed F]",
                             "stream a G-code file to the machine (DEVICE \"SIM\" is the virtual machine)", run});

}  // namespace
}  // namespace kv::cli
