// The remaining time of a streamed job: each line's duration planned from its moves and feeds,
// the machine's place in the job found from the lines sent and its reported position, and the
// pace the machine really keeps (feed override, acceleration, the virtual machine's speed).
#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

namespace kv {

class JobEta {
public:
    // lines: the job as handed to Grbl::start_job (blank lines are dropped the same way).
    // speed: the expected pace before the machine has shown its own (the virtual machine's
    // speed factor; 1 for a real machine). rapid: the G0 rate, mm/min.
    explicit JobEta(const QStringList& lines, double speed = 1.0, double rapid = 3000.0);

    double planned_total() const { return _total; }  // s at the programmed feeds
    int line_count() const { return static_cast<int>(_lines.size()); }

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
        double dur;             // s at the programmed feed
        double end;             // s: planned time up to the end of this line
    };
    struct Sample {
        double run;   // s of running time (holds left out)
        double done;  // s of planned time behind the machine
    };
    double _run_time(double t) const;
    double _rate(int feed_percent) const;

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

}  // namespace kv
