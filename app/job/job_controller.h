// A job's life on the machine link, in one place: the checks before a start, the data the
// confirmation shows, handing the program over, pause, STOP, the progress and the remaining
// time, and the stopped job kept for continuing where the wire stands. Qt Core only: the
// window asks the questions and the job box shows what this reports.
#pragma once

#include "gcode.h"
#include "resume.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kv {

class Grbl;
class JobEta;

// What a new job is made of besides its program: the path as planned and how it was written.
struct JobSetup {
    CutPath plan;  // the planned path the program was written from
    std::string start_code, end_code;
    double dwell = 0.0;  // s at the start
    double feed = 0.0;   // mm/min
    CornerDwell corners;
};

class JobController : public QObject {
    Q_OBJECT
public:
    // Why a job does not start; each has its message (refusal_text).
    enum class Refusal { none, not_connected, stale_path, nothing_to_cut, not_idle, drawing_changed, wire_far, moved };

    // A job that may be continued where the wire stands.
    struct ResumeRun {
        CutPath plan;                    // the planned path its cut began from
        CutPath path;                    // what the job ran (the plan, or the rest of it)
        std::vector<std::size_t> lines;  // program line of each raw point of path
        double feed = 0.0;
        std::string end_code;
        CornerDwell corners;
        std::size_t answered = 0;  // last program line the machine answered
        bool stopped = false;      // ended before its end: STOP, an error, an alarm, a lost link
    };

    // The progress and the remaining time are shown at most once in this many ms: the link
    // reports every line it sends, a hundred and more a second, and each shown value repaints
    // the job box. The last value always comes before finished.
    static constexpr int SHOW_INTERVAL_MS = 100;
    // The remaining time is in whole seconds and is shown at most once in this many ms: the
    // machine's reports move the estimate back and forth by a second or so, and each new text
    // repaints the progress bar with the boxes behind it.
    static constexpr int REMAINING_INTERVAL_MS = 1000;
    // The lines the link has sent in the job that runs, as its worker thread last told.
    struct SentLines;

    explicit JobController(Grbl& link, QObject* parent = nullptr);
    ~JobController() override;

    // ---- the job's state ----
    // From the hand-over until the link's end-of-job report has been handled: reports queued
    // before that end still belong to the job.
    bool running() const { return _eta != nullptr; }
    // Held, as the machine reports it ("Hold" or "Door"), so that a hold from the machine's own
    // button or a resume that got lost shows truthfully. Right after toggle_pause, until a report
    // shows the machine has followed (at most PAUSE_WAIT s), the state asked for.
    bool paused() const;
    static constexpr double PAUSE_WAIT = 1.0;
    // The progress bar's format: the percentage, and the remaining time while a job runs.
    QString progress_format() const;

    // ---- starting ----
    // The first reason a new job cannot start now (stale: the last planning failed).
    Refusal check_start(bool stale, bool empty_path) const;
    // The message for a refusal, in the program's language.
    QString refusal_text(Refusal r) const;
    // The confirmation before a new job, naming the start point (mm).
    // cut objects of total are named when only some of the drawing is cut (cut < 0: all).
    static QString start_question(double sx, double sy, int cut = -1, int total = -1);
    // For the start confirmation: the program's feed above the machine's rate limit, or empty
    // (also while the machine has not given its settings).
    QString feed_notice(const GcodeProgram& program) const;
    // Hands program over as a new job and remembers it for continuing.
    void start(const GcodeProgram& program, const JobSetup& setup);
    void toggle_pause();
    // STOP through the link: holds the machine, resets it once it stands; an active job's end
    // is reported (finished) before this returns.
    void stop();

    // ---- continuing a stopped cut ----
    const std::optional<ResumeRun>& resume_run() const { return _run; }
    // Where the stopped cut would go on, from the machine's last report.
    const std::optional<ResumePoint>& resume_at() const { return _at; }
    bool can_resume() const;
    // The continue button's tool tip for the state now.
    QString resume_tip() const;
    // A new plan: a cut of another drawing can no longer be continued.
    void plan_changed(const CutPath& plan);
    // The first reason the stopped cut cannot go on now (after a fresh planning).
    Refusal check_resume(bool stale) const;
    static QString resume_question(const ResumePoint& at);
    // After the confirmation: the wire still stands where the question named.
    bool still_at(const ResumePoint& at) const;
    // Runs the rest of the stopped cut from at as a new job, itself continuable.
    void resume(const ResumePoint& at);

signals:
    void log(const QString& text);
    // A job went to the link with this many lines.
    void started(int lines);
    void progress(int sent, int total);  // at most every SHOW_INTERVAL_MS
    // The machine reported a position during a job (mm).
    void moved(double x, double y);
    void format_changed(const QString& format);  // during a job at most every REMAINING_INTERVAL_MS
    void finished(bool ok, const QString& message);
    // running, paused or the continuing offer changed.
    void changed();

private:
    void _send(const GcodeProgram& program);
    // Takes in the lines the worker has sent since the last look.
    void _take_progress();
    void _on_status(const QString& state, double x, double y);
    void _on_unknown(const QString& state);
    // After every report: a change of the held state is told (changed) even during a job.
    void _follow_hold(const QString& state);
    void _on_finished(bool ok, const QString& message);
    void _forget();
    // Every SHOW_INTERVAL_MS while a job runs: takes in the sent lines and shows what waits.
    void _tick();
    void _show();

    Grbl& _link;
    std::unique_ptr<JobEta> _eta;  // while a job runs
    std::optional<ResumeRun> _run;
    std::optional<ResumePoint> _at;   // where it would continue, from the last report
    std::optional<Point> _pos;        // the machine's last reported position (mm)
    std::optional<Point> _last;       // the last work position reported, unknown meanwhile (mm)
    std::optional<bool> _asked;       // toggle_pause's request until the machine follows
    double _asked_at = 0.0;           // monotonic s
    bool _shown_paused = false;       // paused() at the last report

    // The worker writes the sent lines here as it sends them, and the controller looks at them
    // on its tick: a queued signal for every line would wake the GUI thread a hundred and more
    // times a second. Shared, so that a worker still sending never outlives what it writes to.
    std::shared_ptr<SentLines> _sent_lines;
    int _taken = 0;  // the sent lines taken in so far in this job
    // The progress not shown yet (sent, total lines), and whether the remaining time changed.
    std::optional<std::pair<int, int>> _pending;
    bool _format_pending = false;
    QElapsedTimer _format_shown;  // since the remaining time was last shown
    QTimer _tick_timer;  // single shot, started again after each tick while a job runs
};

}  // namespace kv
