// The job's life: refusals and questions as texts, the hand-over to the link, the link's
// progress, status and end reports turned into the job's progress, remaining time, travelled
// positions and the stopped cut that may be continued.
#include "job_controller.h"

#include "job_lines.h"

#include "grbl.h"
#include "job_eta.h"

#include <atomic>
#include <cstdint>

namespace kv {

// Both counts in one word, so that a look never pairs one job's total with another's count.
struct JobController::SentLines {
    std::atomic<std::uint64_t> packed{0};
    void store(int sent, int total) {
        packed.store((static_cast<std::uint64_t>(static_cast<std::uint32_t>(total)) << 32) |
                         static_cast<std::uint32_t>(sent),
                     std::memory_order_release);
    }
    std::pair<int, int> load() const {
        const std::uint64_t v = packed.load(std::memory_order_acquire);
        return {static_cast<int>(v & 0xffffffffu), static_cast<int>(v >> 32)};
    }
};

namespace {
QString mm(double v) { return QString::number(v, 'f', 2); }
}  // namespace

JobController::JobController(Grbl& link, QObject* parent)
    : QObject(parent), _link(link), _sent_lines(std::make_shared<SentLines>()) {
    // The link emits from its worker thread; Qt queues those signals to this thread, all but the
    // sent lines, which the worker writes down itself (taken in on the tick).
    connect(
        &_link, &Grbl::progress, this, [lines = _sent_lines](int sent, int total) { lines->store(sent, total); },
        Qt::DirectConnection);
    connect(&_link, &Grbl::status, this, &JobController::_on_status);
    connect(&_link, &Grbl::status_unknown, this, &JobController::_on_unknown);
    connect(&_link, &Grbl::job_finished, this, &JobController::_on_finished);
    connect(&_link, &Grbl::connection_changed, this, [this](bool) {
        _last.reset();
        _asked.reset();
        emit changed();
    });
    _tick_timer.setSingleShot(true);
    _tick_timer.setTimerType(Qt::PreciseTimer);  // never before the interval is over
    connect(&_tick_timer, &QTimer::timeout, this, &JobController::_tick);
}

JobController::~JobController() = default;

namespace {
bool held(const QString& state) { return state == QLatin1String("Hold") || state == QLatin1String("Door"); }
}  // namespace

bool JobController::paused() const {
    if (!running()) return false;
    if (_asked && JobEta::now() - _asked_at < PAUSE_WAIT) return *_asked;
    return held(_link.state());
}

void JobController::_follow_hold(const QString& state) {
    if (_asked && held(state) == *_asked) _asked.reset();  // the machine has followed
    const bool now = paused();
    if (now == _shown_paused) return;
    _shown_paused = now;
    emit changed();
}

QString JobController::progress_format() const {
    return _eta ? "%p% - " + _eta->remaining_text(JobEta::now()) : QString("%p%");
}

JobController::Refusal JobController::check_start(bool stale, bool empty_path) const {
    if (!_link.connected()) return Refusal::not_connected;
    // After a failed planning the path is an older drawing's: never cut that.
    if (stale) return Refusal::stale_path;
    if (empty_path) return Refusal::nothing_to_cut;
    if (_link.state() != QLatin1String("Idle")) return Refusal::not_idle;
    return Refusal::none;
}

QString JobController::refusal_text(Refusal r) const {
    switch (r) {
    case Refusal::none:
        return {};
    case Refusal::not_connected:
        return "Masinata ne e povrzana.";
    case Refusal::stale_path:
        return "Patot ne moze da se presmeta za momentalniot crtez.\nPopravi go crtezot pa probaj povtorno.";
    case Refusal::nothing_to_cut:
        return "Nema sto da se sece. Otvori crtez.";
    case Refusal::not_idle:
        return QString("Masinata ne e podgotvena (sostojba: %1).\nAko e vo ALARM, pritisni 'Odkluci'.")
            .arg(_link.state());
    case Refusal::drawing_changed:
        return "Crtezot e promenet po prekinatoto secenje.\nProdolzuvanjeto ne e vozmozno.";
    case Refusal::wire_far:
        return "Zicata e podaleku od 2 mm od patot.\nProdolzuvanjeto ne e vozmozno.";
    case Refusal::moved:
        return "Masinata se pomrdna.\nPritisni 'Prodolzi od tuka' povtorno.";
    }
    return {};
}

QString JobController::start_question(double sx, double sy, int cut, int total) {
    const QString only = cut < 0 ? QString() : QString("• Se secat samo izbranite: %1 od %2 objekti\n").arg(cut).arg(total);
    return QString("Pred da pocnes proveri:\n\n"
                   "• Zicata e na start pozicijata (X%1 Y%2), nadvor od stiroporot\n"
                   "• Stiroporot e pricvrsten i e vo rabotnata povrsina\n"
                   "• Zicata e zagreana\n%3\n"
                   "Da pocne secenjeto?")
        .arg(QString::number(sx, 'g', 6), QString::number(sy, 'g', 6), only);
}

void JobController::start(const GcodeProgram& program, const JobSetup& s) {
    ResumeRun run;
    run.plan = s.plan;
    run.path = s.plan;
    run.corners = s.corners;
    run.lines = point_lines(run.path, s.start_code, s.dwell, run.corners);
    run.feed = s.feed;
    run.end_code = s.end_code;
    _run = std::move(run);
    _at.reset();
    _pos.reset();
    _send(program);
}

namespace {
// The program once, in the compact form that the link streams from and the time plan reads.
std::shared_ptr<const JobLines> job_lines(const GcodeProgram& program) {
    auto lines = std::make_shared<JobLines>();
    lines->reserve(program.text().size(), program.size());
    for (std::string_view l : program) lines->append(l);
    return lines;
}
}  // namespace

QString JobController::feed_notice(const GcodeProgram& program) const {
    // GRBL's defaults stand in until the machine has answered "$$": no limit to name from them.
    if (!_link.settings_known()) return {};
    return feed_limit_notice(job_lines(program), _link.machine_settings());
}

void JobController::_send(const GcodeProgram& program) {
    const std::shared_ptr<const JobLines> lines = job_lines(program);
    _sent_lines->store(0, lines->size());  // before the worker may send the first line
    _taken = 0;
    _link.start_job(lines);
    _asked.reset();
    _shown_paused = false;
    // Planned from where the wire stands when that is known (a continued job starts mid-way),
    // with the rates and accelerations the machine gave.
    EtaSetup eta{_link.is_sim() ? _link.sim_speed() : 1.0, _link.machine_settings(), std::nullopt};
    if (_last) eta.start = std::make_pair(_last->x, _last->y);
    _eta = std::make_unique<JobEta>(lines, eta);
    _eta->start(JobEta::now());
    _pending.reset();
    _format_pending = false;
    _tick_timer.start(SHOW_INTERVAL_MS);
    emit started(lines->size());
    _format_shown.start();
    emit format_changed(progress_format());
    emit changed();
}

void JobController::toggle_pause() {
    if (!running()) return;
    // What the button showed is what the user answers: resume a hold, hold a run.
    const bool resume = paused();
    if (resume)
        _link.resume();
    else
        _link.pause();
    _asked = !resume;
    _asked_at = JobEta::now();
    _shown_paused = !resume;
    emit changed();
}

void JobController::stop() {
    const bool was_active = _link.job_active();
    _link.stop_job();
    if (!was_active) emit log("STOP");
}

void JobController::_take_progress() {
    const auto [sent, total] = _sent_lines->load();
    if (sent == _taken) return;
    _taken = sent;
    if (_eta) _eta->on_progress(sent, JobEta::now());
    // The link reports a line as it sends it; the one before it has been answered.
    if (_run && sent > 0) _run->answered = static_cast<std::size_t>(sent - 1);
    _pending = std::make_pair(sent, total);
    _format_pending = _eta != nullptr;
}

void JobController::_tick() {
    if (!_eta) return;
    _take_progress();
    _show();
    _tick_timer.start(SHOW_INTERVAL_MS);
}

void JobController::_show() {
    if (_pending) {
        const auto [sent, total] = *_pending;
        _pending.reset();
        emit progress(sent, total);
    }
    if (!_format_pending) return;
    if (!_eta) {
        _format_pending = false;
        return;
    }
    if (_format_shown.isValid() && _format_shown.elapsed() < REMAINING_INTERVAL_MS) return;  // a later tick
    _format_pending = false;
    _format_shown.start();
    emit format_changed(progress_format());
}

void JobController::_on_status(const QString& state, double x, double y) {
    // A report still queued when the port was closed describes a machine no longer here.
    if (!_link.connected()) return;
    _last = Point{x, y};
    _follow_hold(state);
    if (_eta) {
        _eta->on_status(state, x, y, JobEta::now(), _link.feed_percent());
        _format_pending = true;  // shown on the next tick
        emit moved(x, y);
        return;
    }
    if (!_run || !_run->stopped) return;
    // A hold still braking ("Hold:1") moves on: the cut continues from where the wire stands.
    if (!_link.at_rest()) return;
    if (_pos && _pos->x == x && _pos->y == y) return;  // the wire stands still
    _pos = Point{x, y};
    _at = find_resume(_run->path, *_pos, _run->lines, _run->answered);
    emit changed();
}

void JobController::_on_unknown(const QString& state) {
    // No work position: nothing moves, nothing is planned or offered from it.
    if (!_link.connected()) return;
    _last.reset();
    _follow_hold(state);
}

void JobController::_on_finished(bool ok, const QString& message) {
    // The last line sent, before the end: the worker wrote it down before it told the end.
    _take_progress();
    _show();
    _tick_timer.stop();
    _eta.reset();
    emit format_changed(progress_format());
    if (_run) {
        if (ok) {
            _run.reset();  // the cut is whole: nothing to continue
        } else {
            _run->stopped = true;
        }
        _at.reset();
        _pos.reset();  // the next report looks for the wire
    }
    emit changed();
    emit finished(ok, message);
}

bool JobController::can_resume() const { return _link.connected() && !running() && _run && _run->stopped && _at; }

QString JobController::resume_tip() const {
    if (can_resume())
        return QString("Prodolzi go prekinatoto secenje od X%1 Y%2.").arg(mm(_at->at.x), mm(_at->at.y));
    return "Po prekinato secenje (STOP, greska, izgubena vrska): prodolzi od tockata na patot kade sto stoi "
           "zicata,\nbez start kod i pauza. Se nudi koga masinata e najmnogu 2 mm od patot.";
}

void JobController::plan_changed(const CutPath& plan) {
    if (_run && plan != _run->plan) _forget();
}

void JobController::_forget() {
    _run.reset();
    _at.reset();
    _pos.reset();
    emit changed();
}

JobController::Refusal JobController::check_resume(bool stale) const {
    if (!_link.connected()) return Refusal::not_connected;
    if (stale) return Refusal::stale_path;
    if (!_run) return Refusal::drawing_changed;
    if (_link.state() != QLatin1String("Idle")) return Refusal::not_idle;
    if (!_at) return Refusal::wire_far;
    return Refusal::none;
}

QString JobController::resume_question(const ResumePoint& at) {
    return QString("Prodolzuvanje na prekinatoto secenje od X%1 Y%2.\n\n"
                   "Pred da prodolzis proveri:\n\n"
                   "• Zicata e vo rezot, na istoto mesto kade sto zastana\n"
                   "• Stiroporot ne e pomrdnat\n"
                   "• Zicata e zagreana\n\n"
                   "Da prodolzi secenjeto?")
        .arg(mm(at.at.x), mm(at.at.y));
}

bool JobController::still_at(const ResumePoint& at) const {
    return _run && _at && _at->seg == at.seg && _at->index == at.index && dist(_at->at, at.at) <= 1e-9;
}

void JobController::resume(const ResumePoint& at) {
    if (!_run) return;
    const ResumeRun was = *_run;
    const GcodeProgram program = resume_gcode(was.path, at, was.feed, was.end_code, was.corners);
    // The rest becomes the job that may be continued in its turn.
    ResumeRun run;
    run.plan = was.plan;
    run.path = path_from(was.path, at);
    run.corners = corners_from(was.path, at, was.corners);  // loops the rest enters part-way
    run.lines = point_lines(run.path, {}, 0.0, run.corners);
    run.feed = was.feed;
    run.end_code = was.end_code;
    _run = std::move(run);
    _at.reset();
    _pos.reset();
    emit log(QString("Prodolzuva od X%1 Y%2.").arg(mm(at.at.x), mm(at.at.y)));
    _send(program);
}

}  // namespace kv
