// The G-code export: the same bytes as kolvena-cli for the same drawing and settings, the
// refusals (nothing to cut, a stale path, non-ASCII code, code that changes the machine), cancel, and write failures that
// leave no file behind.
#include "preview_fixture.h"

#include "import.h"
#include "planner.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>

#include <stdexcept>

namespace kv::test {
namespace {

// A frame with a hole and a circle, in mm.
const char* const DRAWING = R"(<svg xmlns="http://www.w3.org/2000/svg" width="200mm" height="100mm" viewBox="0 0 200 100">
<path d="M10 10 H90 V90 H10 Z M30 30 V70 H70 V30 Z"/>
<circle cx="150" cy="50" r="30"/>
</svg>
)";

// A file that cannot be opened comes back as an empty array, just like an empty file. Two missing
// files would therefore compare equal, so a test comparing contents has to check that one side is
// not empty first.
QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives a test its own temporary folder holding the drawing, and runs the window's export into it.
// Because the folder starts with ramka.svg alone, files() shows exactly what an export left
// behind.
class Export : public PreviewTest {
protected:
    void SetUp() override {
        PreviewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        drawing = dir.filePath("ramka.svg");
        QFile f(drawing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The write is buffered; f goes out of scope at the end of SetUp, which flushes and closes
        // the file before a test loads it.
        f.write(DRAWING);
    }
    void TearDown() override {
        box.reset();
        // A test may point last_dir at its temporary folder, which is deleted with the fixture.
        // Removing the key keeps that dead path away from later windows that read the same
        // settings.
        w->settings.remove("last_dir");
        PreviewTest::TearDown();
    }
    // The drawing opened as the window opens a file: named after it and centred in the area.
    void open_drawing() const {
        // The object is placed while it is still a local. After std::move it has been handed over
        // and must not be used, so place_new cannot come second.
        CutObject obj("ramka.svg", load_file(drawing.toStdString()));
        w->place_new(obj);
        w->add_object(std::move(obj));
    }
    // Runs the export, choosing path in its save dialog; a message box after it is recorded
    // in box.
    // before_accept runs after the choice, as whatever else happens on the machine meanwhile.
    std::shared_ptr<ModalSeen> export_to(const QString& path, std::function<void()> before_accept = {}) {
        // A blank record comes first, so box is not null for the caller even when no file dialog
        // opens or the handler below leaves early at its ASSERT.
        box = std::make_shared<ModalSeen>();
        // Registered before export_gcode, because the handler has to act while the dialog is open.
        // path and before_accept are captured by value, so it does not depend on this call's
        // arguments still being alive. An ASSERT inside leaves the lambda, not export_to.
        auto file = on_next_modal([this, path, before_accept](QDialog* d) {
            auto* f = qobject_cast<QFileDialog*>(d);
            ASSERT_TRUE(f) << d->metaObject()->className();
            // Read before selectFile, because selecting a full path in another folder moves the
            // dialog there and the starting folder would be lost.
            dialog_dir = f->directory().absolutePath();
            f->selectFile(path);
            if (before_accept) before_accept();
            // The watch for a following message box is set before accept, since accepting lets the
            // export go on and a warning may open at once. The record replaces the blank one in
            // box.
            auto next = on_next_modal();
            box = next;
            static_cast<QDialog*>(f)->accept();  // QFileDialog's own accept is protected
        });
        w->export_gcode();
        settle();
        // The caller gets the file dialog's own record; what came after the dialog is in box.
        return file;
    }
    // Lists folders as well as files, at the top level of the folder. QDir sorts by name by
    // default, which the comparison with two names in the last test relies on.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot); }

    QTemporaryDir dir;
    QString drawing;
    QString dialog_dir;
    std::shared_ptr<ModalSeen> box;
};

TEST_F(Export, WritesWhatTheCliWrites) {
    // settings and cli describe the same values twice, once as window fields and once as command
    // line arguments, and have to be changed together: sp_kerf at 0.3 pairs with --kerf 0.3. A
    // value left out on both sides also compares the two programs' defaults.
    struct Case {
        const char* name;
        std::function<void()> settings;
        QStringList cli;
    } cases[] = {
        {"built-in settings", [] {}, {}},
        {"every setting changed",
         [this] {
             w->cut_panel()->sp_aw->setValue(800);
             w->cut_panel()->sp_ah->setValue(500);
             w->cut_panel()->sp_kerf->setValue(0.3);
             set_mode("top");
             w->cut_panel()->sp_sx->setValue(5.5);
             w->cut_panel()->sp_sy->setValue(-3);
             w->cut_panel()->cb_return->setChecked(false);
             w->cut_panel()->sp_margin->setValue(15);
             w->cut_panel()->sp_feed->setValue(450);
             w->cut_panel()->sp_dwell->setValue(2.5);
             // The leading spaces, the trailing space and the final newline are deliberate input:
             // both programs get the identical text and have to treat it alike, down to the byte.
             w->start_code = "M3 S1000\n  G4 P1 \n";
             w->end_code = "M5";
         },
         {"--area", "800,500", "--kerf", "0.3", "--mode", "top", "--start", "5.5,-3", "--no-return", "--margin", "15",
          "--feed", "450", "--dwell", "2.5", "--start-code", "M3 S1000\n  G4 P1 \n", "--end-code", "M5"}},
        {"bottom, negative kerf",
         [this] {
             set_mode("bottom");
             w->cut_panel()->sp_kerf->setValue(-0.25);
         },
         {"--mode", "bottom", "--kerf", "-0.25"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old window is destroyed before the next one is built. Assigning the new one directly
        // would construct it while the old one still existed.
        w.reset();
        w = std::make_unique<MainWindow>();
        w->show();
        // The settings come before the drawing, because the drawing is centred in the area as it
        // is at that moment. The second case's 800 by 500 must already be in place.
        c.settings();
        open_drawing();
        // c refers to the array element itself, so &c - cases is its index: the first case writes
        // prozor-0.nc and cli-0.nc. Iterating by value would break this arithmetic.
        const QString mine = dir.filePath(QString("prozor-%1.nc").arg(&c - cases));
        const QString theirs = dir.filePath(QString("cli-%1.nc").arg(&c - cases));
        export_to(mine);
        ASSERT_FALSE(box->seen) << box->text.toStdString();
        box.reset();

        QProcess cli;
        // QProcess passes each list entry as one argument without a shell, so the start code with
        // its spaces and newlines arrives whole.
        cli.start(KOLVENA_CLI, QStringList{"gcode", drawing, "-o", theirs} + c.cli);
        ASSERT_TRUE(cli.waitForFinished(60000));
        ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
        const QByteArray a = read_all(mine), b = read_all(theirs);
        // Guards the comparison below: two unreadable files would both be empty and equal.
        ASSERT_FALSE(a.isEmpty());
        // Compared with == inside EXPECT_TRUE so that a failure prints the first 400 bytes of each
        // side instead of two whole programs.
        EXPECT_TRUE(a == b) << "window:\n" << a.left(400).toStdString() << "\ncli:\n" << b.left(400).toStdString();
        // Checked separately, because both programs writing CRLF line ends would still pass the
        // comparison.
        EXPECT_FALSE(a.contains('\r'));
    }
}

TEST_F(Export, SavedFileIsLoggedAndTheDialogStartsInTheLastFolder) {
    // Set before the export runs, since the dialog takes its starting folder from this key when it
    // opens.
    w->settings.setValue("last_dir", dir.path());
    open_drawing();
    const auto file = export_to(dir.filePath("izlez"));
    ASSERT_TRUE(file->seen);
    EXPECT_EQ(file->title, "Izvezi G-kod");
    EXPECT_EQ(dialog_dir, QDir(dir.path()).absolutePath());
    const QString saved = dir.filePath("izlez.nc");
    EXPECT_TRUE(QFile::exists(saved)) << "a name without extension gets .nc";
    const QString line = "G-kodot e zacuvan: " + QDir::toNativeSeparators(saved);
    EXPECT_TRUE(w->console->toPlainText().contains(line));
    EXPECT_EQ(w->statusBar()->currentMessage(), line);
    EXPECT_EQ(read_all(saved), QByteArray::fromStdString(w->make_gcode().text()));
}

TEST_F(Export, RefusalsBeforeTheFileDialog) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        const char* text;  // the message box's text begins with it
    } cases[] = {
        {"nothing to cut", [] {}, "Nema sto da se izveze."},
        {"planning failed",
         [this] {
             open_drawing();
             // The stub replaces the window's planner, so planning fails whatever the drawing is.
             // The box is expected to begin with the planning message, not with the exception's
             // text.
             w->planning.planner = [](const Polylines&, const Point&, bool, const std::string&, double) -> CutPath {
                 throw std::runtime_error("IllegalArgumentException: bad ring");
             };
         },
         "G-kodot ne e izvezen: patot ne moze da se isplanira"},
        {"non-ASCII end code",
         [this] {
             open_drawing();
             // The Cyrillic letters stand after a semicolon, where G-code holds a comment, so the
             // ASCII rule covers comment text too.
             w->end_code = QString::fromUtf8("M5 ; крај");
         },
         "Start / kraj G-kodot sodrzi znaci nadvor od ASCII"},
        {"start code that resets the machine's settings",
         [this] {
             open_drawing();
             // The command sits on the second line, and the expected message says Linija 2: lines
             // are counted from 1 within the start code, not within the whole program.
             w->start_code = "G21\n$RST=*";
         },
         "G-kodot ne e izvezen. Start kodot: Linija 2: sistemskata komanda $RST=*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.reset();
        w = std::make_unique<MainWindow>();
        w->show();
        c.setup();
        const auto seen = on_next_modal();
        // The action stays enabled even with an empty drawing, so the refusal has to come from the
        // command itself.
        ASSERT_TRUE(w->act.a_export->isEnabled());
        w->act.a_export->trigger();  // the menu entry, Ctrl+E and the tool bar button
        settle();
        ASSERT_TRUE(seen->seen);
        // The class name proves the order: had the export got as far as choosing a file, the first
        // modal would be a QFileDialog.
        EXPECT_EQ(seen->cls, "QMessageBox");
        EXPECT_EQ(seen->title, "Kolvena");
        EXPECT_TRUE(seen->text.startsWith(c.text)) << seen->text.toStdString();
        EXPECT_TRUE(files().filter(".nc").isEmpty());
    }
}

TEST_F(Export, StaleRefusalNamesTheError) {
    open_drawing();
    w->planning.planner = [](const Polylines&, const Point&, bool, const std::string&, double) -> CutPath {
        throw std::runtime_error("IllegalArgumentException: bad ring");
    };
    const auto seen = on_next_modal();
    w->export_gcode();
    // The table above checks how the planning refusal begins; this checks that the exception's
    // what() text is carried further on in the same message.
    EXPECT_TRUE(seen->text.contains("IllegalArgumentException: bad ring"));
}

TEST_F(Export, CancelWritesNothing) {
    open_drawing();
    const auto seen = on_next_modal([](QDialog* d) { d->reject(); });
    w->export_gcode();
    settle();
    EXPECT_TRUE(seen->seen);
    // Compared with the complete listing, so a partial or temporary file under another name would
    // show up as well.
    EXPECT_EQ(files(), QStringList{"ramka.svg"});
    EXPECT_FALSE(w->console->toPlainText().contains("G-kodot e zacuvan"));
}

TEST_F(Export, WriteFailureIsAWarningAndLeavesNoFile) {
    // The chosen folder disappears before the file is written (a removed stick, a network
    // drive gone).
    open_drawing();
    // The folder must exist while the path is being chosen. The hook removes it between that
    // choice and accept, so the failure arises at writing and not in the dialog.
    ASSERT_TRUE(QDir(dir.path()).mkdir("nema"));
    const QString target = dir.filePath("nema/izlez.nc");
    export_to(target, [this] { QDir(dir.filePath("nema")).removeRecursively(); });
    ASSERT_TRUE(box->seen);
    EXPECT_EQ(box->cls, "QMessageBox");
    EXPECT_TRUE(box->text.startsWith("G-kodot ne moze da se zacuva vo " + QDir::toNativeSeparators(target) + ":\n"))
        << box->text.toStdString();
    EXPECT_GT(box->text.size(), QString("G-kodot ne moze da se zacuva vo " + QDir::toNativeSeparators(target) + ":\n").size())
        << "the reason is given";
    EXPECT_EQ(files(), QStringList{"ramka.svg"});
    EXPECT_FALSE(w->console->toPlainText().contains("G-kodot e zacuvan"));
}

TEST_F(Export, FailedRenameLeavesNoTemporaryFile) {
    // A folder stands where the file should go: writing succeeds, moving into place fails.
    open_drawing();
    plan();
    ASSERT_TRUE(QDir(dir.path()).mkdir("zafateno.nc"));
    QString error;
    // Called directly, past the dialog: the failure comes back as false plus a text in error, with
    // no message box involved.
    EXPECT_FALSE(w->write_gcode(dir.filePath("zafateno.nc"), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(files(), QStringList({"ramka.svg", "zafateno.nc"}));
    // The folder standing in the way must survive untouched, with nothing written inside it.
    EXPECT_TRUE(QDir(dir.filePath("zafateno.nc")).isEmpty());
}

}  // namespace
}  // namespace kv::test
