// kolvena-cli stream: sends a G-code file to the machine (or the virtual one, "SIM") through the
// same GRBL link the window uses, and prints the link's console lines and the progress.
#include "cli.h"
#include "stream_console.h"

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
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace kv::cli {
namespace {

constexpr double STATUS_TIMEOUT = 10.0;  // s to wait for the first status report (a board may reboot on open)
constexpr std::size_t FILE_MAX = 256u << 20;  // bytes; more is no G-code file (or /dev/zero)

const char* const USAGE = "FILE.nc --port DEVICE [--baud N] [--sim-speed F]";

const char* const HELP =
    "Go praka G-kod fajlot na masinata preku istata vrska so GRBL sto ja koristi prozorecot.\n"
    "\n"
    "  --port DEVICE   serijskiot port (na primer /dev/ttyUSB0 ili COM3); \"SIM\" e virtuelnata masina\n"
    "  --baud N        brzina na portot (standardno 115200)\n"
    "  --sim-speed F   brzina na virtuelnata masina, 1 = vistinsko vreme (standardno 1)\n"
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
    "Napredokot odi na standardnata greska: na terminal edna linija sto se osvezuva (procent, linii,\n"
    "pominato i preostanato vreme, sostojba i pozicija na masinata, brzina), inaku linija najmnogu\n"
    "ednas vo sekunda. Ctrl+C (ili SIGTERM) ja zastanuva masinata kako STOP (pauza, pa reset). Izlezen\n"
    "kod: 0 koga secenjeto zavrsi, 130 po Ctrl+C, 1 za se drugo.\n";

std::atomic<bool> g_interrupted{false};
extern "C" void on_stop_signal(int) { g_interrupted = true; }

double parse_number(const std::string& opt, const std::string& v) {
    try {
        std::size_t used = 0;
        double d = std::stod(v, &used);
        if (used == v.size()) return d;
    } catch (const std::exception&) {
    }
    throw UsageError{opt + " bara broj, a dobi '" + v + "'"};
}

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
    const auto check = [&](int n, std::string_view l) {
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

// The window's names for the machine states.
const char* state_name(const QString& s) {
    static const std::pair<const char*, const char*> NAMES[] = {
        {"Idle", "Podgotvena"}, {"Run", "Raboti"},   {"Hold", "Pauza"},      {"Jog", "Dvizenje"}, {"Alarm", "ALARM"},
        {"Door", "Vrata"},      {"Home", "Homing"}, {"Check", "Proverka"}, {"Sleep", "Spie"}};
    for (const auto& [word, name] : NAMES)
        if (s == QLatin1String(word)) return name;
    return nullptr;
}

struct Machine {
    QString state = QStringLiteral("?");
    double x = 0.0, y = 0.0;  // work position, mm
    bool has_pos = false;
};

std::string progress_text(int sent, int total, const JobEta& eta, double t, const Machine& m, int feed) {
    // Of the planned cutting time when the job has one: lines run ahead of the wire by a planner.
    int pct = eta.planned_total() > 0.0 ? static_cast<int>(eta.done_fraction() * 100.0)
              : total > 0             ? static_cast<int>(static_cast<long long>(sent) * 100 / total)
                                      : 100;
    const char* name = state_name(m.state);
    // Most wanted first: a narrow terminal cuts the line's end.
    char buf[256];
    std::snprintf(buf, sizeof buf, "Napredok: %d%% | %d/%d linii | %s pominato, %s | brzina %d%% | %s", pct, sent,
                  total, format_duration(std::floor(eta.elapsed(t))).toStdString().c_str(),
                  eta.remaining_text(t).toStdString().c_str(), feed, name ? name : m.state.toStdString().c_str());
    std::string text = buf;
    if (m.has_pos) {
        std::snprintf(buf, sizeof buf, " X %.2f Y %.2f", m.x, m.y);
        text += buf;
    }
    return text;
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
    std::string file, port;
    int baud = 115200;
    double sim_speed = 1.0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError{a + " bara vrednost"};
            return args[++i];
        };
        if (a == "--port") port = value();
        else if (a == "--baud") {
            double b = parse_number(a, value());
            if (b < 1 || b > 1e7 || b != static_cast<int>(b)) throw UsageError{"--baud bara pozitiven cel broj"};
            baud = static_cast<int>(b);
        } else if (a == "--sim-speed") {
            sim_speed = parse_number(a, value());
            if (!(sim_speed > 0) || sim_speed > 1e6) throw UsageError{"--sim-speed mora da e pomegju 0 i 1000000"};
        } else if (!a.empty() && a[0] == '-') throw UsageError{"nepoznata opcija " + a};
        else if (file.empty()) file = a;
        else throw UsageError{"samo eden G-kod fajl"};
    }
    if (file.empty()) throw UsageError{"nema G-kod fajl"};
    if (port.empty()) throw UsageError{"--port e zadolzitelen (\"SIM\" e virtuelnata masina)"};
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
    double phase_start = now_s();
    Machine machine;
    JobEta eta(lines, port == SIM_PORT ? sim_speed : 1.0);
    int sent = 0, total = 0;
    auto show_progress = [&](bool force) {
        if (phase == Phase::running || force) bar.show(progress_text(sent, total, eta, now_s(), machine, link.feed_percent()), now_s(), force);
    };

    // The link lives on this thread, so its worker's signals arrive here queued, in order.
    QObject::connect(&link, &Grbl::log, &app, print);
    QObject::connect(&link, &Grbl::progress, &app, [&](int s, int t) {
        sent = s;
        total = t;
        eta.on_progress(s, now_s());  // the tick draws the line, at most ten times a second
    });
    QObject::connect(&link, &Grbl::status, &app, [&](const QString& st, double x, double y) {
        machine = {st, x, y, true};
        eta.on_status(st, x, y, now_s(), link.feed_percent());
    });
    // Ends the job the way the window's STOP does. The phase changes first: the link reports
    // the end of the job from inside stop_job, and that report must not stop a second time.
    auto begin_stop = [&] {
        phase = Phase::stopping;
        phase_start = now_s();
        link.stop_job();
    };
    QObject::connect(&link, &Grbl::job_finished, &app, [&](bool ok, const QString& msg) {
        if (phase == Phase::running) show_progress(true);
        bar.finish();
        print(msg);
        if (phase == Phase::stopping) return;  // our own Ctrl+C stop
        exit_code = ok ? 0 : 1;
        if (ok || !link.connected()) {
            phase = Phase::done;
            return;
        }
        // An error or alarm leaves the machine in feed hold with moves accepted; nobody is
        // left to press STOP, so the reset that STOP sends clears them.
        begin_stop();
    });
    QObject::connect(&link, &Grbl::connection_changed, &app, [&](bool c) {
        if (!c && phase != Phase::done) phase = Phase::done;
    });

    link.set_sim_speed(sim_speed);
    try {
        link.open_port(QString::fromStdString(port), baud);
    } catch (const PortError& e) {
        std::cerr << "Ne mozam da se povrzam na " << port << ":\n" << e.what() << std::endl;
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
                print(QStringLiteral("Pocnuva secenje (%1 linii G-kod)...").arg(lines.size()));
                total = eta.line_count();
                eta.start(now_s());
                link.start_job(lines);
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
