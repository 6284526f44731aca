// The window's side of the machine link: the link and its signal connections, the console log,
// the port list, connecting, the status display, jogging and manual commands, the start and
// end code, and the enabled state of every control (update_ui).
#include "main_window.h"

#include "app_constants.h"
#include "gcode_dialog.h"
#include "grbl.h"
#include "job_controller.h"
#include "job_panel.h"
#include "machine_panel.h"
#include "playback_bar.h"
#include "sleep_inhibit.h"
#include "sim_grbl.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QGraphicsPathItem>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>

#include <exception>

namespace kv {

namespace {

QString app_name() { return QString::fromUtf8(APP_NAME.data(), static_cast<int>(APP_NAME.size())); }

}  // namespace

void MainWindow::_connect_link() {
    grbl = new Grbl(this);
    // The link emits from its worker thread; Qt queues those signals to the GUI thread.
    connect(grbl, &Grbl::log, this, &MainWindow::log);
    connect(grbl, &Grbl::status, this, &MainWindow::on_status);
    connect(grbl, &Grbl::connection_changed, this, [this](bool) { update_ui(); });
    _connect_jobs();  // after the window's own status handling, which the job's follows
    // The PC must not sleep while a job runs: the guard follows the link's jobs by itself.
    new SleepGuard(*grbl, make_system_sleep_inhibitor([this](const QString& t) { log(t); }), this);
}

void MainWindow::log(const QString& text) {
    console->appendPlainText(text);
    static const char* const alarms[] = {"GRESKA", "ALARM", "Vrskata e izgubena", "Greska"};
    for (const char* a : alarms)
        if (text.startsWith(QLatin1String(a))) {
            act.a_console->setChecked(true);
            statusBar()->showMessage(text, 10000);
            break;
        }
}

void MainWindow::refresh_ports() {
    const QString keep = _machp->cb_port->currentIndex() >= 0 ? _machp->port()
                                                              : settings.value("port", QString()).toString();
    _machp->set_ports(Grbl::list_ports(), keep);
}

void MainWindow::toggle_connect() {
    if (grbl->connected()) {
        if (jobs->running()) {
            QMessageBox::warning(this, app_name(), "Prvo zastani go secenjeto.");
            return;
        }
        grbl->close_port();
        marks.machine_item->hide();
        _machp->lbl_status->setText("Nepovrzano");
    } else {
        const QString port = _machp->port();
        if (port.isEmpty()) {
            QMessageBox::warning(this, app_name(), "Nema izbran port. Prikluci ja masinata i pritisni ↻.");
            return;
        }
        try {
            grbl->open_port(port, _machp->cb_baud->currentText().toInt());
        } catch (const std::exception& e) {
            QMessageBox::warning(this, app_name(),
                                 QString("Ne mozam da se povrzam na %1:\n%2").arg(port, QString::fromLocal8Bit(e.what())));
        }
    }
    update_ui();
}

void MainWindow::on_status(const QString& state, double x, double y) {
    // A report still queued when the port was closed describes a machine no longer here.
    if (!grbl->connected()) return;
    _machp->show_status(state, x, y);
    marks.machine_item->setPos(x, y);
    marks.machine_item->show();
    _jobp->show_feed(grbl->feed_percent());  // the link's last "Ov:" value
    // During a job the controller takes the report (remaining time, travelled path).
    if (!jobs->running()) update_ui();
}

void MainWindow::jog(int dx, int dy) {
    const double step = _machp->cb_step->currentText().toDouble();
    grbl->send(QString("$J=G91 G21 X%1 Y%2 F%3")
                   .arg(QString::fromStdString(_f(dx * step)), QString::fromStdString(_f(dy * step)))
                   .arg(_machp->sp_jogf->value(), 0, 'f', 0));
}

void MainWindow::go_zero() {
    // A cutting move, never a rapid: the wire is hot and cuts along the way.
    grbl->send(QString("G90 G1 X0 Y0 F%1").arg(_machp->sp_jogf->value(), 0, 'f', 0));
}

void MainWindow::send_manual() {
    const QString line = cmd->text().trimmed();
    if (line.isEmpty() || !grbl->connected() || jobs->running()) return;
    grbl->send(line);
    cmd->clear();
}

void MainWindow::edit_codes() {
    GcodeDialog dlg(this, start_code, end_code);
    if (dlg.exec() != QDialog::Accepted) return;
    if (dlg.start_code() == start_code && dlg.end_code() == end_code) return;
    start_code = dlg.start_code();
    end_code = dlg.end_code();
    title_timer->start();  // the codes belong to the project: its modified mark follows
}

void MainWindow::update_ui() {
    update_handles();
    const bool conn = grbl->connected();
    const bool running = jobs->running();
    const bool have_path = !segs.empty();
    _machp->show_connection(conn, running);
    _jobp->show_state(conn, running, jobs->paused(), have_path);
    _jobp->playback->b_preview->setEnabled(!running && have_path);
    _jobp->show_resume(jobs->can_resume(), jobs->resume_tip());
    if (!conn) marks.machine_item->hide();
}

void MainWindow::_stop_machine_job() { grbl->stop_job(); }

void MainWindow::_close_machine_port() {
    // A STOP right before closing: let its soft reset reach the machine, so that it is not left
    // in feed hold with the rest of the job in its buffer.
    QElapsedTimer waited;
    waited.start();
    while (grbl->reset_pending() && waited.elapsed() < static_cast<qint64>(Grbl::RESET_MAX * 1000) + 200)
        QThread::msleep(5);
    grbl->close_port();
}

}  // namespace kv
