// The window's side of a job: the questions before starting or continuing one, and what the
// job controller reports shown in the job box (progress, remaining time, the end of a job)
// and on the canvas (the travelled path from the machine's status reports).
#include "main_window.h"

#include "cut_panel.h"

#include "app_constants.h"
#include "grbl.h"
#include "project_file.h"
#include "job_checks.h"
#include "job_controller.h"
#include "job_panel.h"
#include "trace_line.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGraphicsPathItem>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

namespace kv {

namespace {
QString app_name() { return QString::fromUtf8(APP_NAME.data(), static_cast<int>(APP_NAME.size())); }
}  // namespace

void MainWindow::_connect_jobs() {
    jobs = new JobController(*grbl, this);
    connect(jobs, &JobController::log, this, &MainWindow::log);
    connect(jobs, &JobController::started, this, [this](int lines) {
        pv_reset();  // the machine's own travelled path takes the canvas, not the playback
        _jobp->progress->setMaximum(lines);
        _jobp->progress->setValue(0);
        log(QString("Pocnuva secenje (%1 linii G-kod)...").arg(lines));
    });
    connect(jobs, &JobController::progress, this, [this](int sent, int total) { _jobp->show_progress(sent, total); });
    connect(jobs, &JobController::format_changed, this, [this](const QString& f) { _jobp->progress->setFormat(f); });
    connect(jobs, &JobController::moved, this, &MainWindow::_trace_append);
    connect(jobs, &JobController::changed, this, &MainWindow::update_ui);
    connect(jobs, &JobController::finished, this, &MainWindow::_on_job_finished);
}

// True when refused, with the refusal's box.
bool MainWindow::_refused(int refusal) {
    const auto r = static_cast<JobController::Refusal>(refusal);
    if (r == JobController::Refusal::none) return false;
    if (r == JobController::Refusal::nothing_to_cut)
        QMessageBox::information(this, app_name(), jobs->refusal_text(r));
    else
        QMessageBox::warning(this, app_name(), jobs->refusal_text(r));
    return true;
}

void MainWindow::start_job() {
    plan_fresh();  // the program exactly as the export would write it
    if (_refused(static_cast<int>(jobs->check_start(path_stale, segs.empty())))) return;
    // Settings writes, resets and sleep go through the console only, never inside a job.
    if (const QString fault = machine_changing_code(start_code, end_code); !fault.isEmpty()) {
        QMessageBox::warning(this, app_name(), fault);
        return;
    }
    // The program and its setup as the question describes them.
    const GcodeProgram program = make_gcode();
    const JobSetup setup{segs, start_code.toStdString(), end_code.toStdString(), _cutp->sp_dwell->value(),
                         _cutp->sp_feed->value(), _corner_dwell()};
    QString question = _start_question();
    const QString notice = jobs->feed_notice(program);
    if (!notice.isEmpty()) question = notice + "\n\n" + question;
    if (QMessageBox::question(this, app_name(), question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // The answer took a nested event loop: the machine may have gone meanwhile.
    if (!grbl->connected()) {
        _refused(static_cast<int>(JobController::Refusal::not_connected));
        return;
    }
    clear_trace();
    jobs->start(program, setup);
}

QString MainWindow::_start_question() const {
    const bool only = _jobp->cb_selected->isChecked();
    const QString question = JobController::start_question(_cutp->sp_sx->value(), _cutp->sp_sy->value(),
                                                           only ? static_cast<int>(_doc.selection().size()) : -1,
                                                           static_cast<int>(_doc.size()));
    if (!codes_from_project) return question;
    const QString differences = code_differences_text(differing_codes(
        _cut_dict(), settings.value("start_code").toString().toStdString(), settings.value("end_code").toString().toStdString()));
    return differences.isEmpty() ? question : differences + "\n" + question;
}

void MainWindow::resume_job() {
    const auto& run = jobs->resume_run();
    if (!run || !run->stopped || jobs->running()) return;
    plan_fresh();  // a drawing changed since the stop forgets the stopped cut
    if (_refused(static_cast<int>(jobs->check_resume(path_stale)))) return;
    const ResumePoint at = *jobs->resume_at();
    if (QMessageBox::question(this, app_name(), JobController::resume_question(at),
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // The answer took a nested event loop: the machine may have gone or moved meanwhile.
    if (!grbl->connected()) {
        _refused(static_cast<int>(JobController::Refusal::not_connected));
        return;
    }
    if (!jobs->still_at(at)) {
        _refused(static_cast<int>(JobController::Refusal::moved));
        return;
    }
    jobs->resume(at);
}

void MainWindow::toggle_pause() { jobs->toggle_pause(); }

void MainWindow::stop_job() { jobs->stop(); }

void MainWindow::_on_job_finished(bool ok, const QString& message) {
    log(message);
    update_ui();
    if (ok) {
        _jobp->progress->setValue(_jobp->progress->maximum());
        QMessageBox::information(this, app_name(), message);
    } else {
        // A stopped, refused or cut-off job did not get as far as its sent lines say.
        _jobp->progress->setValue(0);
        QMessageBox::warning(this, app_name(), message);
    }
}

void MainWindow::_trace_append(double x, double y) {
    if (!trace.empty() && trace.back().x == x && trace.back().y == y) return;
    if (trace.empty()) {
        // marks.trace_item itself holds only the start: whoever clears the trace through it then
        // changes its path, which repaints the view with the emptied list.
        QPainterPath start;
        start.moveTo(x, y);
        marks.trace_item->setPath(start);
    }
    trace.push_back({x, y});
    marks.trace_item->show();  // the playback may have hidden it
    trace_line->sync();
}

}  // namespace kv
