// Adding basic shapes, and images through the trace dialog.
#include "main_window.h"

#include "app_constants.h"
#include "image_trace_dialog.h"
#include "shape_dialog.h"
#include "shapes.h"

#include <QFileInfo>
#include <QMessageBox>

#include <exception>
#include <memory>

namespace kv {

// Turns an accepted dialog into a new cut object: add_shape builds the polygons from the chosen
// parameters, and _open_image takes the contours traced from an image. Both call place_new before
// add_object takes the object over, and a cancelled dialog adds nothing.
void MainWindow::add_shape() {
    ShapeDialog dlg(this);
    if (dlg.exec() != QDialog::Accepted) return;
    const ShapeParams p = dlg.params();
    CutObject obj(shape_name(p), make_shape_polys(p));
    place_new(obj);
    add_object(std::move(obj));
}

void MainWindow::_open_image(const QString& path) {
    std::unique_ptr<ImageTraceDialog> dlg;
    try {
        // Held by pointer so that the try block covers only the construction, while the dialog
        // lives on for exec.
        dlg = std::make_unique<ImageTraceDialog>(this, path);
    } catch (const std::exception& e) {
        QMessageBox::warning(this, QString::fromUtf8(APP_NAME.data(), static_cast<int>(APP_NAME.size())),
                             "Ne mozam da ja otvoram slikata:\n" + path + "\n\n" + QString::fromUtf8(e.what()));
        return;
    }
    if (dlg->exec() != QDialog::Accepted || dlg->polys.empty()) return;
    const QString name = QFileInfo(path).fileName();
    CutObject obj(name.toStdString(), dlg->polys);
    place_new(obj);
    // Size and contour count are read now for the log line, because add_object below is given obj
    // by move.
    const auto [w, h] = obj.size();
    const std::size_t n = obj.base.size();
    add_object(std::move(obj));
    log(QString("Kontura od slika: %1  (%2 x %3 mm, %4 konturi)").arg(name).arg(w, 0, 'f', 1).arg(h, 0, 'f', 1).arg(n));
}

}  // namespace kv
