#include "startup.h"

#include "app_constants.h"
#include "crash_guard.h"
#include "main_window.h"
#include "qt_words.h"
#include "selftest.h"

#include <QApplication>
#include <QByteArray>
#include <cstdio>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QPalette>
#include <QProcess>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>

namespace kv {

QString resource(const QString& name) { return QDir(QCoreApplication::applicationDirPath()).filePath(name); }

void dark_palette(QApplication& app) {
    app.setStyle(QStyleFactory::create("Fusion"));
    QPalette p;
    p.setColor(QPalette::Window, QColor(37, 37, 40));
    p.setColor(QPalette::WindowText, QColor(225, 225, 225));
    p.setColor(QPalette::Base, QColor(28, 28, 30));
    p.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
    p.setColor(QPalette::Text, QColor(225, 225, 225));
    p.setColor(QPalette::Button, QColor(55, 55, 60));
    p.setColor(QPalette::ButtonText, QColor(225, 225, 225));
    p.setColor(QPalette::Highlight, QColor(33, 150, 243));
    p.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    p.setColor(QPalette::ToolTipBase, QColor(50, 50, 55));
    p.setColor(QPalette::ToolTipText, QColor(225, 225, 225));
    const QColor disabled(120, 120, 120);
    p.setColor(QPalette::Disabled, QPalette::Text, disabled);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    // Fusion etches disabled text with the Light colour, which on a dark palette is brighter
    // than the enabled text; disabled buttons and fields get flatter, darker faces too.
    p.setColor(QPalette::Disabled, QPalette::Light, QColor(37, 37, 40));
    p.setColor(QPalette::Disabled, QPalette::Button, QColor(44, 44, 48));
    p.setColor(QPalette::Disabled, QPalette::Base, QColor(37, 37, 40));
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(70, 70, 75));
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, disabled);
    app.setPalette(p);
}

FileArguments file_arguments(const QStringList& args) {
    const QString ext = QString::fromUtf8(PROJECT_EXT.data(), static_cast<int>(PROJECT_EXT.size()));
    FileArguments out;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i].startsWith('-')) continue;
        const QFileInfo fi(args[i]);
        if (!fi.exists() || !fi.isFile()) continue;
        (args[i].toLower().endsWith(ext) ? out.projects : out.drawings) << fi.absoluteFilePath();
    }
    return out;
}

QString project_argument(const QStringList& args) { return file_arguments(args).projects.value(0); }

int run_app(int argc, char** argv) {
    bool wants_selftest = false;
    for (int i = 1; i < argc; ++i) wants_selftest = wants_selftest || QByteArray(argv[i]) == "--selftest";
#if defined(Q_OS_LINUX)
    // Without a display Qt would abort with a terse message; say what to do instead. The
    // self-test needs no window, so it runs off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        if (wants_selftest) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        } else {
            fprintf(stderr,
                    "Kolvena: nema ekran (DISPLAY ne e postaven), prozorecot ne moze da se otvori.\n"
                    "Startuvajte ja programata vo graficka sesija ili pod virtuelen ekran, na pr.:\n"
                    "  xvfb-run -a %s\n",
                    argc > 0 ? argv[0] : "kolvena");
            return 1;
        }
    }
#endif
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
#endif
    // From here a dying program holds the machine and leaves a crash report.
    crash_guard::install();
    crash_guard::GuardedApplication app(argc, argv);
    const QString name = QString::fromUtf8(APP_NAME.data(), static_cast<int>(APP_NAME.size()));
    QApplication::setApplicationName(name);
    QApplication::setOrganizationName(name);
    QApplication::setWindowIcon(QIcon(resource("ikona.ico")));
    use_macedonian_qt_words();

    const QStringList args = QCoreApplication::arguments();
    const int st = args.indexOf("--selftest");
    if (st >= 0) return selftest(st + 1 < args.size() ? args[st + 1] : QString());

    dark_palette(app);
    MainWindow w;
    QObject::connect(&w, &MainWindow::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    // The designed size where the screen has room for it, else the whole free area.
    QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
    w.show_fitted(screen->availableGeometry());
    // Once the window is on screen: the first project here, every further one in a window of
    // its own (one window holds one project), then the drawings and images into this project
    // as the open command places them.
    const FileArguments files = file_arguments(args);
    QTimer::singleShot(0, &w, [&w, files] {
        if (!files.projects.isEmpty()) w.open_project(files.projects.first());
        for (int i = 1; i < files.projects.size(); ++i)
            QProcess::startDetached(QCoreApplication::applicationFilePath(), {files.projects[i]});
        if (!files.drawings.isEmpty()) w._open_paths(files.drawings);
    });
    return app.exec();
}

}  // namespace kv
