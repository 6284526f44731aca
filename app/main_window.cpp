#include "main_window.h"

#include "app_constants.h"

#include <QVariant>

namespace kv {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QString::fromUtf8(APP_NAME.data(), static_cast<int>(APP_NAME.size())));
    resize(1280, 800);
}

void MainWindow::open_project(const QString& path) {
    // Project reading arrives with the project files; until then the request is only kept.
    setProperty("pending_project", path);
}

}  // namespace kv
