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
Words scan(const QString& text) {
    std::string s = text.toLatin1().toUpper().toStdString();
    Words w;
    bool in_comment = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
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
    : _machine(setup.machine), _start_known(setup.start.has_value()), _speed(setup.speed > 0 ? setup.speed : 1.0) {
    _text.reserve(lines.size());  // a long job: no doubling past its size
    for (const QString& text : lines)
        if (!text.trimmed().isEmpty()) _text.push_back(text);
    _plan(setup.start ? setup.start->first : 0.0, setup.start ? setup.start->second : 0.0);
}

// Each line's duration as the machine runs it: the moves joined at their corners' junction
// speeds, each move's exit planned over the blocks the machine's planner holds with it (the
// link keeps the planner full), the machine standing for a dwell and at the end.
void JobEta::_plan(double x, double y) {
    _lines.clear();
    _total = 0.0;
    _limit.reset();
    struct Move {
        std::size_t line;
        bool from_rest;
    };
    std::vector<Move> moves;
    std::vector<PlanBlock> blocks;
    bool absolute = true, rapid_mode = true, joins = false;
    double feed = 0.0, ux = 0.0, uy = 0.0, prev_nominal = 0.0;
    for (const QString& text : _text) {
        Words w = scan(text);
        bool dwell = false, coord = false;
        for (double g : w.g) {
            if (g == 0.0) rapid_mode = true;
            else if (g == 1.0) rapid_mode = false;
            else if (g == 90.0) absolute = true;
            else if (g == 91.0) absolute = false;
            else if (g == 4.0) dwell = true;
            else if (g == 10.0) coord = true;
        }
        if (!std::isnan(w.f)) feed = w.f;
        Line l{x, y, x, y, 0.0, 0.0, {}, false};
        if (coord) {
            // G10 L20 names the current point in new work coordinates, as the reports will.
            if (w.l == 20.0) {
                if (!std::isnan(w.x)) x = w.x;
                if (!std::isnan(w.y)) y = w.y;
                l = {x, y, x, y, 0.0, 0.0, {}, false};
            }
        } else if (dwell) {
            l.dur = std::isnan(w.p) ? 0.0 : std::max(w.p, 0.0);
            joins = false;  // the machine stops before a dwell
        } else if (!std::isnan(w.x) || !std::isnan(w.y)) {
            double tx = std::isnan(w.x) ? x : absolute ? w.x : x + w.x;
            double ty = std::isnan(w.y) ? y : absolute ? w.y : y + w.y;
            const double len = std::hypot(tx - x, ty - y);
            l.x1 = tx;
            l.y1 = ty;
            if (len > 1e-9 && (rapid_mode || feed > 0.0)) {
                const double dx = (tx - x) / len, dy = (ty - y) / len;
                const MoveLimits lim = move_limits(_machine, dx, dy);
                const double nominal = rapid_mode ? lim.rate : std::min(std::max(feed, 1.0) / 60.0, lim.rate);
                if (!rapid_mode && feed / 60.0 > lim.rate * (1.0 + 1e-9)) {
                    const double max = lim.axis == 0 ? _machine.max_rate_x : _machine.max_rate_y;
                    if (!_limit) _limit = FeedLimit{feed, max};
                    _limit->feed = std::max(_limit->feed, feed);
                    _limit->max = std::min(_limit->max, max);
                }
                const double entry2 =
                    joins ? std::min({junction_speed2(_machine, ux, uy, dx, dy), prev_nominal * prev_nominal,
                                      nominal * nominal})
                          : 0.0;
                moves.push_back({_lines.size(), !joins});
                blocks.push_back({len, nominal, lim.accel, entry2});
                l.moves = true;
                joins = true;
                ux = dx;
                uy = dy;
                prev_nominal = nominal;
            }
            x = tx;
            y = ty;
        }
        _lines.push_back(l);
    }
    double v = 0.0;  // mm/s at the start of move i
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        std::size_t n = 1;
        while (i + n < blocks.size() && n <= static_cast<std::size_t>(PLANNER) && !moves[i + n].from_rest) ++n;
        if (moves[i].from_rest) v = 0.0;
        const PlanBlock& b = blocks[i];
        Line& l = _lines[moves[i].line];
        l.motion = make_profile(b.len, v, b.nominal, b.accel, exit_speed2(&blocks[i], n));
        l.dur = l.motion.time();
        v = l.motion.v1;
    }
    for (Line& l : _lines) {
        _total += l.dur;
        l.end = _total;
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
    _finished = _lines.empty();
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
        if (!_lines.empty() && std::hypot(_lines.front().x0 - x, _lines.front().y0 - y) > 1e-6) _plan(x, y);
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
        struct Fit {
            int k;
            double d, done;
        };
        std::vector<Fit> fits;
        double best_d = std::numeric_limits<double>::infinity();
        for (int k = lo; k <= hi; ++k) {
            const Line& l = _lines[static_cast<std::size_t>(k)];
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
    const std::optional<FeedLimit> limit = JobEta(lines, EtaSetup{1.0, machine, std::make_pair(0.0, 0.0)}).feed_limit();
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
