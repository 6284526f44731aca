// The window's live preview: every edit schedules one planning run, which offsets each
// object by the kerf, plans the wire path, draws it with its length and time estimate, and
// the export that writes the same path as a G-code file.
#include "main_window.h"

#include "atomic_write.h"
#include "local_path.h"

#include "cut_panel.h"
#include "job_controller.h"
#include "job_checks.h"
#include "job_panel.h"

#include "trace_line.h"

#include "app_constants.h"
#include "canvas.h"
#include "corner_dwell.h"
#include "cut_job.h"
#include "lead_crossing.h"
#include "plan_worker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsPathItem>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QStringList>

#include <algorithm>
#include <exception>

namespace kv {

namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

const QString PLANNING_TEXT = QStringLiteral("Planiranje…");

bool is_ascii(const QString& s) {
    for (QChar c : s)
        if (c.unicode() >= 0x80) return false;
    return true;
}

}  // namespace

void MainWindow::schedule_preview() {
    // Outside a job the machine's old trace no longer belongs to the drawing.
    if (!jobs->running() && !trace.empty()) clear_trace();
    preview_timer->start();
}

void MainWindow::clear_trace() {
    trace.clear();
    marks.trace_item->setPath(QPainterPath());
    if (trace_line) trace_line->sync();  // the drawn travelled path follows the emptied list
}

void MainWindow::on_area_changed() {
    canvas->area = QSizeF(_cutp->sp_aw->value(), _cutp->sp_ah->value());
    canvas->viewport()->update();
    schedule_preview();
}

PlanRequest MainWindow::_plan_request() const {
    PlanRequest req;
    if (_jobp->cb_selected->isChecked()) {
        for (const CutObject* o : _doc.selected()) req.objects.push_back(*o);
    } else {
        req.objects.reserve(_doc.size());
        for (std::size_t k = 0; k < _doc.size(); ++k) req.objects.push_back(_doc.at(k));
    }
    req.kerf = _cutp->sp_kerf->value();
    req.in = PlanInput{{_cutp->sp_sx->value(), _cutp->sp_sy->value()}, _cutp->cb_return->isChecked(),
                       _cutp->mode().toStdString(), _cutp->sp_margin->value()};
    req.planner = planning.planner;
    req.threads = planning.threads;
    req.area_w = _cutp->sp_aw->value();
    req.area_h = _cutp->sp_ah->value();
    return req;
}

void MainWindow::start_preview() {
    plans->submit(_plan_request());
    if (!planning_hint->isActive()) planning_hint->start();
}

void MainWindow::_show_planning() {
    if (!plans->busy()) return;
    // The drawn path stays until the new one is there; the info text says that one is coming.
    const QString info = _cutp->lbl_info->text();
    if (!info.endsWith(PLANNING_TEXT)) _cutp->lbl_info->setText(info + "<br>" + PLANNING_TEXT);
}

void MainWindow::update_preview() {
    plans->wait_idle();  // the thread's plan would be older than this one
    _show_plan(PlanWorker::run(planning, _plan_request()));
}

void MainWindow::plan_fresh() {
    plans->drop();  // whatever the thread still plans is older than this
    PathPlanning fresh;
    _show_plan(PlanWorker::run(fresh, _plan_request()));
}

void MainWindow::_show_plan(PlanOutcome o) {
    planning_hint->stop();
    title_timer->start();
    const Point start{_cutp->sp_sx->value(), _cutp->sp_sy->value()};
    QPainterPath marker;
    marker.addEllipse(QPointF(start.x, start.y), 3.0, 3.0);
    marks.start_item->setPath(marker);
    for (const std::string& line : o.log) log(QString::fromStdString(line));

    if (o.failed) {
        // The drawn path stays for orientation, but it no longer matches the drawing:
        // say so, and keep export and job start from using it.
        path_stale = true;
        path_error = QString::fromStdString(o.error);
        _cutp->lbl_info->setText("<b style='color:#ff5252'>⚠ Patot ne moze da se isplanira: " + path_error.toHtmlEscaped() +
                                 "</b><br>Prikazaniot pat e od pred poslednata promena; izvoz i start cekaat nov pat.");
        const QString msg = "Patot ne moze da se isplanira: " + path_error;
        log(msg);
        statusBar()->showMessage(msg, 10000);
        update_ui();
        return;
    }
    segs = std::move(o.path);
    crossings = std::move(o.crossings);
    jobs->plan_changed(segs);
    path_stale = false;
    path_error.clear();
    drawn = std::move(o.drawing);
    _show_drawing();
    pv_reset();
    QString info = segs.empty() ? QString("Otvori SVG ili DXF crtez za da pocnes.") : _path_info();
    if (!o.vanished.empty()) {
        QStringList names;
        for (const std::string& n : o.vanished) names << QString::fromStdString(n).toHtmlEscaped();
        info += "<br><b style='color:#ff5252'>⚠ Kerfot gi izbrisa objektite: " + names.join(", ") + "</b>";
    }
    _cutp->lbl_info->setText(info);
    update_ui();
}

void MainWindow::_draw_path() {
    drawn = path_drawing(segs, _cutp->sp_aw->value(), _cutp->sp_ah->value());
    _show_drawing();
}

void MainWindow::_show_drawing() {
    marks.cut_item->setPath(drawn.cut);
    marks.lead_item->setPath(drawn.lead);
    // A small cross (arms of CROSS_ARM mm) where a lead runs through another piece.
    constexpr double CROSS_ARM = 3.0;
    QPainterPath marks_at;
    for (const LeadCrossing& c : crossings.crossings) {
        marks_at.moveTo(c.middle.x - CROSS_ARM, c.middle.y - CROSS_ARM);
        marks_at.lineTo(c.middle.x + CROSS_ARM, c.middle.y + CROSS_ARM);
        marks_at.moveTo(c.middle.x - CROSS_ARM, c.middle.y + CROSS_ARM);
        marks_at.lineTo(c.middle.x + CROSS_ARM, c.middle.y - CROSS_ARM);
    }
    marks.crossing_item->setPath(marks_at);
}

QString MainWindow::_path_info() const {
    const double length = drawn.length;
    double minutes = estimate_minutes(length, _cutp->sp_feed->value(), _cutp->sp_dwell->value());
    const CornerDwell corners = _corner_dwell();
    const std::size_t n_corners = corners.pause > 0.0 ? count_corners(segs, corners.angle) : 0;
    minutes += static_cast<double>(n_corners) * corners.pause / 60.0;  // the wire stands at each corner
    QString text = QString("Dolzina na rez: %1 mm<br>Proceneto vreme: ~%2<br>"
                           "<span style='color:#ef5350'>━ rez po formata</span> &nbsp; "
                           "<span style='color:#ffa726'>╍ vlez / vrakjanje</span>")
                       .arg(QString::number(length, 'f', 0), qs(fmt_time(minutes)));
    if (corners.pause > 0.0) text += QString("<br>Pauzi vo agli: %1").arg(n_corners);
    if (const std::string line = lead_crossing_line(crossings); !line.empty())
        text += "<br><b style='color:#ff5252'>" + qs(line).toHtmlEscaped() + "</b>";
    if (drawn.outside)
        text += "<br><b style='color:#ff5252'>⚠ Del od patot e nadvor od rabotnata povrsina!</b>";
    return text;
}

CornerDwell MainWindow::_corner_dwell() const { return _cutp->corners(); }

GcodeProgram MainWindow::make_gcode() const {
    return kv::make_gcode(segs, _cutp->sp_feed->value(), _cutp->sp_dwell->value(), start_code.toStdString(), end_code.toStdString(),
                          _corner_dwell());
}

bool MainWindow::write_gcode(const QString& path, QString& error) const {
    const GcodeProgram prog = make_gcode();
    try {
        write_file_atomic(local_fs_path(path), prog.text());
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

void MainWindow::export_gcode() {
    const QString title = qs(APP_NAME);
    plan_fresh();
    if (path_stale) {
        QMessageBox::warning(this, title,
                             "G-kodot ne e izvezen: patot ne moze da se isplanira za segasniot crtez.\n\n" + path_error);
        return;
    }
    if (segs.empty()) {
        QMessageBox::information(this, title, "Nema sto da se izveze.");
        return;
    }
    // The program is ASCII, as GRBL reads it; say so before the user picks a file.
    if (!is_ascii(start_code) || !is_ascii(end_code)) {
        QMessageBox::warning(this, title,
                             "Start / kraj G-kodot sodrzi znaci nadvor od ASCII (na primer kirilica).\n"
                             "Izmeni go so \"Start / kraj G-kod...\" i izvezi povtorno.");
        return;
    }
    // The file may be streamed by any sender later: settings writes, resets and sleep stay out
    // of it as they stay out of a job.
    if (const QString fault = machine_changing_code(start_code, end_code); !fault.isEmpty()) {
        QMessageBox::warning(this, title, "G-kodot ne e izvezen. " + fault);
        return;
    }
    QFileDialog dlg(this, "Izvezi G-kod", settings.value("last_dir", QString()).toString(),
                    "G-kod (*.nc *.gcode *.ngc *.txt)");
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setDefaultSuffix("nc");
    if (_doc.project_path) dlg.selectFile(QFileInfo(*_doc.project_path).completeBaseName() + ".nc");
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
    const QString path = dlg.selectedFiles().front();
    QString error;
    if (!write_gcode(path, error)) {
        QMessageBox::warning(this, title, QString("G-kodot ne moze da se zacuva vo %1:\n%2").arg(QDir::toNativeSeparators(path), error));
        return;
    }
    const QString done = "G-kodot e zacuvan: " + QDir::toNativeSeparators(path);
    log(done);
    statusBar()->showMessage(done, 5000);
}

}  // namespace kv
