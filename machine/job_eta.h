// The remaining time of a streamed job: each line's duration planned as the machine will run it
// (GRBL's motion model with the machine's own rates and accelerations), the machine's place in
// the job found from the lines sent and its reported position, and the pace the machine really
// keeps (feed override, the virtual machine's speed).
#pragma once

#include "motion_model.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

namespace kv {

// What the plan needs to know about the machine besides the program.
struct EtaSetup {
    double speed = 1.0;         // the virtual machine's speed factor; 1 for a real machine
    MachineSettings machine;    // as the link read them at connect (Grbl::machine_settings)
    // The work position of the wire when the job starts (mm); without it the first status
    // report during the job gives it, so a continued job is planned from where the wire stands.
    std::optional<std::pair<double, double>> start;
};

// A programmed feed that the machine's rate limit cuts down.
struct FeedLimit {
    double feed = 0.0;  // mm/min, the highest such programmed feed
    double max = 0.0;   // mm/min, the axis limit ($110 or $111) that cuts it
};

class JobEta {
public:
    // lines: the job as handed to Grbl::start_job (blank lines are dropped the same way).
    // speed: the expected pace before the machine has shown its own (the virtual machine's
    // speed factor; 1 for a real machine). The machine has GRBL's default settings.
    explicit JobEta(const QStringList& lines, double speed = 1.0);
    JobEta(const QStringList& lines, const EtaSetup& setup);

    double planned_total() const { return _total; }  // s as the machine will run it
    int line_count() const { return static_cast<int>(_lines.size()); }
    // The job's feed above the machine's limit, if it has one.
    std::optional<FeedLimit> feed_limit() const { return _limit; }

    void start(double t);  // t: monotonic s, the job handed to the link
    // From the link's progress signal: lines sent so far.
    void on_progress(int sent, double t);
    // From the link's status signal; feed_percent from Grbl::feed_percent.
    void on_status(const QString& state, double x, double y, double t, int feed_percent = 100);

    double elapsed(double t) const;    // s since start, holds included
    double remaining(double t) const;  // s still to go; negative before start
    double done_fraction() const;      // of the planned time, 0..1
    // "~4:07 ostanuva" for the window's job box and the command line; "? ostanuva" before start.
    QString remaining_text(double t) const;

    static double now();  // the monotonic clock the t arguments are meant to come from, s

private:
    struct Line {
        double x0, y0, x1, y1;  // work position before and after, mm
        double dur;             // s as planned
        double end;             // s: planned time up to the end of this line
        Profile motion;         // of a move: its speeds along the way
        bool moves;
    };
    struct Sample {
        double run;   // s of running time (holds left out)
        double done;  // s of planned time behind the machine
    };
    double _run_time(double t) const;
    double _rate(int feed_percent) const;
    void _plan(double x, double y);  // every line's duration, from the wire at (x, y)
    double _done_at(const Line& l, double f) const;  // planned s at fraction f of line l

    QStringList _text;
    MachineSettings _machine;
    bool _start_known = false;
    std::optional<FeedLimit> _limit;
    std::vector<Line> _lines;
    double _total = 0.0;
    double _speed = 1.0;
    double _t0 = -1.0;          // start, monotonic s
    int _sent = 0;
    int _at = 0;                // the line being executed, never goes back
    double _done = 0.0;         // planned s behind the machine
    bool _held = false;
    double _held_since = 0.0;
    double _held_total = 0.0;   // s spent in holds before _held_since
    double _last_run = 0.0;     // running time at the last status
    double _last_rate = 0.0;    // per s of running time, at the last status
    bool _finished = false;
    std::deque<Sample> _samples;
};

// "m:ss", or "h:mm:ss" from one hour on; seconds rounded up so that 0:00 means done.
QString format_duration(double seconds);

// For the start confirmation and kolvena-cli stream: "Brzinata {f} e nad granicata na masinata
// {max} mm/min." when the job's feed is above the machine's rate limit, else empty.
QString feed_limit_notice(const QStringList& lines, const MachineSettings& machine);

}  // namespace kv
