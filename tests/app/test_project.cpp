// Projects and settings through the window: the file dialogs, save and reopen, the title's
// " *", the save question, broken projects, failed writes, the recent list and the settings
// store.
#include "doc_fixture.h"

#include "project_file.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QMenu>
#include <QStandardPaths>
#include <QStatusBar>

#include <fstream>

namespace kv::test {
namespace {

using Projects = DocTest;

// Reads the whole file as raw bytes. Binary mode stops line ends being translated, so two results
// can be compared byte for byte. A file that cannot be opened gives an empty string rather than an
// error.
std::string slurp(const QString& path) {
    std::ifstream f(path.toStdString(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), {});
}

TEST_F(Projects, OpenSvgThroughTheDialogSaveAndReopen) {
    const QString drawing = svg("znak.svg", 120, 40);
    {
        Modals m;
        m.file(drawing);
        w->act.a_open->trigger();
        EXPECT_EQ(m.seen, QStringList{"Otvori crtez ili slika"});
    }
    ASSERT_EQ(w->items.size(), 1u);
    // The fields are set directly on the object, so rebuild() has to follow before the item shows
    // them. The negative scale checks that a mirrored object keeps its sign through the file.
    w->items[0]->obj.rot = 30;
    w->items[0]->obj.sx = -1.5;
    w->items[0]->rebuild();
    w->cut_panel()->sp_kerf->setValue(0.35);
    // Called by hand because the title otherwise follows a change only after a delay.
    w->_update_title();
    EXPECT_EQ(w->windowTitle(), "Kolvena - nov proekt *");

    {
        Modals m;
        m.file(dir.filePath("sign"));  // no extension: ".kvn" is added
        EXPECT_TRUE(w->save_project());
        EXPECT_EQ(m.seen, QStringList{"Zacuvaj proekt"});
    }
    const QString saved = dir.filePath("sign.kvn");
    EXPECT_EQ(w->doc().project_path, saved);
    EXPECT_EQ(w->windowTitle(), "Kolvena - sign.kvn");
    EXPECT_EQ(w->statusBar()->currentMessage(), "Zacuvano: " + saved);
    EXPECT_FALSE(QFile::exists(saved + ".tmp"));
    // Copied out now, because new_project() below replaces the document state it belongs to. After
    // reopening, the live fingerprint must equal this copy.
    const QString fp = *w->doc().saved_fp;

    w->new_project();  // nothing unsaved: no question
    EXPECT_TRUE(w->items.empty());
    EXPECT_EQ(w->windowTitle(), "Kolvena - nov proekt");
    // Moves the kerf off 0.35 so that the value seen after opening can only have come from the
    // file. With no object and no project file this change raises no save question, which is why
    // the open dialog is the only one seen below.
    w->cut_panel()->sp_kerf->setValue(0.0);
    {
        Modals m;
        m.file(saved);
        w->act.a_popen->trigger();
        EXPECT_EQ(m.seen, QStringList{"Otvori proekt"});
    }
    ASSERT_EQ(w->items.size(), 1u);
    EXPECT_EQ(w->items[0]->obj.name, "znak.svg");
    EXPECT_EQ(w->items[0]->obj.rot, 30);
    EXPECT_EQ(w->items[0]->obj.sx, -1.5);
    EXPECT_EQ(w->cut_panel()->sp_kerf->value(), 0.35);
    EXPECT_EQ(w->_fingerprint(), fp);
    EXPECT_EQ(w->windowTitle(), "Kolvena - sign.kvn");
    // Opening starts clean: nothing is selected and no undo step leads back to the window's
    // earlier contents.
    EXPECT_TRUE(w->selected_items().empty());
    EXPECT_TRUE(w->doc().undo_steps().empty());
    EXPECT_EQ(console_lines().last(), "Otvoren proekt: " + saved + "  (1 objekti)");
    EXPECT_EQ(w->settings.value("project_dir").toString(), dir.path());
}

// The check for an existing extension must ignore case. Otherwise "BIG.KVN" would be taken as
// having none and would be written as "BIG.KVN.kvn".
TEST_F(Projects, ExtensionInCapitalsIsKept) {
    add_rect(10, 10, 5, 5);
    Modals m;
    m.file(dir.filePath("BIG.KVN"));
    EXPECT_TRUE(w->save_project_as());
    EXPECT_EQ(w->doc().project_path, dir.filePath("BIG.KVN"));
    EXPECT_FALSE(QFile::exists(dir.filePath("BIG.KVN.kvn")));
}

TEST_F(Projects, CancelledSaveDialogSavesNothing) {
    add_rect(10, 10, 5, 5);
    Modals m;
    // An empty name is what Qt's file dialogs return on cancel. The save must then report false
    // and leave both the path and the unsaved state as they were.
    m.file(QString());
    EXPECT_FALSE(w->save_project());
    EXPECT_FALSE(w->doc().project_path);
    EXPECT_TRUE(w->is_dirty());
}

// The unsaved state comes from comparing the present contents with the saved ones, not from a flag
// set on each edit. So feed 300 to 450 is a change, and going back to 300 makes the window
// unchanged again.
TEST_F(Projects, TitleMarksEveryKindOfChange) {
    EXPECT_FALSE(w->is_dirty()) << "a fresh window, whatever the stored settings";
    w->cut_panel()->sp_feed->setValue(450);
    EXPECT_TRUE(w->is_dirty()) << "cut settings belong to the project";
    w->cut_panel()->sp_feed->setValue(300);
    EXPECT_FALSE(w->is_dirty());
    w->start_code = "G21";
    EXPECT_TRUE(w->is_dirty());
    w->start_code.clear();
    ObjItem* it = add_rect(10, 10, 5, 5);
    EXPECT_TRUE(w->is_dirty());
    ASSERT_TRUE(w->_write_project(dir.filePath("t.kvn")));
    EXPECT_FALSE(w->is_dirty());
    // Changes one point in memory by 0.00001 mm, less than the stored precision keeps. The file
    // would come out the same, so this must not count as a change, while the move by 1 just below
    // must.
    it->obj.base[0][1].x += 0.00001;  // below the stored precision
    EXPECT_FALSE(w->is_dirty());
    it->obj.x += 1;
    it->rebuild();
    EXPECT_TRUE(w->is_dirty());
    w->update_preview();  // the title follows 700 ms after planning
    // Polls for up to 3 s, well beyond the 700 ms delay, so a slow machine does not fail the test.
    // The title must keep the file name and gain the star.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->windowTitle() == "Kolvena - t.kvn *"; }, 3000)) << w->windowTitle().toStdString();
}

TEST_F(Projects, SaveQuestionOnlyWithSomethingToLose) {
    // Changed settings alone make the window dirty, yet closing must not ask. The question needs
    // an object or a project file as well.
    w->cut_panel()->sp_kerf->setValue(1.0);  // changed settings, no object, no file
    {
        Modals m;
        EXPECT_TRUE(w->close());
        EXPECT_TRUE(m.seen.isEmpty());
    }
    // The first window has been closed, so the remaining steps need a new one.
    w = std::make_unique<MainWindow>();
    w->show();
    add_rect(10, 10, 5, 5);
    {
        Modals m;
        m.press(QMessageBox::Cancel);
        // Cancel in the question must stop the close itself: close() returns false and the window
        // stays usable for the next step.
        EXPECT_FALSE(w->close());
        EXPECT_EQ(m.seen, QStringList{"Da se zacuvaat promenite vo proektot?"});
    }
    {
        Modals m;
        m.press(QMessageBox::Discard);
        w->new_project();
        EXPECT_TRUE(w->items.empty());
    }
}

TEST_F(Projects, SaveChosenInTheQuestionGoesOnOnlyWhenSaved) {
    add_rect(10, 10, 5, 5);
    {
        Modals m;
        // The answers are used in the order they are queued, first the question and then the file
        // dialog. Choosing Save is not enough to go on: if the save does not happen, the object
        // must still be there.
        m.press(QMessageBox::Save).file(QString());  // then the save dialog is cancelled
        w->new_project();
        EXPECT_EQ(w->items.size(), 1u) << "a cancelled save cancels the new project";
    }
    {
        Modals m;
        m.press(QMessageBox::Save).file(dir.filePath("kept.kvn"));
        w->new_project();
        EXPECT_TRUE(w->items.empty());
        EXPECT_TRUE(QFile::exists(dir.filePath("kept.kvn")));
    }
}

TEST_F(Projects, BrokenProjectsWarnAndLeaveTheDocumentAlone) {
    add_rect(10, 10, 5, 5, 0, "stays");
    w->add_object(CutObject("also", {rect_ring(3, 3)}));
    ASSERT_TRUE(w->_write_project(dir.filePath("mine.kvn")));
    // Changed after the write, so the document differs from its file. That makes the save question
    // appear first in every case below, and it gives the fingerprint a value that a half-loaded
    // project would overwrite.
    w->cut_panel()->sp_feed->setValue(777);
    const std::string fp = w->_fingerprint().toStdString();
    const std::size_t undo = w->doc().undo_steps().size();
    const std::string good = slurp(dir.filePath("mine.kvn"));
    struct Case {
        const char* name;
        std::string text;
    };
    // Each text fails at a different stage. Some are not valid JSON or UTF-8: \xc3 opens a
    // two-byte sequence that \x28 cannot finish. Others parse but hold a wrong type or lack a key.
    // The 100000 nested brackets would exhaust the stack of an unbounded recursive parser, and
    // 1e400 is beyond the largest double, about 1.8e308.
    const Case cases[] = {
        {"truncated", good.substr(0, good.size() - 40)},
        {"bad UTF-8", "{\"objects\": [], \"cut\": {\"mode\": \"\xc3\x28\"}}"},
        {"string for a number", "{\"objects\": [{\"name\": \"a\", \"base\": [], \"x\": \"1\", \"y\": 0, \"sx\": 1, \"sy\": 1, \"rot\": 0}]}"},
        {"object for contours", "{\"objects\": [{\"name\": \"a\", \"base\": {}, \"x\": 1, \"y\": 0, \"sx\": 1, \"sy\": 1, \"rot\": 0}]}"},
        {"deep", "{\"objects\": " + std::string(100000, '[') + std::string(100000, ']') + "}"},
        {"1e400", "{\"cut\": {\"feed\": 1e400}}"},
        {"cut of the wrong type after good objects", "{\"objects\": [], \"cut\": {\"return_home\": \"yes\"}}"},
        {"missing key", "{\"objects\": [{\"name\": \"a\", \"base\": []}]}"},
    };
    for (const Case& c : cases) {
        const QString path = write("broken.kvn", QByteArray::fromStdString(c.text));
        // Listed first so that the last check of the loop means something: a project that fails to
        // open must be taken off the recent list.
        w->_add_recent(path);
        Modals m;
        m.press(QMessageBox::Discard);  // the save question: the document has unsaved changes
        w->open_project(path);
        // The save question is seen[0] and the warning seen[1]. The count is asserted because the
        // next line indexes the second entry.
        ASSERT_EQ(m.seen.size(), 2) << c.name;
        EXPECT_TRUE(m.seen[1].startsWith("Ne mozam da go otvoram proektot:\n" + path + "\n\n")) << c.name;
        EXPECT_EQ(w->items.size(), 2u) << c.name;
        // The fingerprint, undo count and path together show that loading is all or nothing: a
        // file that fails late must not leave its earlier parts in the document.
        EXPECT_EQ(w->_fingerprint().toStdString(), fp) << c.name;
        EXPECT_EQ(w->doc().undo_steps().size(), undo) << c.name;
        EXPECT_EQ(w->doc().project_path, dir.filePath("mine.kvn")) << c.name;
        EXPECT_FALSE(w->_recent().contains(QDir::toNativeSeparators(path))) << c.name << ": forgotten";
    }
}

TEST_F(Projects, ProjectWithoutCutKeepsTheSettingsAndAStrangeModeIsAuto) {
    w->cut_panel()->sp_feed->setValue(555);
    w->open_project(write("nocut.kvn", "{\"objects\": []}"));
    EXPECT_EQ(w->cut_panel()->sp_feed->value(), 555);
    // Moves the mode away from its first entry, so that "auto" below is the result of reading the
    // unknown mode and not simply what was there before.
    w->cut_panel()->cb_mode->setCurrentIndex(1);
    Modals m;
    m.press(QMessageBox::Discard);
    w->open_project(write("mode.kvn", "{\"cut\": {\"mode\": \"sideways\", \"feed\": 20000, \"kerf\": 0.123}}"));
    EXPECT_EQ(w->cut_panel()->cb_mode->currentData().toString(), "auto");
    EXPECT_EQ(w->cut_panel()->sp_feed->value(), 10000) << "clamped by the field";
    EXPECT_EQ(w->cut_panel()->sp_kerf->value(), 0.12) << "rounded by the field";
    // The fields hold 10000 and 0.12 while the file says 20000 and 0.123. The saved state must be
    // taken from the fields after loading, or the project would look changed as soon as it opened.
    EXPECT_FALSE(w->is_dirty());
}

TEST_F(Projects, FailedWriteKeepsTheStarAndTheOldFile) {
    add_rect(10, 10, 5, 5);
    // A name the file system takes, but too long for the temporary file beside it: that one
    // cannot be made (whatever rights the test runs with).
    const QString name = QString(240, 'k') + ".kvn";
    const QString path = dir.filePath(name);
    // Written under a short name and then renamed, because the application could not write to the
    // long name itself. Setting project_path afterwards lets save_project() go straight to that
    // file without a dialog.
    ASSERT_TRUE(w->_write_project(dir.filePath("keep.kvn")));
    ASSERT_TRUE(QFile::rename(dir.filePath("keep.kvn"), path));
    w->doc().project_path = path;
    const std::string old = slurp(path);
    // A second object makes the contents differ from the file, so an overwritten or truncated file
    // would show in the byte comparison below.
    add_rect(30, 10, 5, 5);
    Modals m;
    EXPECT_FALSE(w->save_project());
    ASSERT_EQ(m.seen.size(), 1);
    EXPECT_TRUE(m.seen[0].startsWith("Ne mozam da go zacuvam proektot:\n" + path + "\n\n")) << m.seen[0].toStdString();
    EXPECT_EQ(slurp(path), old);
    w->_update_title();
    EXPECT_EQ(w->windowTitle(), "Kolvena - " + name + " *");
    // Hidden files are listed too, so a temporary file left behind under a dotted name would also
    // be found.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

TEST_F(Projects, RecentListNormalisesKeepsTenAndNumbersTheEntries) {
    // Adds p0 to p10, eleven names for ten places. The newest stands first, so the list runs from
    // p10 down to p1 and p0 is gone.
    for (int i = 0; i < 11; ++i) w->_add_recent(dir.filePath(QString("p%1.kvn").arg(i)));
    QStringList list = w->_recent();
    ASSERT_EQ(list.size(), 10);
    EXPECT_EQ(list.first(), dir.filePath("p10.kvn"));
    EXPECT_FALSE(list.contains(dir.filePath("p0.kvn"))) << "the oldest drops out";
    // The doubled slash and "sub/.." reduce to the path of p5, which is already listed. It must
    // move to the front and not appear twice, giving p5, p10, p9, p8, p7, p6, p4, p3, p2, p1.
    w->_add_recent(dir.path() + "//sub/../p5.kvn");
    list = w->_recent();
    EXPECT_EQ(list.size(), 10);
    EXPECT_EQ(list.first(), dir.filePath("p5.kvn"));
    EXPECT_EQ(list.count(dir.filePath("p5.kvn")), 1);
    const QList<QAction*> acts = w->m_recent->actions();
    ASSERT_EQ(acts.size(), 10);
    EXPECT_EQ(acts[0]->text(), "&1  p5.kvn");
    // The tenth entry gets the key 0, since only one digit can serve as a shortcut. It is p1,
    // because moving p5 to the front dropped nothing.
    EXPECT_EQ(acts[9]->text(), "&0  p1.kvn");
    EXPECT_EQ(acts[0]->toolTip(), dir.filePath("p5.kvn"));
    EXPECT_TRUE(w->m_recent->isEnabled());
    // A listed project that has gone forgets itself when chosen.
    Modals m;
    // None of these files was ever created, so choosing p5 gives one message and removes the
    // entry.
    acts[0]->trigger();
    EXPECT_EQ(m.seen.size(), 1);
    EXPECT_FALSE(w->_recent().contains(dir.filePath("p5.kvn")));
    // An unreadable stored list must count as empty, so that a damaged setting cannot stop the
    // window.
    w->settings.setValue("recent_projects", "not json");
    EXPECT_TRUE(w->_recent().isEmpty());
}

TEST_F(Projects, SettingsGoToTheScratchStoreAndRoundTrip) {
    const QString file = w->settings.fileName();
    EXPECT_TRUE(file.startsWith(QDir::tempPath())) << file.toStdString();
    EXPECT_FALSE(file.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)) &&
                 !file.startsWith(QDir::tempPath()));
    w->cut_panel()->sp_feed->setValue(420);
    w->cut_panel()->sp_kerf->setValue(-0.5);
    w->cut_panel()->sp_sx->setValue(12.5);
    w->cut_panel()->sp_sy->setValue(-3);
    w->cut_panel()->sp_dwell->setValue(4.5);
    w->cut_panel()->cb_return->setChecked(false);
    w->cut_panel()->cb_mode->setCurrentIndex(2);
    w->cut_panel()->sp_margin->setValue(25);
    w->cut_panel()->sp_aw->setValue(800);
    w->cut_panel()->sp_ah->setValue(300);
    w->machine_panel()->cb_baud->setCurrentText("9600");
    w->machine_panel()->cb_step->setCurrentText("0.1");
    w->machine_panel()->sp_jogf->setValue(900);
    w->start_code = "G21 ; почеток";
    w->end_code = "M5";
    // The settings must be in the store once close() returns. In the next line the new window is
    // built before the assignment destroys the old one, so anything written only in the destructor
    // would come too late to be read.
    ASSERT_TRUE(w->close());
    w = std::make_unique<MainWindow>();
    EXPECT_EQ(w->cut_panel()->sp_feed->value(), 420);
    EXPECT_EQ(w->cut_panel()->sp_kerf->value(), -0.5);
    EXPECT_EQ(w->cut_panel()->sp_sx->value(), 12.5);
    EXPECT_EQ(w->cut_panel()->sp_sy->value(), -3);
    EXPECT_EQ(w->cut_panel()->sp_dwell->value(), 4.5);
    EXPECT_FALSE(w->cut_panel()->cb_return->isChecked());
    EXPECT_EQ(w->cut_panel()->cb_mode->currentData().toString(), "bottom");
    EXPECT_EQ(w->cut_panel()->sp_margin->value(), 25);
    EXPECT_EQ(w->canvas->area, QSizeF(800, 300));
    EXPECT_EQ(w->machine_panel()->cb_baud->currentText(), "9600");
    EXPECT_EQ(w->machine_panel()->cb_step->currentText(), "0.1");
    EXPECT_EQ(w->machine_panel()->sp_jogf->value(), 900);
    // The Cyrillic comment checks that text outside ASCII survives the store.
    EXPECT_EQ(w->start_code, "G21 ; почеток");
    EXPECT_EQ(w->end_code, "M5");
    EXPECT_FALSE(w->is_dirty()) << "loaded settings are not a change";
}

TEST_F(Projects, BrokenStoredSettingsFallBackToDefaults) {
    // The window goes first, so that it cannot write its own settings over the broken ones stored
    // below.
    w.reset();
    {
        // The inner block ends the life of this object before the new window is built, and its
        // destructor writes out pending values. Each value fails in its own way: a word for a
        // number, an unknown mode, a baud rate that is not used, and a number too large for a
        // double.
        QSettings s("Kolvena", "Kolvena");
        s.setValue("feed", "fast");
        s.setValue("mode", "sideways");
        s.setValue("baud", "12");
        s.setValue("area_w", "1e400");
    }
    w = std::make_unique<MainWindow>();
    EXPECT_EQ(w->cut_panel()->sp_feed->value(), 300);
    EXPECT_EQ(w->cut_panel()->cb_mode->currentIndex(), 0);
    EXPECT_EQ(w->machine_panel()->cb_baud->currentText(), "115200");
    EXPECT_EQ(w->cut_panel()->sp_aw->value(), 600);
}

}  // namespace
}  // namespace kv::test
