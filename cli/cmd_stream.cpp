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
#include "job_lines.h"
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
#include <memory>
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

// A job's lines in one block of bytes, shared by the link and the remaining-time plan: a
// QString per line would cost many times a short line of G0.
struct Job {
    std::shared_ptr<JobLines> lines = std::make_shared<JobLines>();  // blank ones left out
    int read = 0;  // lines in the file, blank ones too
};

// The file's lines, refused before any port is opened when GRBL could not take them as they
// are or when one would reconfigure the machine. A regular file is checked in a pass of its own
// first, in constant memory, so that a refused one costs nothing; the lines are checked again
// as the job is read, which also covers a pipe and a file changed in between.
void read_job(const std::string& path, Job& job) {
    check_input_file(path);
    bool any_gcode = false;
    int counted = 0;
    const auto check = [&](int n, std::string_view l) {
        any_gcode = any_gcode || is_gcode_line(l);
        if (auto why = check_gcode_line(l))
            throw std::runtime_error(path + ": linija " + std::to_string(n) + " " + *why + ". Nisto ne e prateno na masinata.");
        if (auto cmd = machine_changing_command(l))
            throw std::runtime_error(path + ": " + SystemCommandFault{n, *cmd}.message() + " Nisto ne e prateno na masinata.");
        counted = n;
    };
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) {
        each_file_line(path, check);
        // The checked lines are ASCII: the job needs no more bytes than the file.
        const auto bytes = std::filesystem::file_size(path, ec);
        if (!ec) job.lines->reserve(static_cast<std::size_t>(bytes), static_cast<std::size_t>(counted));
    }
    each_file_line(path, [&](int n, std::string_view l) {
        check(n, l);
        job.lines->append(l);
        job.read = n;
    });
    // A text file passes the byte checks; GRBL would answer its every line with an error.
    if (!any_gcode)
        throw std::runtime_error(path + ": vo fajlot nema nitu edna linija G-kod (na primer G1 X10 Y20). "
                                        "Nisto ne e prateno na masinata.");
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

struct StreamRequest {
    std::string file;
    PortOptions po;
};

StreamRequest parse(const std::vector<std::string>& args) {
    StreamRequest r;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (port_option(args, i, r.po)) continue;
        if (!a.empty() && a[0] == '-') throw UsageError{"nepoznata opcija " + a};
        if (!r.file.empty()) throw UsageError{"samo eden G-kod fajl"};
        r.file = a;
    }
    if (r.file.empty()) throw UsageError{"nema G-kod fajl"};
    if (r.po.port.empty()) throw UsageError{"--port e zadolzitelen (\"SIM\" e virtuelnata masina)"};
    return r;
}

// One run of stream on the Qt thread: the link, the phase of the job, the progress line and
// what is known of a cut that ended early. The link's signals arrive queued, in order.
class StreamSession {
public:
    StreamSession(QCoreApplication& app, const StreamRequest& r, const Job& job);
    int exec();  // the exit code

private:
    enum class Phase { wait_status, running, stopping, done };
    void _print(const QString& t);
    void _connect_link();
    void _on_finished(bool ok, const QString& msg);
    void _show_progress(bool force);
    void _tell_stand(double x, double y);
    void _begin_stop();
    void _tick(TerminalKeys& keys);
    void _start_when_ready();
    void _wait_stand();

    QCoreApplication& _app;
    const StreamRequest& _r;
    const Job& _job;
    const std::shared_ptr<const JobLines> _lines;
    Grbl _link;
    ProgressLine _bar{std::cerr, ProgressLine::stderr_is_terminal()};
    SleepGuard _awake;
    Phase _phase = Phase::wait_status;
    int _exit_code = 1;
    double _phase_start = now_s(), _settings_wait = -1.0;
    Machine _machine;
    JobEta _eta;
    int _sent = 0, _total = 0;
    bool _job_started = false;
    // After a cut that ended early: where the wire stands, once the machine says so.
    int _stop_line = 0;          // the last job line the machine answered when the cut ended
    bool _reset_seen = false;    // the restart banner after the stop's soft reset
    bool _stood_told = false;    // the standing position has been printed
    double _reset_done_at = -1.0;
    QString _alarm;              // the alarm line that ended the cut, if one did
    double _last_draw = 0.0;
};

StreamSession::StreamSession(QCoreApplication& app, const StreamRequest& r, const Job& job)
    : _app(app),
      _r(r),
      _job(job),
      _lines(job.lines),
      _awake(_link, make_system_sleep_inhibitor([this](const QString& t) { _print(t); })),
      _eta(_lines, EtaSetup{r.po.port == SIM_PORT ? r.po.sim_speed : 1.0, {}, {}}) {
    _connect_link();
}

void StreamSession::_print(const QString& t) {
    _bar.hide();
    std::cout << t.toStdString() << std::endl;
    _bar.restore();
}

void StreamSession::_show_progress(bool force) {
    if (_phase == Phase::running || force)
        _bar.show(progress_text(_sent, _total, _eta, now_s(), _machine, _link.feed_percent(), _bar.columns()), now_s(),
                  force);
}

void StreamSession::_tell_stand(double x, double y) {
    _stood_told = true;
    _print(QString::fromStdString(stop_text(x, y, _stop_line)));
    if (alarm_loses_position(_alarm))
        _print(QStringLiteral("Pozicijata na masinata mozebi e izgubena (%1): proveri kade stoi zicata (ili "
                              "napravi homing so $H) pred da prodolzis.")
                   .arg(_alarm));
    // The program as it lies on disk, to match the record that kolvena-cli gcode -o kept.
    _print(QString::fromStdString(continue_text(_r.file, x, y, _stop_line)));
}

// Ends the job the way the window's STOP does. The phase changes first: the link reports the
// end of the job from inside stop_job, and that report must not stop a second time.
void StreamSession::_begin_stop() {
    _phase = Phase::stopping;
    _phase_start = now_s();
    // The line in flight has not been answered; the one before it has.
    _stop_line = std::max(_sent - 1, 0);
    _link.stop_job();
}

void StreamSession::_connect_link() {
    QObject::connect(&_link, &Grbl::log, &_app, [this](const QString& t) {
        if (t.startsWith(QLatin1String("ALARM")) && (_phase == Phase::running || _phase == Phase::stopping))
            _alarm = t.section(QStringLiteral("  ("), 0, 0);
        if (_phase == Phase::stopping && t.startsWith(QLatin1String("Grbl"))) _reset_seen = true;
        // The link names the window's buttons; here they are commands.
        _print(console_line(t, _r.po.port));
    });
    QObject::connect(&_link, &Grbl::progress, &_app, [this](int s, int t) {
        _sent = s;
        _total = t;
        _eta.on_progress(s, now_s());  // the tick draws the line, at most ten times a second
    });
    QObject::connect(&_link, &Grbl::status, &_app, [this](const QString& st, double x, double y) {
        _machine = {st, x, y, true};
        _eta.on_status(st, x, y, now_s(), _link.feed_percent());
        if (_phase == Phase::stopping && _job_started && _reset_seen && !_stood_told && standing(st)) _tell_stand(x, y);
    });
    QObject::connect(&_link, &Grbl::status_unknown, &_app,
                     [this](const QString& st) { _machine = {st, 0.0, 0.0, false}; });
    QObject::connect(&_link, &Grbl::job_finished, &_app,
                     [this](bool ok, const QString& msg) { _on_finished(ok, msg); });
    QObject::connect(&_link, &Grbl::connection_changed, &_app, [this](bool c) {
        if (!c && _phase != Phase::done) _phase = Phase::done;
    });
}

void StreamSession::_on_finished(bool ok, const QString& msg) {
    if (_phase == Phase::running) _show_progress(true);
    _bar.finish();
    _print(msg);
    if (_phase == Phase::stopping) return;  // our own Ctrl+C stop
    _exit_code = ok ? 0 : 1;
    if (ok) {
        _phase = Phase::done;
        return;
    }
    if (!_link.connected()) {
        // Nobody can ask the machine any more; it may have worked off its buffered moves.
        _phase = Phase::done;
        const QString at = _machine.has_pos
                               ? QStringLiteral("X %1 Y %2").arg(_machine.x, 0, 'f', 2).arg(_machine.y, 0, 'f', 2)
                               : QStringLiteral("X ? Y ?");
        _print(QStringLiteral("Posledna poznata pozicija na zicata: %1 (linija %2). Masinata mozebi prodolzila "
                              "ponatamu: proveri kade stoi zicata pred da prodolzis.")
                   .arg(at)
                   .arg(std::max(_sent - 1, 0)));
        return;
    }
    // An error or alarm leaves the machine in feed hold with moves accepted; nobody is left to
    // press STOP, so the reset that STOP sends clears them.
    _begin_stop();
}

int StreamSession::exec() {
    if (!open_link(_link, _r.po)) return 1;
    std::signal(SIGINT, on_stop_signal);
    std::signal(SIGTERM, on_stop_signal);
    TerminalKeys keys;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &_app, [&] { _tick(keys); });
    tick.start(20);
    _app.exec();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    _bar.finish();
    _link.close_port();
    QCoreApplication::processEvents();  // the last queued console lines
    return _exit_code;
}

void StreamSession::_tick(TerminalKeys& keys) {
    if (g_interrupted.exchange(false) && _phase != Phase::done && _phase != Phase::stopping) {
        _bar.finish();
        _print(QStringLiteral("STOP"));
        bool had_job = _link.job_active();
        _exit_code = 130;
        _begin_stop();
        if (!had_job) _print(QStringLiteral("Secenjeto ne pocna."));
    }
    if (_phase != Phase::done && _link.connected()) {
        FeedOverride step;
        for (char k : keys.take())
            if (override_for_key(k, step)) _link.feed_override(step);
    }
    switch (_phase) {
        case Phase::wait_status: _start_when_ready(); return;
        case Phase::running:
            // On a terminal the clock runs between reports; elsewhere show() keeps its second.
            if (now_s() - _last_draw >= 0.1) {
                _last_draw = now_s();
                _show_progress(false);
            }
            return;
        case Phase::stopping: _wait_stand(); return;
        case Phase::done: _app.quit(); return;
    }
}

// The job starts once the work position is known, so that its first position and time are
// right (GRBL sends the work offset only in some reports), and once the machine's settings are
// in or have not come in time.
void StreamSession::_start_when_ready() {
    QString st = _link.state();
    const bool ready = st != QLatin1String("?") && (_link.position_known() || st != QLatin1String("Idle"));
    if (!ready) {
        if (now_s() - _phase_start > STATUS_TIMEOUT) {
            std::cerr << (st == QLatin1String("?") ? "Masinata ne odgovara (nema izvestaj za sostojbata)."
                                                   : "Masinata ne ja kazuva rabotnata pozicija (nema WCO vo izvestaite).")
                      << std::endl;
            _phase = Phase::done;
        }
        return;
    }
    if (st != QLatin1String("Idle")) {
        std::cerr << "Masinata ne e podgotvena (sostojba: " << st.toStdString() << ")." << std::endl;
        if (st == QLatin1String("Alarm")) std::cerr << unlock_hint(_r.po.port).trimmed().toStdString() << std::endl;
        _phase = Phase::done;
        return;
    }
    if (!_link.settings_known()) {
        // The time is planned with the machine's own rates and accelerations.
        if (_settings_wait < 0.0) _settings_wait = now_s();
        if (now_s() - _settings_wait < SETTINGS_TIMEOUT) return;
        _print(QStringLiteral("Masinata ne gi dade postavkite ($$): vremeto se smeta so GRBL standardnite."));
    }
    const MachineSettings ms = _link.machine_settings();
    const QString over = feed_limit_notice(_lines, ms);
    if (!over.isEmpty()) _print(over);
    EtaSetup setup{_r.po.port == SIM_PORT ? _r.po.sim_speed : 1.0, ms, {}};
    if (_machine.has_pos) setup.start = std::make_pair(_machine.x, _machine.y);
    _eta = JobEta(_lines, setup);
    _print(QStringLiteral("Pocnuva secenje (%1 linii G-kod)...").arg(_job.read));
    _total = _eta.line_count();
    _eta.start(now_s());
    _link.start_job(_lines);
    _job_started = true;
    _phase = Phase::running;
}

// After a stop: the soft reset, the machine's banner and a report of it standing.
void StreamSession::_wait_stand() {
    if (_link.reset_pending() || now_s() - _phase_start < Grbl::RESET_MIN + 0.2) return;
    if (_reset_done_at < 0.0) _reset_done_at = now_s();
    if (_job_started && !_stood_told) {
        if (now_s() - _reset_done_at < STAND_WAIT) return;
        _print(QStringLiteral("Masinata ne kaza kade zastana zicata; proveri ja pred da prodolzis."));
    }
    _phase = Phase::done;
}

int run(const std::vector<std::string>& args) {
    const StreamRequest r = parse(args);
    Job job;  // before the link, which streams from it
    read_job(r.file, job);
    static int qargc = 1;
    static char qname[] = "kolvena-cli";
    static char* qargv[] = {qname, nullptr};
    QCoreApplication app(qargc, qargv);
    StreamSession session(app, r, job);
    return session.exec();
}

const bool registered = add({"stream", USAGE,
                             "go praka G-kod fajlot na masinata (DEVICE \"SIM\" e virtuelnata masina); "
                             "kopcinjata + - . , 0 ja menuvaat brzinata",
                             run, HELP});

}  // namespace
}  // namespace kv::cli
