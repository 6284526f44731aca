// The guarded start (run as the real launcher), the crash report, and the Qt start-up helpers.
#include "platform.h"
#include "startcheck.h"
#include "startup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPalette>
#include <QProcess>
#include <QStyle>
#include <QSysInfo>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// code is the launcher's exit code, or -2 when it ended by a crash, so a crash can't pass for the
// expected failure code 1.
struct LaunchResult {
    int code = -1;
    QString err;
};

// Runs the launcher with a fresh home folder and no display, so no dialog can pop up.
LaunchResult run_launcher(const QStringList& args, const QProcessEnvironment& extra = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("LOCALAPPDATA");
    // Applied after the removals, so a test can put LOCALAPPDATA back with a value of its own; any
    // variable in extra also replaces the inherited one.
    for (const QString& k : extra.keys()) env.insert(k, extra.value(k));
    p.setProcessEnvironment(env);
    p.start(KOLVENA_LAUNCHER, args);
    p.waitForFinished(30000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2, QString::fromUtf8(p.readAllStandardError())};
}

// Returns the lines without the byte-order mark, whose three bytes mid(3) drops. A report that
// can't be opened gives an empty list, so callers check the size before indexing or search the
// text for what they expect.
QStringList read_report(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray data = f.readAll();
    EXPECT_TRUE(data.startsWith("\xEF\xBB\xBF")) << "report starts with a byte-order mark";
    EXPECT_FALSE(data.endsWith('\n')) << "no line break after the last line";
    return QString::fromUtf8(data.mid(3)).split('\n');
}

// The error text: everything after the second empty line.
QString error_text(const QStringList& lines) {
    // The count goes up on empty lines alone, as && skips the increment for others. For "a", "",
    // "b", "", "c", "", "d" it reaches 2 at index 3 and returns "c", "" and "d" joined: empty
    // lines inside the error text are kept.
    int empties = 0;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].isEmpty() && ++empties == 2) return lines.mid(i + 1).join('\n');
    return {};
}

}  // namespace

TEST(GuardedStart, TestStartErrorWritesTheReport) {
    QTemporaryDir home;
    QProcessEnvironment env;
    // The home is an empty folder, so the launcher has to make Desktop itself before it can write
    // the report there.
    env.insert("HOME", home.path());
    const LaunchResult r = run_launcher({"--test-start-error"}, env);
    EXPECT_EQ(r.code, 1);
    const QString path = home.filePath("Desktop/Kolvena-greska.txt");
    const QStringList lines = read_report(path);
    ASSERT_GE(lines.size(), 13);
    EXPECT_EQ(lines[0], "KOLVENA - greska pri startuvanje");
    EXPECT_TRUE(lines[1].startsWith("Isprati go ovoj fajl na ")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "");
#ifdef _WIN32
    EXPECT_TRUE(lines[3].startsWith("Windows: ")) << lines[3].toStdString();
#else
    // Labelled with the system it ran on, never claiming Windows.
    EXPECT_TRUE(lines[3].startsWith(QSysInfo::kernelType() + ": ", Qt::CaseInsensitive)) << lines[3].toStdString();
#endif
    EXPECT_TRUE(lines[4] == "Windows 64-bit: da" || lines[4] == "Windows 64-bit: ne");
    EXPECT_FALSE(lines[5].isEmpty());
    // The canonical path has symbolic links resolved, so the launcher must report its real
    // location even when the build reaches it through a link.
    EXPECT_EQ(lines[6], "Programa: " + QFileInfo(KOLVENA_LAUNCHER).canonicalFilePath());
    EXPECT_TRUE(lines[7].startsWith("Procesor: "));
    EXPECT_TRUE(lines[8].startsWith("Mozznosti: SSE2=")) << lines[8].toStdString();
    // One equals sign per processor feature, so this fixes the number of features listed at seven
    // without depending on the machine's values.
    EXPECT_EQ(lines[8].count('='), 7);
    EXPECT_TRUE(lines[9].startsWith("Folder: "));
    EXPECT_TRUE(lines[10].startsWith("  ("));
    const QString err = error_text(lines);
    EXPECT_TRUE(err.startsWith("TEST: ")) << err.toStdString();
    EXPECT_TRUE(err.contains("#0")) << "a call stack follows";
    // The message names the written report.
    EXPECT_TRUE(r.err.contains(path)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QString::fromUtf8("Програмата не може да се стартува")));
}

TEST(GuardedStart, ReportFallsBackToLocalAppData) {
    QTemporaryDir tmp;
    // A home folder that is a plain file: its Desktop cannot be made.
    const QString fake_home = tmp.filePath("home-file");
    // The temporary QFile creates an empty file and closes it at the end of the statement.
    QFile(fake_home).open(QIODevice::WriteOnly);
    QProcessEnvironment env;
    env.insert("HOME", fake_home);
    // This folder doesn't exist yet, so the fallback must create both it and the Kolvena folder
    // inside.
    env.insert("LOCALAPPDATA", tmp.filePath("local"));
    const LaunchResult r = run_launcher({"--test-start-error"}, env);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(QFile::exists(tmp.filePath("local/Kolvena/Kolvena-greska.txt")));
}

TEST(GuardedStart, NoWritableFolderStillShowsTheMessage) {
    QTemporaryDir tmp;
    const QString fake_home = tmp.filePath("home-file");
    QFile(fake_home).open(QIODevice::WriteOnly);
    QProcessEnvironment env;
    env.insert("HOME", fake_home);
    // Both candidates point to the same plain file, which can't hold a folder, so neither the
    // Desktop nor the fallback can take the report.
    env.insert("LOCALAPPDATA", fake_home);
    const LaunchResult r = run_launcher({"--test-start-error"}, env);
    EXPECT_EQ(r.code, 1);
    // With no report path to name, the message on standard error carries this note in its place.
    EXPECT_TRUE(r.err.contains(QString::fromUtf8("(не може да се запише)"))) << r.err.toStdString();
}

// A program linked directly to a missing library is stopped by the system's loader before main,
// with no chance to write anything. Exit code 1 and a written report show that the launcher got to
// run its own check first.
TEST(GuardedStart, MissingLibraryGivesReportNotLoaderError) {
    struct Case {
        const char* name;
        const char* file;
        const char* label;
    };
    const Case cases[] = {{"GEOS", KOLVENA_PROBE_GEOS, "GEOS"}, {"Qt Widgets", KOLVENA_PROBE_QT_WIDGETS, "Qt Widgets"}};
    for (const Case& c : cases) {
        QTemporaryDir home, libs;
        // A broken file of the library's name earlier on the library path hides the real one.
        QFile broken(libs.filePath(c.file));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a library");
        // Closing flushes the text to disk, so the launcher started below finds a file with
        // contents that are not a valid library.
        broken.close();
        QProcessEnvironment env;
        env.insert("HOME", home.path());
        env.insert("LD_LIBRARY_PATH", libs.path());
        // Started without arguments: the failure has to come from the broken library and not from
        // the forced test error.
        const LaunchResult r = run_launcher({}, env);
        EXPECT_EQ(r.code, 1) << c.name;
        const QString err = error_text(read_report(home.filePath("Desktop/Kolvena-greska.txt")));
        EXPECT_TRUE(err.contains(c.label)) << c.name << ": " << err.toStdString();
        EXPECT_TRUE(err.contains(c.file)) << c.name;
    }
}

TEST(GuardedStart, EnvironmentDefaultsKeepPresentValues) {
    // The three variables cover the three states: unset, which receives the default "1"; set but
    // empty, which counts as present and stays empty; and set to a value, which is kept.
    unsetenv("OPENBLAS_NUM_THREADS");
    setenv("OMP_NUM_THREADS", "", 1);
    setenv("OPENBLAS_CORETYPE", "Haswell", 1);
    kv::startcheck::set_env_defaults();
    EXPECT_STREQ(std::getenv("OPENBLAS_NUM_THREADS"), "1");
    EXPECT_STREQ(std::getenv("OMP_NUM_THREADS"), "");
    EXPECT_STREQ(std::getenv("OPENBLAS_CORETYPE"), "Haswell");
}

TEST(Startup, ProjectArgumentIsTheFirstExistingKvn) {
    QTemporaryDir dir;
    const QString a = dir.filePath("a.kvn"), b = dir.filePath("B.KVN"), d = dir.filePath("folder.kvn");
    QFile(a).open(QIODevice::WriteOnly);
    QFile(b).open(QIODevice::WriteOnly);
    // A folder with the right extension, to show that the name alone doesn't make a project.
    QDir().mkpath(d);
    struct Case {
        const char* name;
        QStringList args;
        QString want;
    };
    const Case cases[] = {
        {"none", {"kolvena"}, ""},
        {"two files: the first", {"kolvena", a, b}, a},
        {"upper-case extension", {"kolvena", "--x", b}, b},
        {"missing file skipped", {"kolvena", dir.filePath("nema.kvn"), b}, b},
        {"folder skipped", {"kolvena", d}, ""},
        {"program name is not an argument", {a}, ""},
    };
    // QString treats null and empty as equal, so a "not found" result of either kind matches "".
    for (const Case& c : cases) EXPECT_EQ(kv::project_argument(c.args), c.want) << c.name;
}

TEST(Startup, FileArgumentsSplitProjectsFromDrawingsInOrder) {
    // As a desktop passes several selected files: projects and drawings mixed, one missing.
    QTemporaryDir dir;
    const QString p1 = dir.filePath("prvi.kvn"), p2 = dir.filePath("vtori.KVN"), svg = dir.filePath("srce.svg"),
                  png = dir.filePath("logo.png");
    // Empty files are enough, as the sorting here goes by existence and extension, not by
    // contents.
    for (const QString& f : {p1, p2, svg, png}) QFile(f).open(QIODevice::WriteOnly);
    const kv::FileArguments got =
        kv::file_arguments({"kolvena", svg, p1, dir.filePath("nema.svg"), "--selftest", png, p2});
    // Each list keeps the order of the command line. The missing drawing and the --selftest option
    // appear in neither, and vtori.KVN counts as a project despite its upper-case extension.
    EXPECT_EQ(got.projects, QStringList({p1, p2}));
    EXPECT_EQ(got.drawings, QStringList({svg, png}));
    // The drawing ahead of it is passed over, so the result is the first project and not the first
    // existing file.
    EXPECT_EQ(kv::project_argument({"kolvena", svg, p1, p2}), p1);
}

TEST(Startup, DarkPalette) {
    // The cast gives null if the test program runs with a plain QCoreApplication, which has no
    // palette to set.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_TRUE(app);
    kv::dark_palette(*app);
    // Read back from the application, so the checks cover what widgets will get.
    const QPalette p = QApplication::palette();
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Window), QColor(37, 37, 40));
    EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Highlight), QColor(33, 150, 243));
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Text), QColor(120, 120, 120));
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Window), QColor(37, 37, 40));
    // Disabled controls must look dimmer than enabled ones, etching included.
    for (QPalette::ColorRole role : {QPalette::Button, QPalette::Highlight, QPalette::ButtonText})
        EXPECT_LT(p.color(QPalette::Disabled, role).lightness(), p.color(QPalette::Active, role).lightness()) << role;
    // Light is the colour Fusion uses for the etched copy of disabled text; equal lightness is
    // still accepted.
    EXPECT_LE(p.color(QPalette::Disabled, QPalette::Light).lightness(),
              p.color(QPalette::Disabled, QPalette::Text).lightness())
        << "the etch under disabled text must not outshine the text";
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Base), p.color(QPalette::Disabled, QPalette::Window))
        << "a disabled field lies flat on the panel";
    // Qt keeps this style's class private, so it is recognised by its meta-object name instead of
    // a cast.
    EXPECT_STREQ(QApplication::style()->metaObject()->className(), "QFusionStyle");
}

#ifndef _WIN32
TEST(GuardedStart, AsciiTextForToolsWithoutUtf8) {
    struct Case {
        const char* name;
        const char* in;
        const char* want;
    } cases[] = {
        {"ascii stays", "Greska: 12 (ok)", "Greska: 12 (ok)"},
        {"russian block", "\xd0\x93\xd0\xb5\xd1\x88\xd0\xba\xd0\xb0", "Geshka"},
        {"macedonian letters", "\xd0\x83\xd1\x93\xd0\x85\xd1\x9f", "GjgjDzdzh"},
        {"other non-ascii", "\xe2\x99\xa5 ok", "? ok"},
        {"truncated sequence", "a\xd0", "a?"},
    };
    for (const Case& c : cases) EXPECT_EQ(kv::platform::ascii_text(c.in), c.want) << c.name;
}
#endif
