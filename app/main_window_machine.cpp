// The window's side of the machine link: the link itself, its signal connections, the console
// log, and stopping and closing on the way out.
#include "main_window.h"

#include "grbl.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QStatusBar>

namespace kv {

void MainWindow::_connect_link() {
    grbl = new Grbl(this);
    // The link emits from its worker thread; Qt queues those signals to the GUI thread.
    connect(grbl, &Grbl::log, this, &MainWindow::log);
    connect(grbl, &Grbl::connection_changed, this, [this](bool) { update_ui(); });
}

void MainWindow::log(const QString& text) {
    console->appendPlainText(text);
    static const char* const alarms[] = {"GRESKA", "ALARM", "Vrskata e izgubena", "Greska"};
    for (const char* a : alarms)
        if (text.startsWith(QLatin1String(a))) {
            a_console->setChecked(true);
            statusBar()->showMessage(text, 10000);
            break;
        }
}

void MainWindow::_stop_machine_job() { grbl->stop_job(); }

void MainWindow::_close_machine_port() { grbl->close_port(); }

}  // namespace kv
