// The main window: owns the document (objects, undo, the planned path, the project) and the
// machine link, and holds every editing, machine and project operation of the program.
#pragma once

#include <QMainWindow>
#include <QString>

namespace kv {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    // Opens a project file; failures are reported to the user, never thrown.
    void open_project(const QString& path);
};

}  // namespace kv
