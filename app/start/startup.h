// Start-up after the guarded start: the Qt application, its name, icon and dark look, the
// command line (self-test, projects, drawings and images to open) and the main window.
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
// The files named after the program name, as absolute paths in command-line order: arguments
// that name an existing regular file, those ending in ".kvn" (any case) as projects, every
// other one as a drawing or image for the open command. Options and missing files are skipped.
struct FileArguments {
    QStringList projects, drawings;
};
FileArguments file_arguments(const QStringList& args);
// The first of file_arguments' projects; empty when there is none.
QString project_argument(const QStringList& args);

}  // namespace kv
