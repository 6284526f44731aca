// The remaining time of a job. GRBL answers a line when it enters the planner, so the lines sent
// run ahead of the wire by up to a planner's depth; the machine's reported position tells which
// of those lines it is cutting, and how far along.
#include "job_eta.h"

#include "sim_grbl.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace kv {
namespace {

// Lines that may be sent but not yet cut: the planner's blocks, the one in motion, the one in
// flight.
constexpr int LAG = PLANNER + 2;
constexpr double RATE_WINDOW = 10.0;  // s of running time the pace is measured over
constexpr double RATE_MIN_SPAN = 1.0; // s of running time before the measured pace counts
constexpr double NEAR_MM = 0.05;      // positions this close to two lines fit both

struct Words {
    std::vector<double> g;
    double x = NAN, y = NAN, f = NAN, p = NAN, l = NAN;
};

// The words of a G-code line that the plan needs; comments and unknown letters are skipped.
Words scan(std::string_view s) {
    Words w;
    bool in_comment = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (in_comment) {
            in_comment = c != ')';
            continue;
        }
        if (c == '(') {
            in_comment = true;
            continue;
        }
        if (c == ';') break;
        if (c < 'A' || c > 'Z') continue;
        std::size_t j = i + 1;
        while (j < s.size() && (s[j] == ' ' || s[j] == '\t')) ++j;
        std::size_t b = j;
        if (j < s.size() && s[j] == '+') b = ++j;
        else if (j < s.size() && s[j] == '-') ++j;
        while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == '.')) ++j;
        double v = 0.0;
        auto r = std::from_chars(s.data() + b, s.data() + j, v);
        if (r.ec != std::errc() || !std::isfinite(v)) continue;
        i = j - 1;
        switch (c) {
            case 'G': w.g.push_back(v); break;
            case 'X': w.x = v; break;
            case 'Y': w.y = v; break;
            case 'F': w.f = v; break;
            case 'P': w.p = v; break;
            case 'L': w.l = v; break;
            default: break;
        }
    }
    return w;
}

}  // namespace

JobEta::JobEta(const QStringList& lines, double speed) : JobEta(lines, EtaSetup{speed, {}, {}}) {}

JobEta::JobEta(const QStringList& lines, const EtaSetup& setup)
    : JobEta(std::make_shared<const JobLines>(lines), setup) {}

JobEta::JobEta(std::shared_ptr<const JobLines> lines, const EtaSetup& setup)
    : _text(lines ? std::move(lines) : std::make_shared<const JobLines>()),
      _machine(setup.machine),
      _start_known(setup.start.has_value()),
      _speed(setup.speed > 0 ? setup.speed : 1.0) {
    _plan(setup.start ? setup.start->first : 0.0, setup.start ? setup.start->second : 0.0);
}

JobEta::Pass::Pass(std::shared_ptr<const JobLines> text, const MachineSettings& machine, double x, double y)
    : _text(std::move(text)), _machine(machine), _x(x), _y(y) {}

// Each line's duration as the machine runs it: the moves joined at their corners' junction
// speeds, each move's exit planned over the blocks the machine's planner holds with it (the
// link keeps the planner full), the machine standing for a dwell and at the end.
bool JobEta::Pass::_scan() {
    if (_next >= _text->size()) return false;
    const Words w = scan(_text->at(_next++));
    bool dwell = false, coord = false;
    for (double g : w.g) {
        if (g == 0.0) _rapid = true;
        else if (g == 1.0) _rapid = false;
        else if (g == 90.0) _absolute = true;
        else if (g == 91.0) _absolute = false;
        else if (g == 4.0) dwell = true;
        else if (g == 10.0) coord = true;
    }
    if (!std::isnan(w.f)) _feed = w.f;
    Line l{_x, _y, _x, _y, 0.0, 0.0, {}, false};
    if (coord) {
        // G10 L20 names the current point in new work coordinates, as the reports will.
        if (w.l == 20.0) {
            if (!std::isnan(w.x)) _x = w.x;
            if (!std::isnan(w.y)) _y = w.y;
            l = {_x, _y, _x, _y, 0.0, 0.0, {}, false};
        }
    } else if (dwell) {
        l.dur = std::isnan(w.p) ? 0.0 : std::max(w.p, 0.0);
        _joins = false;  // the machine stops before a dwell
    } else if (!std::isnan(w.x) || !std::isnan(w.y)) {
        const double tx = std::isnan(w.x) ? _x : _absolute ? w.x : _x + w.x;
        const double ty = std::isnan(w.y) ? _y : _absolute ? w.y : _y + w.y;
        const double len = std::hypot(tx - _x, ty - _y);
        l.x1 = tx;
        l.y1 = ty;
        if (len > 1e-9 && (_rapid || _feed > 0.0)) {
            const double dx = (tx - _x) / len, dy = (ty - _y) / len;
            const MoveLimits lim = move_limits(_machine, dx, dy);
            const double nominal = _rapid ? lim.rate : std::min(std::max(_feed, 1.0) / 60.0, lim.rate);
            if (!_rapid && _feed / 60.0 > lim.rate * (1.0 + 1e-9)) {
                const double max = lim.axis == 0 ? _machine.max_rate_x : _machine.max_rate_y;
                if (!_limit) _limit = FeedLimit{_feed, max};
                _limit->feed = std::max(_limit->feed, _feed);
                _limit->max = std::min(_limit->max, max);
            }
            const double entry2 =
                _joins ? std::min({junction_speed2(_machine, _ux, _uy, dx, dy), _prev_nominal * _prev_nominal,
                                   nominal * nominal})
                       : 0.0;
            _moves.push_back({{len, nominal, lim.accel, entry2}, !_joins});
            l.moves = true;
            _joins = true;
            _ux = dx;
            _uy = dy;
            _prev_nominal = nominal;
        }
        _x = tx;
        _y = ty;
    }
    _queue.push_back(l);
    return true;
}

bool JobEta::Pass::_look_ahead_known() const {
    if (_moves.size() > static_cast<std::size_t>(PLANNER)) return true;
    for (std::size_t i = 1; i < _moves.size(); ++i)
        if (_moves[i].from_rest) return true;
    return false;
}

bool JobEta::Pass::next(Line& out) {
    if (_queue.empty() && !_scan()) return false;
    if (_queue.front().moves)
        while (!_look_ahead_known() && _scan()) {
        }
    out = _queue.front();
    _queue.pop_front();
    if (out.moves) {
        // The blocks the planner holds with this move: up to PLANNER more, none after a stop.
        std::size_t n = 1;
        while (n < _moves.size() && n <= static_cast<std::size_t>(PLANNER) && !_moves[n].from_rest) ++n;
        PlanBlock held[PLANNER + 1];
        for (std::size_t i = 0; i < n; ++i) held[i] = _moves[i].block;
        if (_moves.front().from_rest) _v = 0.0;
        const PlanBlock& b = held[0];
        out.motion = make_profile(b.len, _v, b.nominal, b.accel, exit_speed2(held, n));
        out.dur = out.motion.time();
        _v = out.motion.v1;
        _moves.pop_front();
    }
    _total += out.dur;
    out.end = _total;
    return true;
}

void JobEta::_plan(double x, double y) {
    _plan_x = x;
    _plan_y = y;
    Pass pass(_text, _machine, x, y);
    Line l{};
    _count = 0;
    _total = 0.0;
    while (pass.next(l)) {
        if (_count == 0) {
            _x_start = l.x0;
            _y_start = l.y0;
        }
        ++_count;
        _total = l.end;
    }
    _limit = pass.limit();
    _cursor.reset();
    _window.clear();
    _window_at = 0;
}

const JobEta::Line& JobEta::_line(int k) {
    if (!_cursor || k < _window_at) {
        _cursor.emplace(_text, _machine, _plan_x, _plan_y);
        _window.clear();
        _window_at = 0;
    }
    Line l{};
    while (_window_at + static_cast<int>(_window.size()) <= k && _cursor->next(l)) {
        _window.push_back(l);
        // on_status asks for at most LAG lines up to k: a jump ahead keeps no more.
        while (_window.size() > 1 && _window_at < k - LAG) {
            _window.pop_front();
            ++_window_at;
        }
    }
    return _window[static_cast<std::size_t>(k - _window_at)];
}

void JobEta::_forget_before(int k) {
    while (!_window.empty() && _window_at < k) {
        _window.pop_front();
        ++_window_at;
    }
}

double JobEta::_done_at(const Line& l, double f) const {
    const double into = l.moves ? l.motion.time_at(f * l.motion.len) : f * l.dur;
    return l.end - l.dur + into;
}

void JobEta::start(double t) {
    _t0 = t;
    _sent = 0;
    _at = 0;
    _done = 0.0;
    _held = false;
    _held_total = 0.0;
    _last_run = 0.0;
    _last_rate = 0.0;
    _finished = _count == 0;
    _samples.clear();
}

void JobEta::on_progress(int sent, double) { _sent = std::clamp(sent, 0, line_count()); }

double JobEta::_run_time(double t) const {
    double held = _held_total + (_held ? t - _held_since : 0.0);
    return std::max(0.0, t - _t0 - held);
}

double JobEta::_rate(int feed_percent) const { return _speed * std::clamp(feed_percent, 1, 1000) / 100.0; }

void JobEta::on_status(const QString& state, double x, double y, double t, int feed_percent) {
    if (_t0 < 0.0) return;
    if (!_start_known) {
        _start_known = true;
        // The wire's place at the start: the first move is planned from there.
        if (_count > 0 && std::hypot(_x_start - x, _y_start - y) > 1e-6) _plan(x, y);
    }
    const bool hold = state == QLatin1String("Hold") || state == QLatin1String("Door");
    if (hold && !_held) {
        _held = true;
        _held_since = t;
    } else if (!hold && _held) {
        _held_total += t - _held_since;
        _held = false;
    }
    if (state == QLatin1String("Idle") && _sent == line_count()) {
        _finished = true;
        _done = _total;
    } else if (_sent > 0) {
        // The line being cut: the sent line nearest to the wire, among those that may still be
        // in the planner and not before the last one found. Where several pass as near (a
        // return over old cuts), the one that fits the pace so far.
        const double predicted = _done + (_last_rate > 0.0 ? _last_rate : _rate(feed_percent)) *
                                             std::max(0.0, _run_time(t) - _last_run);
        int lo = std::max(_at, _sent - LAG), hi = _sent - 1;
        _forget_before(lo);
        struct Fit {
            int k;
            double d, done;
        };
        std::vector<Fit> fits;
        double best_d = std::numeric_limits<double>::infinity();
        for (int k = lo; k <= hi; ++k) {
            const Line& l = _line(k);
            if (l.dur <= 0.0) continue;
            double dx = l.x1 - l.x0, dy = l.y1 - l.y0, len2 = dx * dx + dy * dy;
            double f = len2 > 0.0 ? std::clamp(((x - l.x0) * dx + (y - l.y0) * dy) / len2, 0.0, 1.0) : 1.0;
            double d = std::hypot(l.x0 + f * dx - x, l.y0 + f * dy - y);
            fits.push_back({k, d, _done_at(l, f)});
            best_d = std::min(best_d, d);
        }
        const Fit* pick = nullptr;
        for (const Fit& f : fits)
            if (f.d <= best_d + NEAR_MM && (!pick || std::fabs(f.done - predicted) < std::fabs(pick->done - predicted)))
                pick = &f;
        if (pick) {
            _at = pick->k;
            _done = std::max(_done, pick->done);
        }
    }
    if (hold) return;  // a held machine shows no pace
    double run = _run_time(t);
    _samples.push_back({run, _done});
    while (_samples.size() > 2 && _samples[1].run <= run - RATE_WINDOW) _samples.pop_front();
    const Sample& first = _samples.front();
    if (run - first.run >= RATE_MIN_SPAN && _done > first.done) _last_rate = (_done - first.done) / (run - first.run);
    else _last_rate = _rate(feed_percent);
    _last_run = run;
}

double JobEta::elapsed(double t) const { return _t0 < 0.0 ? 0.0 : std::max(0.0, t - _t0); }

double JobEta::remaining(double t) const {
    if (_t0 < 0.0) return -1.0;
    if (_finished) return 0.0;
    double rate = _last_rate > 0.0 ? _last_rate : _speed;
    double left = (_total - _done) / rate;
    // Count down between reports while the machine runs.
    return std::max(0.0, left - (_run_time(t) - _last_run));
}

double JobEta::done_fraction() const {
    if (_total <= 0.0) return _finished ? 1.0 : 0.0;
    return std::clamp(_done / _total, 0.0, 1.0);
}

QString JobEta::remaining_text(double t) const {
    double r = remaining(t);
    if (r < 0.0) return QStringLiteral("? ostanuva");
    return QStringLiteral("~%1 ostanuva").arg(format_duration(r));
}

double JobEta::now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

QString feed_limit_notice(const QStringList& lines, const MachineSettings& machine) {
    return feed_limit_notice(std::make_shared<const JobLines>(lines), machine);
}

QString feed_limit_notice(std::shared_ptr<const JobLines> lines, const MachineSettings& machine) {
    const std::optional<FeedLimit> limit =
        JobEta(std::move(lines), EtaSetup{1.0, machine, std::make_pair(0.0, 0.0)}).feed_limit();
    if (!limit) return {};
    return QStringLiteral("Brzinata %1 e nad granicata na masinata %2 mm/min.")
        .arg(QString::number(limit->feed), QString::number(limit->max));
}

QString format_duration(double seconds) {
    if (!(seconds > 0.0)) seconds = 0.0;
    if (seconds > 3.6e7) seconds = 3.6e7;  // 10,000 hours: a bad estimate, not a number to print
    auto s = static_cast<long long>(std::ceil(seconds - 1e-9));
    long long h = s / 3600, m = s / 60 % 60, sec = s % 60;
    if (h > 0) return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(sec, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(sec, 2, 10, QLatin1Char('0'));
}

}  // namespace kv
