// The GRBL link. Threads: the GUI thread calls the public operations, one worker per
// connection reads the port, and each STOP runs a short-lived timer that sends the soft reset.
#include "grbl.h"

#include "grbl_clock.h"
#include "grbl_codes.h"
#include "sim_grbl.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace kv {
namespace {

using link_clock::now_s;

std::chrono::steady_clock::time_point at(double s) {
    using namespace std::chrono;
    return steady_clock::time_point(duration_cast<steady_clock::duration>(duration<double>(s)));
}

// Whether the axes may still be in motion in the state of a report ("Hold:1" is braking,
// "Hold:0" is a completed hold). A soft reset in motion raises alarm 3 and loses the position.
bool still_moving(const QString& full) {
    QString word = full.section(QLatin1Char(':'), 0, 0);
    QString sub = full.contains(QLatin1Char(':')) ? full.section(QLatin1Char(':'), 1) : QString();
    if (word == QLatin1String("Run") || word == QLatin1String("Jog") || word == QLatin1String("Home")) return true;
    if (word == QLatin1String("Hold")) return sub != QLatin1String("0");
    if (word == QLatin1String("Door")) return sub == QLatin1String("2") || sub == QLatin1String("3");
    return false;
}

}  // namespace

Grbl::Grbl(QObject* parent) : QObject(parent) {}

Grbl::~Grbl() {
    {
        std::lock_guard<std::mutex> lk(_stmx);
        _dying = true;
    }
    _stcv.notify_all();
    _join_closer();
    _reap_timers(true);
    close_port();
    if (_conn) _retire(std::move(_conn), true);
    for (auto& c : _stale) _retire(c, true);
    _stale.clear();
}

bool Grbl::connected() const {
    std::lock_guard<std::mutex> lk(_wlock);
    return ser && ser->is_open();
}

bool Grbl::is_sim() const {
    std::lock_guard<std::mutex> lk(_wlock);
    return _sim != nullptr;
}

QString Grbl::state() const {
    std::lock_guard<std::mutex> lk(_stmx);
    // An unshared copy: the caller's string then never shares the data that the worker lets go
    // of when the next report arrives, which ThreadSanitizer cannot follow inside Qt.
    return QString(_state.constData(), _state.size());
}

bool Grbl::position_known() const {
    std::lock_guard<std::mutex> lk(_stmx);
    return _pos_known;
}

bool Grbl::at_rest() const {
    std::lock_guard<std::mutex> lk(_stmx);
    return _state != QLatin1String("?") && !still_moving(_state_full);
}

int Grbl::feed_percent() const {
    std::lock_guard<std::mutex> lk(_stmx);
    return _feed_ov;
}

MachineSettings Grbl::machine_settings() const {
    std::lock_guard<std::mutex> lk(_stmx);
    return _machine;
}

bool Grbl::settings_known() const {
    std::lock_guard<std::mutex> lk(_stmx);
    return _settings == SettingsRead::known;
}

std::vector<std::pair<QString, QString>> Grbl::list_ports() {
    std::vector<std::pair<QString, QString>> out;
    for (const auto& [dev, desc] : system_serial_ports())
        out.emplace_back(QString::fromStdString(dev), QString::fromStdString(desc));
    out.emplace_back(QString::fromLatin1(SIM_PORT), QString::fromLatin1(SIM_NAME));
    return out;
}

void Grbl::set_sim_speed(double factor) {
    _sim_speed = factor;
    std::lock_guard<std::mutex> lk(_wlock);
    if (_sim) _sim->set_speed(factor);
}

void Grbl::open_port(const QString& port, int baud) {
    close_port();
    std::shared_ptr<SerialPort> p;
    if (port == QLatin1String(SIM_PORT)) p = std::make_shared<SimSerial>(_sim_speed);
    else p = open_serial_port(port.toStdString(), baud);
    attach(std::move(p), port, baud);
}

void Grbl::_bump_gen() {
    // Called with _wlock held; wakes reset timers so that one from an older port gives up.
    {
        std::lock_guard<std::mutex> lk(_stmx);
        ++_gen;
    }
    _stcv.notify_all();
}

void Grbl::attach(std::shared_ptr<SerialPort> port, const QString& name, int baud) {
    close_port();
    _waiting_ok = false;
    _job_active = false;
    _held = false;
    {
        std::lock_guard<std::mutex> lk(_stmx);
        _feed_ov = 100;
        _wco_known = false;  // a controller that was not reset may have any offset
        _pos_known = false;
        _machine = {};
        _settings = SettingsRead::none;
    }
    _clear_manual();
    auto c = std::make_shared<Conn>();
    c->port = port;
    {
        std::lock_guard<std::mutex> lk(_wlock);
        ser = port;
        _sim = std::dynamic_pointer_cast<SimSerial>(port);
        _bump_gen();
    }
    c->thread = std::thread(&Grbl::_loop, this, c);
    _conn = c;
    emit connection_changed(true);
    emit log(QStringLiteral("Povrzano na %1 (%2)").arg(name).arg(baud));
}

void Grbl::send(const QString& line) {
    QString t = line.trimmed();
    if (t.isEmpty()) return;
    std::lock_guard<std::mutex> lk(_mmx);
    _manual.push_back(t);
}

void Grbl::_clear_manual() {
    std::lock_guard<std::mutex> lk(_mmx);
    _manual.clear();
}

bool Grbl::_realtime(const std::string& bytes, std::uint64_t gen) {
    QString failure;
    {
        std::lock_guard<std::mutex> lk(_wlock);
        if (!ser || _gen.load() != gen) return false;
        try {
            ser->write(bytes);
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        }
    }
    if (!failure.isNull()) {
        emit log(QStringLiteral("Greska pri prakjanje: %1").arg(failure));
        return false;
    }
    // A resume or a reset ends any hold in force.
    if (bytes.find_first_of("~\x18") != std::string::npos) _held = false;
    return true;
}

void Grbl::realtime(const QByteArray& bytes) { _realtime(bytes.toStdString(), _gen.load()); }

void Grbl::pause() {
    _job_paused = true;
    realtime(QByteArray("!"));
}

void Grbl::resume() {
    _job_paused = false;
    realtime(QByteArray("~"));
}

void Grbl::feed_override(FeedOverride step) {
    realtime(QByteArray(1, static_cast<char>(static_cast<unsigned char>(step))));
}

void Grbl::start_job(const QStringList& lines) { start_job(std::make_shared<const JobLines>(lines)); }

void Grbl::start_job(std::shared_ptr<const JobLines> lines) {
    if (!lines) lines = std::make_shared<const JobLines>();
    std::lock_guard<std::mutex> lk(_jmx);
    _job = std::move(lines);
    _job_idx = 0;
    _job_all_sent = false;
    _status_after_last = false;
    _job_paused = false;
    _job_active = true;
}

void Grbl::stop_job() {
    bool was_active;
    {
        // The typed lines go with the job, under the manual queue's lock: a worker that finds
        // the job over between the two would otherwise send a typed line into the stop.
        std::lock_guard<std::mutex> mk(_mmx);
        _manual.clear();
        std::lock_guard<std::mutex> lk(_jmx);
        was_active = _job_active.exchange(false);
        _job = std::make_shared<const JobLines>();
    }
    std::uint64_t gen = _gen.load();
    // One STOP is one hold and one reset. A STOP whose reset is still to come has held the
    // machine already, and a second reset could reach a controller that is restarting; after
    // an aborted job the hold is in force and only the reset is missing.
    if (!(reset_pending() && _reset_gen.load() == gen)) {
        std::uint64_t seq;
        {
            std::lock_guard<std::mutex> lk(_stmx);
            seq = _status_seq;
        }
        double t0 = now_s();
        bool have_port = _held.exchange(false) ? connected() : (_realtime("!", gen) || connected());
        if (have_port) {
            _reap_timers(false);
            auto done = std::make_shared<std::atomic<bool>>(false);
            ++_timers_pending;
            _reset_gen = gen;
            std::lock_guard<std::mutex> lk(_tmx);
            _timers.push_back({std::thread([this, gen, seq, t0, done] {
                                   _reset_timer(gen, seq, t0);
                                   --_timers_pending;
                                   _stcv.notify_all();
                                   *done = true;
                               }),
                               done});
        }
    }
    if (was_active) emit job_finished(false, QStringLiteral("Secenjeto e prekinato."));
}

// STOP's soft reset: sent once a report after the hold shows the machine standing ("Hold:0",
// or a state without motion), never before RESET_MIN and never after RESET_MAX. A GRBL with
// its default acceleration still brakes ("Hold:1") 0.4 s after a hold at cutting feed, and a
// reset then would raise alarm 3. The virtual machine holds at once, so it is reset at
// RESET_MIN. The timer gives up, writing nothing, when its port is closed or replaced.
void Grbl::_reset_timer(std::uint64_t gen, std::uint64_t seq, double t0) {
    {
        std::unique_lock<std::mutex> lk(_stmx);
        auto cancelled = [&] { return _dying || _gen.load() != gen; };
        _stcv.wait_until(lk, at(t0 + RESET_MIN), cancelled);
        while (!cancelled()) {
            if (_status_seq > seq && !still_moving(_state_full)) break;
            if (now_s() >= t0 + RESET_MAX) break;
            _stcv.wait_until(lk, at(t0 + RESET_MAX));
        }
        if (cancelled()) return;
    }
    if (_realtime("\x18", gen)) _waiting_ok = false;
}

void Grbl::_reap_timers(bool all) {
    std::vector<ResetTimer> ending;
    {
        std::lock_guard<std::mutex> lk(_tmx);
        for (auto it = _timers.begin(); it != _timers.end();) {
            if (all || it->done->load()) {
                ending.push_back(std::move(*it));
                it = _timers.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& t : ending) t.thread.join();
}

void Grbl::_abort(const QString& message) {
    if (!_job_active.exchange(false)) return;  // stopped or ended meanwhile: that one reported
    if (_realtime("!", _gen.load())) {
        {
            std::lock_guard<std::mutex> lk(_stmx);
            _held_at = now_s();
        }
        _held = true;
    }
    emit job_finished(false, message);
}

void Grbl::_handle(const QString& line) {
    if (line.isEmpty()) return;
    if (line.startsWith(QLatin1Char('<'))) return _parse_status(line);
    if (line == QLatin1String("ok")) {
        _waiting_ok = false;
        const bool manual = _manual_in_flight.exchange(false);
        bool summary = false;
        MachineSettings m;
        {
            std::lock_guard<std::mutex> lk(_stmx);
            if (_settings == SettingsRead::reading) {
                _settings = SettingsRead::known;
                m = _machine;
                summary = true;
            }
        }
        // The link's own "$$" at connect is answered here, not to whoever sent a manual line.
        if (!summary) {
            if (manual) emit answered(line);
            return;
        }
        emit log(QStringLiteral("Masinata: najmnogu X %1 Y %2 mm/min, zabrzuvanje X %3 Y %4 mm/s², agli %5 mm "
                                "($110 $111 $120 $121 $11).")
                     .arg(m.max_rate_x)
                     .arg(m.max_rate_y)
                     .arg(m.accel_x)
                     .arg(m.accel_y)
                     .arg(m.junction_deviation));
        return;
    }
    if (line.startsWith(QLatin1Char('$')) && _take_setting(line)) return;
    if (line.startsWith(QLatin1String("error"))) {
        _waiting_ok = false;
        emit log(QStringLiteral("GRESKA: %1").arg(line));
        _log_code(line);
        if (_manual_in_flight.exchange(false)) emit answered(line);
        if (_job_active) {
            int n;
            QString text;
            {
                std::lock_guard<std::mutex> lk(_jmx);
                n = _job_idx;
                if (n > 0 && n <= _job->size()) text = _job->text(n - 1);
            }
            _abort(QStringLiteral("GRBL vrati %1 na linija %2: %3").arg(line).arg(n).arg(text));
        }
        return;
    }
    if (line.startsWith(QLatin1String("ALARM"))) {
        emit log(QStringLiteral("%1  (pritisni 'Odkluci' za da prodolzis)").arg(line));
        _log_code(line);
        if (_job_active) _abort(QStringLiteral("Masinata vleze vo alarm (%1).").arg(line));
        return;
    }
    if (line.startsWith(QLatin1String("Grbl"))) {
        // A restart: the line in flight is lost, and the hold and the overrides are gone.
        _waiting_ok = false;
        _manual_in_flight = false;
        _held = false;
        std::lock_guard<std::mutex> lk(_stmx);
        _feed_ov = 100;
        _wco_known = false;  // offsets may have changed (G92 does not survive a reset)
        _pos_known = false;
        if (_settings != SettingsRead::known) _settings = SettingsRead::none;  // "$$" again
    }
    emit log(line);
}

void Grbl::_log_code(const QString& line) {
    const QString text = grbl_code_text(line);
    if (!text.isEmpty()) emit log(QStringLiteral("  Znacenje: %1").arg(text));
}

bool Grbl::_take_setting(const QString& line) {
    int n = 0;
    double v = 0.0;
    if (!parse_setting_line(line.toStdString(), n, v)) return false;
    std::lock_guard<std::mutex> lk(_stmx);
    _machine.set(n, v);
    if (_settings == SettingsRead::asked) _settings = SettingsRead::reading;
    return _settings == SettingsRead::reading;  // the connect's own reading stays off the console
}

void Grbl::_check_job_end() {
    if (!_job_active || _waiting_ok) return;
    bool finished = false;
    {
        std::lock_guard<std::mutex> lk(_jmx);
        if (!_job_active || _waiting_ok || _job_idx < _job->size()) return;
        if (!_job_all_sent) {
            _job_all_sent = true;
            _status_after_last = false;
        } else if (_status_after_last && (state() == QLatin1String("Idle") || state() == QLatin1String("Check"))) {
            // In check mode ($C) GRBL answers every line without moving and never says "Idle".
            finished = _job_active.exchange(false);
        }
    }
    if (finished) emit job_finished(true, QStringLiteral("Secenjeto e zavrseno."));
}

}  // namespace kv
