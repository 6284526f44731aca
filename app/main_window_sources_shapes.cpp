// Adding basic shapes, and images through the trace dialog.
#include "main_window.h"

#include "app_constants.h"

#include <QMessageBox>

namespace kv {

// Interim: the shape dialog is still being built; its menu entry stays disabled.
void MainWindow::add_shape() {}

void MainWindow::_open_image(const QString& path) {
    // Interim: tracing is still being built; say so rather than skip the file silently.
    QMessageBox::warning(this, QString::fromUtf8(APP_NAME.data(), static_cast<int>(APP_NAME.size())),
                         "Ne mozam da ja otvoram slikata:\n" + path + "\n\nVnesuvanjeto sliki se uste ne e dostapno.");
}

}  // namespace kv
