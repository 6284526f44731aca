// Continuing a stopped cut: the window remembers the last job's path and how far the machine
// had answered, and after a job that ended early offers to run the rest of the path from the
// point where the wire stands (a new wire threaded through the kerf at the same place).
#include "main_window.h"

#include "app_constants.h"
#include "grbl.h"

#include <QDoubleSpinBox>
#include <QMessageBox>
#include <QPushButton>

namespace kv {

namespace {
QString app_name() { return QString::fromUtf8(APP_NAME.data(), static_cast<int>(APP_NAME.size())); }
QString mm(double v) { return QString::number(v, 'f', 2); }
}  // namespace

void MainWindow::_resume_remember(const CutPath& path, const std::string& start, double dwell) {
    ResumeRun run;
    run.plan = segs;
    run.path = path;
    run.corners = _corner_dwell();
    run.lines = point_lines(path, start, dwell, run.corners);
    run.feed = sp_feed->value();
    run.end_code = end_code.toStdString();
    _resume_run = std::move(run);
    _resume_at.reset();
    _resume_pos.reset();
    _resume_update();
}

void MainWindow::_resume_progress(int sent) {
    // The link reports a line as it sends it; the one before it has been answered.
    if (_resume_run && sent > 0) _resume_run->answered = static_cast<std::size_t>(sent - 1);
}

void MainWindow::_resume_finished(bool ok) {
    if (!_resume_run) return;
    if (ok) {
        _resume_clear();  // the cut is whole: nothing to continue
        return;
    }
    _resume_run->stopped = true;
    _resume_at.reset();
    _resume_pos.reset();  // the next report looks for the wire
    _resume_update();
}

void MainWindow::_resume_status(double x, double y) {
    if (!_resume_run || !_resume_run->stopped || job_running) return;
    const Point here{x, y};
    if (_resume_pos && _resume_pos->x == x && _resume_pos->y == y) return;  // the wire stands still
    _resume_pos = here;
    _resume_at = find_resume(_resume_run->path, here, _resume_run->lines, _resume_run->answered);
    _resume_update();
}

void MainWindow::_resume_plan_changed() {
    if (_resume_run && segs != _resume_run->plan) _resume_clear();
}

void MainWindow::_resume_clear() {
    _resume_run.reset();
    _resume_at.reset();
    _resume_pos.reset();
    _resume_update();
}

void MainWindow::_resume_update() {
    if (!b_resume || !grbl) return;  // still under construction
    const bool can = grbl->connected() && !job_running && _resume_run && _resume_run->stopped && _resume_at;
    b_resume->setEnabled(can);
    b_resume->setToolTip(can ? QString("Prodolzi go prekinatoto secenje od X%1 Y%2.").arg(mm(_resume_at->at.x),
                                                                                          mm(_resume_at->at.y))
                             : QString("Po prekinato secenje (STOP, greska, izgubena vrska): prodolzi od tockata na "
                                       "patot kade sto stoi zicata,\nbez start kod i pauza. Se nudi koga masinata e "
                                       "najmnogu 2 mm od patot."));
}

void MainWindow::resume_job() {
    if (!_resume_run || !_resume_run->stopped || job_running) return;
    plan_fresh();  // a drawing changed since the stop forgets the stopped cut
    if (_refuse_unconnected_or_stale()) return;
    if (!_resume_run) {
        QMessageBox::warning(this, app_name(),
                             "Crtezot e promenet po prekinatoto secenje.\nProdolzuvanjeto ne e vozmozno.");
        return;
    }
    if (_refuse_not_idle()) return;
    if (!_resume_at) {
        QMessageBox::warning(this, app_name(), "Zicata e podaleku od 2 mm od patot.\nProdolzuvanjeto ne e vozmozno.");
        return;
    }
    const ResumePoint at = *_resume_at;
    const QString question = QString("Prodolzuvanje na prekinatoto secenje od X%1 Y%2.\n\n"
                                     "Pred da prodolzis proveri:\n\n"
                                     "• Zicata e vo rezot, na istoto mesto kade sto zastana\n"
                                     "• Stiroporot ne e pomrdnat\n"
                                     "• Zicata e zagreana\n\n"
                                     "Da prodolzi secenjeto?")
                                 .arg(mm(at.at.x), mm(at.at.y));
    if (QMessageBox::question(this, app_name(), question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // The answer took a nested event loop: the machine may have gone or moved meanwhile.
    if (!grbl->connected()) {
        QMessageBox::warning(this, app_name(), "Masinata ne e povrzana.");
        return;
    }
    if (!_resume_run || !_resume_at || _resume_at->seg != at.seg || _resume_at->index != at.index ||
        dist(_resume_at->at, at.at) > 1e-9) {
        QMessageBox::warning(this, app_name(), "Masinata se pomrdna.\nPritisni 'Prodolzi od tuka' povtorno.");
        return;
    }

    const ResumeRun was = *_resume_run;
    const GcodeProgram program = resume_gcode(was.path, at, was.feed, was.end_code, was.corners);
    // The rest becomes the job that may be continued in its turn.
    ResumeRun run;
    run.plan = was.plan;
    run.path = path_from(was.path, at);
    run.corners = was.corners;
    run.lines = point_lines(run.path, {}, 0.0, run.corners);
    run.feed = was.feed;
    run.end_code = was.end_code;
    _resume_run = std::move(run);
    _resume_at.reset();
    _resume_pos.reset();
    log(QString("Prodolzuva od X%1 Y%2.").arg(mm(at.at.x), mm(at.at.y)));
    _send_job(program);
}

}  // namespace kv
