// Window operations whose full form arrives with the preview, the projects and the machine
// panel. Each keeps the frame working meanwhile; its module replaces it here.
#include "main_window.h"

#include "app_constants.h"
#include "canvas.h"

#include <QDoubleSpinBox>
#include <QGraphicsPathItem>
#include <QVariant>

namespace kv {

void MainWindow::open_project(const QString& path) {
    // Project reading arrives with the project files; until then the request is only kept.
    setProperty("pending_project", path);
}

void MainWindow::schedule_preview() {
    if (!job_running && !trace.empty()) {
        trace.clear();
        trace_item->setPath(QPainterPath());
    }
    preview_timer->start();
}

void MainWindow::update_preview() {
    // Planning and drawing of the path plug in here.
    title_timer->start();
    update_ui();
}

GcodeProgram MainWindow::make_gcode() const {
    return kv::make_gcode(segs, sp_feed->value(), sp_dwell->value(), start_code.toStdString(), end_code.toStdString());
}

void MainWindow::_update_title() { setWindowTitle(QString::fromUtf8(APP_NAME.data(), static_cast<int>(APP_NAME.size()))); }

void MainWindow::_load_settings() {
    // The stored settings are read by the project module; the canvas takes the area fields.
    canvas->area = QSizeF(sp_aw->value(), sp_ah->value());
}

void MainWindow::_save_settings() {}

bool MainWindow::maybe_save() { return true; }  // nothing can be unsaved without projects

}  // namespace kv
