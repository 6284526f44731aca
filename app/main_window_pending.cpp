// Window operations whose full form arrives with the preview, the projects and the machine
// panel. Each keeps the frame working meanwhile; its module replaces it here.
#include "main_window.h"

#include "app_constants.h"
#include "canvas.h"

#include <QDoubleSpinBox>
#include <QGraphicsPathItem>
#include <QVariant>

namespace kv {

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

void MainWindow::update_ui() {
    // The machine panel adds its enabling rules; the handles follow the selection and the job.
    update_handles();
}

}  // namespace kv
