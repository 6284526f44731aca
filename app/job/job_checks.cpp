// The texts of the job checks: reasons in the order the commands themselves refuse, and the
// codes shown as the user would type them.
#include "job_checks.h"

#include "gcode_check.h"
#include "job_controller.h"

#include <QStringList>

namespace kv {

namespace {

// Builds the texts that explain why a job command is not available, and those that show or
// question the start and end codes. The tips ask JobController for its own checks and wording and
// add a text only where more detail is wanted. An empty result from the export, code and
// difference texts means there is nothing to object to.
const char* const RUNNING = "Secenjeto e vo tek.";

// A code as the confirmation shows it: at most a dozen lines, an empty one named as such.
QString shown_code(const std::string& code) {
    // Blank lines at the end are removed before counting. A code of 15 lines then shows its first
    // 12 and a line saying that 3 more follow.
    constexpr int MAX_LINES = 12;
    QStringList lines = QString::fromStdString(code).split('\n');
    while (!lines.isEmpty() && lines.back().trimmed().isEmpty()) lines.removeLast();
    if (lines.isEmpty()) return "    (prazen)";
    const int total = static_cast<int>(lines.size());
    if (total > MAX_LINES) {
        lines = lines.mid(0, MAX_LINES);
        lines << QString("... (uste %1 linii)").arg(total - MAX_LINES);
    }
    for (QString& l : lines) l = "    " + l.trimmed();
    return lines.join('\n');
}

}  // namespace

QString start_tip(const JobController& jobs, bool stale, bool empty_path) {
    if (jobs.running()) return RUNNING;
    return jobs.refusal_text(jobs.check_start(stale, empty_path));
}

// The reasons exclude one another from the top down: a running job, no connection, no stopped cut.
// What remains is a stopped cut without a point to continue from, either because the wire is too
// far away or because no position has been reported yet.
QString resume_tip(const JobController& jobs) {
    if (jobs.can_resume()) return jobs.resume_tip();
    QString why;
    const auto& run = jobs.resume_run();
    if (jobs.running())
        why = RUNNING;
    else if (jobs.check_resume(false) == JobController::Refusal::not_connected)
        why = jobs.refusal_text(JobController::Refusal::not_connected);
    else if (!run || !run->stopped)
        why = "Nema prekinato secenje za prodolzuvanje.";
    else
        why = "Zicata e podaleku od 2 mm od patot na prekinatoto secenje (ili masinata uste ne ja javila "
              "pozicijata).";
    return why + "\n\n" + jobs.resume_tip();
}

QString export_tip(bool stale, bool empty_path) {
    // Stale comes first: after a failed plan the window keeps the previous path, so whether it is
    // empty says nothing about the present drawing.
    if (stale) return "Patot ne moze da se isplanira za segasniot crtez: nema sto da se izveze.";
    if (empty_path) return "Nema sto da se izveze.";
    return {};
}

QString machine_changing_code(const QString& start_code, const QString& end_code) {
    // The start code is searched first and only the first fault is reported. export_gcode refuses
    // to write the file on any text returned here.
    const std::pair<const QString*, const char*> codes[] = {{&start_code, "Start kodot"}, {&end_code, "Krajniot kod"}};
    for (const auto& [code, which] : codes)
        if (const auto fault = find_machine_changing_command(code->toStdString()))
            return QString(which) + ": " + QString::fromStdString(fault->message());
    return {};
}

QString code_differences_text(const std::vector<CodeDifference>& differences) {
    if (differences.empty()) return {};
    QString out = "VNIMANIE: otvoreniot proekt prakja svoj G-kod, razlicen od tvojot:\n";
    for (const CodeDifference& d : differences) {
        out += "\n" + QString::fromStdString(d.what) + " od proektot:\n" + shown_code(d.project) + "\n";
        out += "Tvojot " + QString::fromStdString(d.what).toLower() + ":\n" + shown_code(d.own) + "\n";
    }
    return out;
}

}  // namespace kv
