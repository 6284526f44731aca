// Start-up after the guarded start: the Qt application, its name, icon and dark look, the
// command line (self-test, a project to open) and the main window.
#pragma once

#include <QString>
#include <QStringList>

class QApplication;

namespace kv {

// The application's whole life; returns the process exit code.
int run_app(int argc, char** argv);
// Fusion style with the program's dark palette.
void dark_palette(QApplication& app);
// Full path of a program resource in the folder the program runs from.
QString resource(const QString& name);
// The first argument after the program name that ends in ".kvn" (any case) and names an
// existing regular file; empty when there is none.
QString project_argument(const QStringList& args);

}  // namespace kv
