// The remaining time of a streamed job: each line's duration planned as the machine will run it
// (GRBL's motion model with the machine's own rates and accelerations), the machine's place in
// the job found from the lines sent and its reported position, and the pace the machine really
// keeps (feed override, the virtual machine's speed).
#pragma once

#include "job_lines.h"
#include "motion_model.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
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
    // The lines are shared with the link, not copied (Grbl::start_job takes the same ones).
    JobEta(std::shared_ptr<const JobLines> lines, const EtaSetup& setup);

    double planned_total() const { return _total; }  // s as the machine will run it
    int line_count() const { return _count; }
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
    // The plan's one pass over the lines in order. A move's profile waits for the blocks that
    // the machine's planner holds after it, so only those lines are kept; a job of millions of
    // lines is planned without a record per line. The pass gives the same numbers, in the same
    // order of sums, each time it runs.
    class Pass {
    public:
        Pass(std::shared_ptr<const JobLines> text, const MachineSettings& machine, double x, double y);
        bool next(Line& out);  // the next line planned; false after the last
        const std::optional<FeedLimit>& limit() const { return _limit; }  // of the lines so far

    private:
        struct Move {
            PlanBlock block;
            bool from_rest;
        };
        bool _scan();  // one more line into the queue; false at the end of the text
        bool _look_ahead_known() const;  // the front move's later blocks are all queued

        std::shared_ptr<const JobLines> _text;
        MachineSettings _machine;
        int _next = 0;              // the next line of _text to scan
        std::deque<Line> _queue;    // scanned, not yet planned
        std::deque<Move> _moves;    // the moves among them, in order
        std::optional<FeedLimit> _limit;
        double _x, _y;              // mm: the work position after the last line scanned
        bool _absolute = true, _rapid = true, _joins = false;
        double _feed = 0.0, _ux = 0.0, _uy = 0.0, _prev_nominal = 0.0;
        double _v = 0.0;            // mm/s at the start of the next move to plan
        double _total = 0.0;        // s planned up to the front of the queue
    };
    struct Sample {
        double run;   // s of running time (holds left out)
        double done;  // s of planned time behind the machine
    };
    double _run_time(double t) const;
    double _rate(int feed_percent) const;
    void _plan(double x, double y);  // the total and the feed limit, from the wire at (x, y)
    // Line k of the plan (k < line_count()). Going back below the lines kept plans from the start.
    const Line& _line(int k);
    void _forget_before(int k);      // lines before k are not asked for any more
    double _done_at(const Line& l, double f) const;  // planned s at fraction f of line l

    std::shared_ptr<const JobLines> _text;
    MachineSettings _machine;
    bool _start_known = false;
    std::optional<FeedLimit> _limit;
    int _count = 0;                  // lines planned
    double _x_start = 0.0, _y_start = 0.0;  // mm: the first line's start, as planned
    double _plan_x = 0.0, _plan_y = 0.0;    // mm: where _plan put the wire
    std::optional<Pass> _cursor;     // the lines of the plan as the machine gets to them
    std::deque<Line> _window;        // planned lines from _window_at on, for on_status
    int _window_at = 0;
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
QString feed_limit_notice(std::shared_ptr<const JobLines> lines, const MachineSettings& machine);

}  // namespace kv
