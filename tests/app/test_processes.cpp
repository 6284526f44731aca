// What only separate processes show: a save killed at any moment leaves a whole project,
// objects copied in one running program paste into another through the system clipboard,
// and kolvena-cli turns a saved project into the program the window would export.
//
// The child processes are this test program itself, run with KOLVENA_TEST_ROLE set; the
// Peer.Role case does the child's part and is skipped in a normal run.
#include "doc_fixture.h"

#include "cut_job.h"
#include "gcode.h"
#include "planner.h"
#include "project_file.h"

#include <QClipboard>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <iostream>
#include <random>
#include <thread>

namespace kv::test {
namespace {

// 300 objects of 200 points each: the size of a 300-letter sign. shift tells the versions
// apart.
std::vector<CutObject> big_project(double shift) {
    std::vector<CutObject> out;
    for (int i = 0; i < 300; ++i) {
        Polyline ring;
        for (int k = 0; k < 199; ++k) {
            const double a = 2 * 3.14159265358979 * k / 199;
            ring.push_back({30 + 25 * std::cos(a) + 0.1234567 * (k % 7), 30 + 40 * std::sin(a)});
        }
        ring.push_back(ring.front());
        CutObject o("bukva " + std::to_string(i), {ring});
        o.x = 10.0 + 70.0 * (i % 30) + shift;
        o.y = 10.0 + 90.0 * (i / 30);
        out.push_back(std::move(o));
    }
    return out;
}

CutSettings some_cut() {
    CutSettings c;
    c.feed = 450.0;
    c.kerf = 0.0;
    c.start_x = 0.0;
    c.start_y = 0.0;
    c.dwell = 1.5;
    c.return_home = true;
    c.mode = "top";
    c.margin = 12.0;
    c.area_w = 600.0;
    c.area_h = 400.0;
    c.start_code = "M3 S1000";
    c.end_code = "M5";
    return c;
}

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), {});
}

// The children's temporary folder, removed with this process: a child killed on purpose
// cannot remove its own scratch settings folder.
QString children_tmp() {
    static const QTemporaryDir dir;
    return dir.path();
}

QProcessEnvironment child_env(const QString& role) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KOLVENA_TEST_ROLE", role);
    env.insert("TMPDIR", children_tmp());
    return env;
}

void start_peer(QProcess& p, const QProcessEnvironment& env) {
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=Peer.Role"});
}

// Waits until the child has said word on its output (after the test runner's own lines).
bool wait_for(QProcess& p, const QByteArray& word, QByteArray* seen = nullptr) {
    QByteArray out;
    while (!out.contains(word))
        if (!p.waitForReadyRead(20000)) break;
        else out += p.readAllStandardOutput();
    if (seen) *seen = out;
    return out.contains(word);
}

// ---- the children's side ----

TEST(Peer, Role) {
    const QString role = qEnvironmentVariable("KOLVENA_TEST_ROLE");
    if (role.isEmpty()) GTEST_SKIP() << "only run as a child of the process tests";
    if (role.startsWith("save:")) {
        // Saves the two versions in turn until killed.
        const std::string path = role.mid(5).toStdString();
        const std::string a = project_text(big_project(0), some_cut()), b = project_text(big_project(5), some_cut());
        std::cout << "saving" << std::endl;
        for (int i = 0;; ++i) write_file_atomic(path, i % 2 ? a : b);
    }
    if (role == "copy") {
        MainWindow w;
        CutObject o("Ж", {rect_ring(20, 10)});
        o.x = 100;
        o.y = 50;
        w._add_object(std::move(o));
        ASSERT_TRUE(w.copy_selected());
        std::cout << "copied" << std::endl;
        QTest::qWait(20000);  // the clipboard's owner answers the other program until killed
    }
    if (role == "paste") {
        MainWindow w;
        w.paste();
        for (const ObjItem* it : w.items) std::cout << "pasted " << it->obj.name << " " << it->obj.x << " " << it->obj.y << std::endl;
    }
}

// ---- the tests ----

TEST(Processes, SaveKilledAtAnyMomentLeavesTheOldOrTheNewProjectWhole) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("big.kvn").toStdString();
    const std::string a = project_text(big_project(0), some_cut()), b = project_text(big_project(5), some_cut());
    ASSERT_GT(a.size(), 1000000u);
    write_file_atomic(path, a);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> wait_ms(0, 120);
    int saw_new = 0;
    for (int round = 0; round < 12; ++round) {
        QProcess child;
        start_peer(child, child_env("save:" + QString::fromStdString(path)));
        ASSERT_TRUE(wait_for(child, "saving")) << "the child did not start";
        std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms(rng)));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        child.waitForFinished(5000);
        const std::string now = slurp(path);
        ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
        EXPECT_NO_THROW(read_project(path));
        saw_new += now == b;
    }
    EXPECT_GT(saw_new, 0) << "the children never finished a save: the kills proved nothing";
}

TEST(Processes, CopyInOneProgramPasteInAnother) {
    if (QStandardPaths::findExecutable("Xvfb").isEmpty()) GTEST_SKIP() << "needs Xvfb for a shared clipboard";
    // The off-screen platform keeps its clipboard in the process; a real X display shares it.
    int n = 80 + static_cast<int>(QCoreApplication::applicationPid() % 100);
    while (QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n)) || QFile::exists(QString("/tmp/.X%1-lock").arg(n))) ++n;
    QProcess xvfb;
    xvfb.setProcessChannelMode(QProcess::MergedChannels);
    xvfb.start("Xvfb", {QString(":%1").arg(n), "-nolisten", "tcp", "-screen", "0", "640x480x24"});
    ASSERT_TRUE(xvfb.waitForStarted(5000));
    const bool up = QTest::qWaitFor([&] { return QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n)); }, 10000);
    ASSERT_TRUE(up) << "Xvfb did not come up";
    QProcessEnvironment env = child_env("copy");
    env.insert("DISPLAY", QString(":%1").arg(n));
    env.insert("QT_QPA_PLATFORM", "xcb");
    QProcess copier, paster;
    start_peer(copier, env);
    ASSERT_TRUE(wait_for(copier, "copied"));
    env.insert("KOLVENA_TEST_ROLE", "paste");
    start_peer(paster, env);
    ASSERT_TRUE(paster.waitForFinished(30000));
    const QByteArray out = paster.readAllStandardOutput();
    copier.kill();
    copier.waitForFinished(5000);
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    EXPECT_TRUE(out.contains("pasted Ж 110 60")) << out.toStdString();
}

TEST(Processes, CliTurnsAProjectIntoTheWindowsProgram) {
    QTemporaryDir dir;
    std::vector<CutObject> objs = big_project(0);
    objs.resize(3);
    objs[1].rot = 30;
    objs[2].sx = -1;
    CutSettings cut = some_cut();
    cut.kerf = 0.3;
    const QString proj = dir.filePath("sign.kvn");
    write_file_atomic(proj.toStdString(), project_text(objs, cut));

    const auto expected = [&](double feed) {
        // The window cuts the objects as it reads them back from the file.
        const Polylines c = kerfed_contours(read_project(proj.toStdString()).objects, *cut.kerf, [](const std::string&) {});
        const CutPath p = plan_path(c, {*cut.start_x, *cut.start_y}, *cut.return_home, *cut.mode, *cut.margin);
        return make_gcode(p, feed, *cut.dwell, *cut.start_code, *cut.end_code).text();
    };
    const auto run = [&](QStringList extra) {
        QProcess cli;
        cli.start(KOLVENA_CLI, QStringList{"gcode", proj, "-o", dir.filePath("out.nc")} + extra);
        EXPECT_TRUE(cli.waitForFinished(60000));
        EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
        return slurp(dir.filePath("out.nc").toStdString());
    };
    EXPECT_EQ(run({}), expected(450));
    EXPECT_EQ(run({"--feed", "200"}), expected(200)) << "an option beats the project's setting";

    // A project saved with corner pauses on: the CLI pauses where the window's program does.
    cut.corner_dwell = 0.5;
    cut.corner_angle = 45;
    write_file_atomic(proj.toStdString(), project_text(objs, cut));
    const Polylines c = kerfed_contours(read_project(proj.toStdString()).objects, *cut.kerf, [](const std::string&) {});
    const CutPath p = plan_path(c, {*cut.start_x, *cut.start_y}, *cut.return_home, *cut.mode, *cut.margin);
    EXPECT_EQ(run({}), make_gcode(p, 450, *cut.dwell, *cut.start_code, *cut.end_code, CornerDwell{0.5, 45}).text());

    const QString bad = dir.filePath("bad.kvn");
    write_file_atomic(bad.toStdString(), "{\"objects\": 5}");
    QProcess broken;
    broken.start(KOLVENA_CLI, {"gcode", bad});
    broken.waitForFinished(30000);
    EXPECT_EQ(broken.exitCode(), 1);
}

}  // namespace
}  // namespace kv::test
