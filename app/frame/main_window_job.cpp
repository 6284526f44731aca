// Job control in the window: starting a job on the current path after the user's check,
// pause and resume, STOP through the link, the progress bar, the end of a job, and the
// travelled path drawn from the machine's status reports.
#include "main_window.h"

#include "app_constants.h"
#include "grbl.h"
#include "trace_line.h"

#include <QDoubleSpinBox>
#include <QGraphicsPathItem>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

namespace kv {

namespace {
QString app_name() { return QString::fromUtf8(APP_NAME.data(), static_cast<int>(APP_NAME.size())); }
}  // namespace

bool MainWindow::_refuse_unconnected_or_stale() {
    if (!grbl->connected()) {
        QMessageBox::warning(this, app_name(), "Masinata ne e povrzana.");
        return true;
    }
    if (path_stale) {
        // The last planning failed, so segs is an older drawing's path: never cut that.
        QMessageBox::warning(this, app_name(),
                             "Patot ne moze da se presmeta za momentalniot crtez.\nPopravi go crtezot pa probaj "
                             "povtorno.");
        return true;
    }
    return false;
}

bool MainWindow::_refuse_not_idle() {
    const QString state = grbl->state();
    if (state == QLatin1String("Idle")) return false;
    QMessageBox::warning(this, app_name(),
                         QString("Masinata ne e podgotvena (sostojba: %1).\nAko e vo ALARM, pritisni 'Odkluci'.").arg(state));
    return true;
}

void MainWindow::start_job() {
    plan_fresh();  // the program exactly as the export would write it
    if (_refuse_unconnected_or_stale()) return;
    if (segs.empty()) {
        QMessageBox::information(this, app_name(), "Nema sto da se sece. Otvori crtez.");
        return;
    }
    if (_refuse_not_idle()) return;
    const QString question = QString("Pred da pocnes proveri:\n\n"
                                     "• Zicata e na start pozicijata (X%1 Y%2), nadvor od stiroporot\n"
                                     "• Stiroporot e pricvrsten i e vo rabotnata povrsina\n"
                                     "• Zicata e zagreana\n\n"
                                     "Da pocne secenjeto?")
                                 .arg(QString::number(sp_sx->value(), 'g', 6), QString::number(sp_sy->value(), 'g', 6));
    if (QMessageBox::question(this, app_name(), question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // The answer took a nested event loop: the machine may have gone meanwhile.
    if (!grbl->connected()) {
        QMessageBox::warning(this, app_name(), "Masinata ne e povrzana.");
        return;
    }

    _resume_remember(segs, start_code.toStdString(), sp_dwell->value());
    clear_trace();
    _send_job(make_gcode());
}

void MainWindow::_send_job(const GcodeProgram& program) {
    QStringList lines;
    lines.reserve(static_cast<int>(program.size()));
    for (std::string_view l : program) lines.push_back(QString::fromUtf8(l.data(), static_cast<int>(l.size())));

    pv_reset();  // the machine's own travelled path takes the canvas, not the playback
    progress->setMaximum(static_cast<int>(lines.size()));
    progress->setValue(0);
    job_running = true;
    paused = false;
    b_pause->setText("⏸ Pauza");
    grbl->start_job(lines);
    _eta_start(lines);
    log(QString("Pocnuva secenje (%1 linii G-kod)...").arg(lines.size()));
    update_ui();
}

void MainWindow::toggle_pause() {
    if (!job_running) return;
    if (paused) {
        grbl->resume();
        b_pause->setText("⏸ Pauza");
    } else {
        grbl->pause();
        b_pause->setText("▶ Prodolzi");
    }
    paused = !paused;
}

void MainWindow::stop_job() {
    // The link holds the machine, resets it once it stands, and reports the end of an active
    // job at once (on_job_finished runs before this returns).
    const bool was_active = grbl->job_active();
    grbl->stop_job();
    if (!was_active) log("STOP");
}

void MainWindow::on_progress(int sent, int total) {
    progress->setMaximum(total);
    progress->setValue(sent);
    _eta_progress(sent);
    _resume_progress(sent);
}

void MainWindow::on_job_finished(bool ok, const QString& message) {
    job_running = false;
    paused = false;
    b_pause->setText("⏸ Pauza");
    _eta_end();
    _resume_finished(ok);
    log(message);
    update_ui();
    if (ok) {
        progress->setValue(progress->maximum());
        QMessageBox::information(this, app_name(), message);
    } else {
        QMessageBox::warning(this, app_name(), message);
    }
}

void MainWindow::_trace_append(double x, double y) {
    if (!trace.empty() && trace.back().x == x && trace.back().y == y) return;
    if (trace.empty()) {
        // trace_item itself holds only the start: whoever clears the trace through it then
        // changes its path, which repaints the view with the emptied list.
        QPainterPath start;
        start.moveTo(x, y);
        trace_item->setPath(start);
    }
    trace.push_back({x, y});
    trace_line->sync();
}

}  // namespace kv
