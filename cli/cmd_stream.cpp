// kolvena-cli stream: sends a G-code file to the machine (or the virtual one, "SIM") through the
// same GRBL link the window uses, and prints the link's console lines and the progress.
#include "arguments.h"
#include "cli.h"
#include "port_options.h"
#include "stream_console.h"
#include "stream_report.h"

#include "gcode_check.h"
#include "grbl.h"
#include "job_eta.h"
#include "sim_grbl.h"
#include "sleep_inhibit.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace kv::cli {
namespace {

constexpr double STATUS_TIMEOUT = 10.0;  // s to wait for the first status report (a board may reboot on open)
constexpr double STAND_WAIT = 3.0;     // s after the reset for a report of the standing machine
constexpr double SETTINGS_TIMEOUT = 3.0;  // s to wait after it for the machine's "$$" answer
constexpr std::size_t FILE_MAX = 256u << 20;  // bytes; more is no G-code file (or /dev/zero)

const char* const USAGE = "FILE.nc --port DEVICE [--baud N] [--sim-speed F]";

const char* const HELP =
    "Go praka G-kod fajlot na masinata preku istata vrska so GRBL sto ja koristi prozorecot.\n"
    "\n"
    "  --port DEVICE   serijskiot port (na primer /dev/ttyUSB0 ili COM3); \"SIM\" e virtuelnata masina\n"
    "  --baud N        brzina na portot, edna od standardnite 1200 ... 1000000 (standardno 115200)\n"
    "  --sim-speed F   brzina na virtuelnata masina, pogolema od 0, 1 = vistinsko vreme (standardno 1)\n"
    "  -h, --help      ovoj tekst\n"
    "\n"
    "Fajlot se proveruva pred da se otvori portot: bajt NUL ili znak sto ne e ASCII, kontrolen znak,\n"
    "'!' ili '~' (GRBL gi izvrsuva vednas, duri i vo komentar) i linija podolga od 79 znaci (bez\n"
    "prazni mesta i komentari) go odbivaat fajlot so brojot na prvata losa linija. Taka i sistemskite\n"
    "komandi sto ja menuvaat masinata ($RST, $N=, $I=, $SLP, $C, $<broj>=): tie se prakjaat so\n"
    "'kolvena-cli send' ili od konzolata; $H i $X se dozvoleni.\n"
    "\n"
    "Koga vlezot e terminal, kopcinjata ja menuvaat brzinata na secenje (feed override) vednas:\n"
    "  +  za +10 %    -  za -10 %    .  za +1 %    ,  za -1 %    0  nazad na 100 %\n"
    "\n"
    "Napredokot odi na standardnata greska: na terminal edna linija sto se osvezuva i ja sobira vo\n"
    "sirinata na terminalot (sostojba i pozicija na masinata, procent, pominato i preostanato vreme,\n"
    "brzina, linii), inaku linija najmnogu ednas vo sekunda. \"X ? Y ?\": rabotnata pozicija ne e\n"
    "poznata dodeka masinata ne go isprati pomestuvanjeto (WCO).\n"
    "\n"
    "Ctrl+C (ili SIGTERM) ja zastanuva masinata kako STOP (pauza, pa reset). Po STOP, greska ili alarm,\n"
    "koga masinata stoi, se pecati kade zastana zicata i komandata sto go prodolzuva secenjeto\n"
    "(kolvena-cli gcode ... --from X,Y --from-line N; so istite vlezovi i opcii koga programata ja\n"
    "zapisa kolvena-cli gcode -o). Alarm se odkluciva so kolvena-cli send --port DEVICE '$X'.\n"
    "Izlezen kod: 0 koga secenjeto zavrsi, 130 po Ctrl+C, 1 za se drugo.\n";

std::atomic<bool> g_interrupted{false};
extern "C" void on_stop_signal(int) { g_interrupted = true; }

// Calls on_line(n, line) for each line of the file, read in pieces: nothing but the line
// being read is held.
template <typename F>
void each_file_line(const std::string& path, F&& on_line) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("ne mozam da go otvoram " + path);
    GcodeLineSplitter split;
    int n = 0;
    const auto take = [&](std::string_view l) { on_line(++n, l); };
    std::vector<char> buf(1u << 16);
    std::size_t total = 0;
    while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
        const auto got = static_cast<std::size_t>(in.gcount());
        total += got;
        if (total > FILE_MAX) throw std::runtime_error(path + ": fajlot e pogolem od 256 MB, ne e G-kod");
        split.feed(std::string_view(buf.data(), got), take);
    }
    if (in.bad()) throw std::runtime_error("ne mozam da go procitam " + path);
    split.finish(take);
}

// A job's lines as views into one buffer holding the whole text: a QString of its own per line
// costs about 150 bytes, twelve times a line of G0, while a view costs its list entry. The
// views point into text, so the job must outlive everything that holds its lines (the link).
struct Job {
    QString text;
    QStringList lines;
};

// The file's lines, refused before any port is opened when GRBL could not take them as they
// are or when one would reconfigure the machine. A regular file is checked in a pass of its own
// first, in constant memory, so that a refused one costs nothing; the lines are checked again
// as the job is read, which also covers a pipe and a file changed in between.
void read_job(const std::string& path, Job& job) {
    check_input_file(path);
    bool any_gcode = false;
    const auto check = [&](int n, std::string_view l) {
        any_gcode = any_gcode || is_gcode_line(l);
        if (auto why = check_gcode_line(l))
            throw std::runtime_error(path + ": linija " + std::to_string(n) + " " + *why + ". Nisto ne e prateno na masinata.");
        if (auto cmd = machine_changing_command(l))
            throw std::runtime_error(path + ": " + SystemCommandFault{n, *cmd}.message() + " Nisto ne e prateno na masinata.");
    };
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) {
        each_file_line(path, check);
        // No line is longer than the file: text never grows by copying.
        job.text.reserve(static_cast<int>(std::filesystem::file_size(path, ec)));
    }
    std::vector<int> lengths;
    each_file_line(path, [&](int n, std::string_view l) {
        check(n, l);
        lengths.push_back(static_cast<int>(l.size()));
        job.text.append(QLatin1String(l.data(), static_cast<int>(l.size())));
    });
    // A text file passes the byte checks; GRBL would answer its every line with an error.
    if (!any_gcode)
        throw std::runtime_error(path + ": vo fajlot nema nitu edna linija G-kod (na primer G1 X10 Y20). "
                                        "Nisto ne e prateno na masinata.");
    // The views are made once text no longer moves.
    job.lines.reserve(static_cast<int>(lengths.size()));
    const QChar* at = job.text.constData();
    for (const int len : lengths) {
        job.lines << QString::fromRawData(at, len);
        at += len;
    }
}

double now_s() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// GRBL's alarms after which the machine position is likely lost: a hard limit, a reset in
// motion, a failed homing.
bool alarm_loses_position(const QString& alarm) {
    static const char* const LOST[] = {"ALARM:1", "ALARM:3", "ALARM:6", "ALARM:7", "ALARM:8", "ALARM:9"};
    for (const char* a : LOST)
        if (alarm == QLatin1String(a)) return true;
    return false;
}

// A state after the soft reset in which the wire stands.
bool standing(const QString& state) {
    return state == QLatin1String("Idle") || state == QLatin1String("Alarm") || state == QLatin1String("Check");
}

// The feed override that a typed key asks for, if any.
bool override_for_key(char k, FeedOverride& step) {
    switch (k) {
        case '+': step = FeedOverride::plus_10; return true;
        case '-': step = FeedOverride::minus_10; return true;
        case '.': step = FeedOverride::plus_1; return true;
        case ',': step = FeedOverride::minus_1; return true;
        case '0': step = FeedOverride::reset; return true;
        default: return false;
    }
}

int run(const std::vector<std::string>& args) {
    std::string file;
    PortOptions po;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (port_option(args, i, po)) continue;
        if (!a.empty() && a[0] == '-') throw UsageError{"nepoznata opcija " + a};
        if (!file.empty()) throw UsageError{"samo eden G-kod fajl"};
        file = a;
    }
    if (file.empty()) throw UsageError{"nema G-kod fajl"};
    if (po.port.empty()) throw UsageError{"--port e zadolzitelen (\"SIM\" e virtuelnata masina)"};
    Job job;  // before the link, which holds views into it
    read_job(file, job);
    const QStringList& lines = job.lines;

    static int qargc = 1;
    static char qname[] = "kolvena-cli";
    static char* qargv[] = {qname, nullptr};
    QCoreApplication app(qargc, qargv);

    Grbl link;
    ProgressLine bar(std::cerr, ProgressLine::stderr_is_terminal());
    auto print = [&](const QString& t) {
        bar.hide();
        std::cout << t.toStdString() << std::endl;
        bar.restore();
    };
    SleepGuard awake(link, make_system_sleep_inhibitor(print));

    enum class Phase { wait_status, running, stopping, done } phase = Phase::wait_status;
    int exit_code = 1;
    double phase_start = now_s(), settings_wait = -1.0;
    Machine machine;
    JobEta eta(lines, po.port == SIM_PORT ? po.sim_speed : 1.0);
    int sent = 0, total = 0;
    bool job_started = false;
    // After a cut that ended early: where the wire stands, once the machine says so.
    int stop_line = 0;          // the last job line the machine answered when the cut ended
    bool reset_seen = false;    // the restart banner after the stop's soft reset
    bool stood_told = false;    // the standing position has been printed
    double reset_done_at = -1.0;
    QString alarm;              // the alarm line that ended the cut, if one did
    auto show_progress = [&](bool force) {
        if (phase == Phase::running || force)
            bar.show(progress_text(sent, total, eta, now_s(), machine, link.feed_percent(), bar.columns()), now_s(),
                     force);
    };
    auto tell_stand = [&](double x, double y) {
        stood_told = true;
        print(QString::fromStdString(stop_text(x, y, stop_line)));
        if (alarm_loses_position(alarm))
            print(QStringLiteral("Pozicijata na masinata mozebi e izgubena (%1): proveri kade stoi zicata (ili "
                                 "napravi homing so $H) pred da prodolzis.")
                      .arg(alarm));
        // The program as it lies on disk, to match the record that kolvena-cli gcode -o kept.
        std::ifstream in(file, std::ios::binary);
        const std::string program{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        print(QString::fromStdString(continue_text(file, program, x, y, stop_line)));
    };

    // The link lives on this thread, so its worker's signals arrive here queued, in order.
    QObject::connect(&link, &Grbl::log, &app, [&](const QString& t) {
        if (t.startsWith(QLatin1String("ALARM")) && (phase == Phase::running || phase == Phase::stopping))
            alarm = t.section(QStringLiteral("  ("), 0, 0);
        if (phase == Phase::stopping && t.startsWith(QLatin1String("Grbl"))) reset_seen = true;
        // The link names the window's buttons; here they are commands.
        print(console_line(t, po.port));
    });
    QObject::connect(&link, &Grbl::progress, &app, [&](int s, int t) {
        sent = s;
        total = t;
        eta.on_progress(s, now_s());  // the tick draws the line, at most ten times a second
    });
    QObject::connect(&link, &Grbl::status, &app, [&](const QString& st, double x, double y) {
        machine = {st, x, y, true};
        eta.on_status(st, x, y, now_s(), link.feed_percent());
        if (phase == Phase::stopping && job_started && reset_seen && !stood_told && standing(st)) tell_stand(x, y);
    });
    QObject::connect(&link, &Grbl::status_unknown, &app, [&](const QString& st) { machine = {st, 0.0, 0.0, false}; });
    // Ends the job the way the window's STOP does. The phase changes first: the link reports
    // the end of the job from inside stop_job, and that report must not stop a second time.
    auto begin_stop = [&] {
        phase = Phase::stopping;
        phase_start = now_s();
        // The line in flight has not been answered; the one before it has.
        stop_line = std::max(sent - 1, 0);
        link.stop_job();
    };
    QObject::connect(&link, &Grbl::job_finished, &app, [&](bool ok, const QString& msg) {
        if (phase == Phase::running) show_progress(true);
        bar.finish();
        print(msg);
        if (phase == Phase::stopping) return;  // our own Ctrl+C stop
        exit_code = ok ? 0 : 1;
        if (ok) {
            phase = Phase::done;
            return;
        }
        if (!link.connected()) {
            // Nobody can ask the machine any more; it may have worked off its buffered moves.
            phase = Phase::done;
            const QString at = machine.has_pos ? QStringLiteral("X %1 Y %2").arg(machine.x, 0, 'f', 2).arg(machine.y, 0, 'f', 2)
                                               : QStringLiteral("X ? Y ?");
            print(QStringLiteral("Posledna poznata pozicija na zicata: %1 (linija %2). Masinata mozebi prodolzila "
                                 "ponatamu: proveri kade stoi zicata pred da prodolzis.")
                      .arg(at)
                      .arg(std::max(sent - 1, 0)));
            return;
        }
        // An error or alarm leaves the machine in feed hold with moves accepted; nobody is
        // left to press STOP, so the reset that STOP sends clears them.
        begin_stop();
    });
    QObject::connect(&link, &Grbl::connection_changed, &app, [&](bool c) {
        if (!c && phase != Phase::done) phase = Phase::done;
    });

    link.set_sim_speed(po.sim_speed);
    try {
        link.open_port(QString::fromStdString(po.port), po.baud);
    } catch (const PortError& e) {
        std::cerr << "Ne mozam da se povrzam na " << po.port << ":\n" << e.what() << std::endl;
        return 1;
    }
    std::signal(SIGINT, on_stop_signal);
    std::signal(SIGTERM, on_stop_signal);
    TerminalKeys keys;

    QTimer tick;
    double last_draw = 0.0;
    QObject::connect(&tick, &QTimer::timeout, &app, [&] {
        if (g_interrupted.exchange(false) && phase != Phase::done && phase != Phase::stopping) {
            bar.finish();
            print(QStringLiteral("STOP"));
            bool had_job = link.job_active();
            exit_code = 130;
            begin_stop();
            if (!had_job) print(QStringLiteral("Secenjeto ne pocna."));
        }
        if (phase != Phase::done && link.connected()) {
            FeedOverride step;
            for (char k : keys.take())
                if (override_for_key(k, step)) link.feed_override(step);
        }
        switch (phase) {
            case Phase::wait_status: {
                QString st = link.state();
                // The job starts once the work position is known, so that its first position
                // and time are right (GRBL sends the work offset only in some reports).
                const bool ready = st != QLatin1String("?") && (link.position_known() || st != QLatin1String("Idle"));
                if (!ready) {
                    if (now_s() - phase_start > STATUS_TIMEOUT) {
                        std::cerr << (st == QLatin1String("?")
                                          ? "Masinata ne odgovara (nema izvestaj za sostojbata)."
                                          : "Masinata ne ja kazuva rabotnata pozicija (nema WCO vo izvestaite).")
                                  << std::endl;
                        phase = Phase::done;
                    }
                    return;
                }
                if (st != QLatin1String("Idle")) {
                    std::cerr << "Masinata ne e podgotvena (sostojba: " << st.toStdString() << ")." << std::endl;
                    if (st == QLatin1String("Alarm"))
                        std::cerr << unlock_hint(po.port).trimmed().toStdString() << std::endl;
                    phase = Phase::done;
                    return;
                }
                if (!link.settings_known()) {
                    // The time is planned with the machine's own rates and accelerations.
                    if (settings_wait < 0.0) settings_wait = now_s();
                    if (now_s() - settings_wait < SETTINGS_TIMEOUT) return;
                    print(QStringLiteral("Masinata ne gi dade postavkite ($$): vremeto se smeta so GRBL standardnite."));
                }
                const MachineSettings ms = link.machine_settings();
                const QString over = feed_limit_notice(lines, ms);
                if (!over.isEmpty()) print(over);
                EtaSetup setup{po.port == SIM_PORT ? po.sim_speed : 1.0, ms, {}};
                if (machine.has_pos) setup.start = std::make_pair(machine.x, machine.y);
                eta = JobEta(lines, setup);
                print(QStringLiteral("Pocnuva secenje (%1 linii G-kod)...").arg(lines.size()));
                total = eta.line_count();
                eta.start(now_s());
                link.start_job(lines);
                job_started = true;
                phase = Phase::running;
                return;
            }
            case Phase::running:
                // On a terminal the clock runs between reports; elsewhere show() keeps its second.
                if (now_s() - last_draw >= 0.1) {
                    last_draw = now_s();
                    show_progress(false);
                }
                return;
            case Phase::stopping:
                // Wait for the soft reset, the machine's banner and a report of it standing.
                if (link.reset_pending() || now_s() - phase_start < Grbl::RESET_MIN + 0.2) return;
                if (reset_done_at < 0.0) reset_done_at = now_s();
                if (job_started && !stood_told) {
                    if (now_s() - reset_done_at < STAND_WAIT) return;
                    print(QStringLiteral("Masinata ne kaza kade zastana zicata; proveri ja pred da prodolzis."));
                }
                phase = Phase::done;
                return;
            case Phase::done: app.quit(); return;
        }
    });
    tick.start(20);
    app.exec();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    bar.finish();
    link.close_port();
    QCoreApplication::processEvents();  // the last queued console lines
    return exit_code;
}

const bool registered = add({"stream", USAGE,
                             "go praka G-kod fajlot na masinata (DEVICE \"SIM\" e virtuelnata masina); "
                             "kopcinjata + - . , 0 ja menuvaat brzinata",
                             run, HELP});

}  // namespace
}  // namespace kv::cli
