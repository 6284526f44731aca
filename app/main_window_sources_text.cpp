// Adding and editing text objects through the text dialog.
#include "main_window.h"

namespace kv {

// Interim: the text dialog is still being built; its menu entry stays disabled.
void MainWindow::add_text() {}
void MainWindow::edit_text(ObjItem*) {}

}  // namespace kv
