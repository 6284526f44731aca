// The window's frame as a user meets it: title, menus, shortcuts, console, side panel,
// following of list and canvas selection, Del and undo.
#include "window_fixture.h"

#include "grbl.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGraphicsPathItem>
#include <QGroupBox>
#include <QLabel>
#include <QTextBlock>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>

namespace kv::test {
namespace {

using Frame = WindowTest;

TEST_F(Frame, FreshWindowIsNamedAndEmpty) {
    EXPECT_EQ(w->windowTitle(), "Kolvena");
    EXPECT_TRUE(w->items.empty());
    EXPECT_TRUE(w->doc().undo_steps().empty());
    // The handles exist from the start and are merely hidden, so code that walks w->handles can do
    // so without a selection.
    for (QGraphicsItem* h : w->handles) EXPECT_FALSE(h->isVisible());
    EXPECT_EQ(w->dim_label->text(), "  Izbrano: -  ");
    for (QWidget* p : w->objects_panel()->prop_widgets) EXPECT_FALSE(p->isEnabled());
}

TEST_F(Frame, MenusInOrder) {
    QStringList titles;
    for (QAction* a : w->menuBar()->actions()) titles << a->text();
    EXPECT_EQ(titles, QStringList({"&Fajl", "&Pogled", "&Uredi", "&Pomos"}));
    QStringList edit;
    // Index 2 is the Uredi menu in the order checked just above. Separators are skipped, so
    // regrouping the entries does not fail the test, but reordering them does.
    for (QAction* a : w->menuBar()->actions()[2]->menu()->actions())
        if (!a->isSeparator()) edit << a->text();
    EXPECT_EQ(edit, QStringList({"Vrati (Ctrl+Z)", "Iseci", "Kopiraj", "Zalepi", "Dupliraj", "Selektiraj se",
                                 "Izbrisi (Delete)", "Rotiraj 90° desno", "Rotiraj 90° levo", "Rotiraj 180°",
                                 "Kalibracija na kerf..."}));
    // A shortcut on the action would work across the window and take the key away from the number
    // fields, where Del has to edit text.
    EXPECT_TRUE(w->act.a_delete->shortcut().isEmpty()) << "Del lives on the canvas";
}

TEST_F(Frame, MenuCommandsAreLiveAndButtonsFollowTheSelection) {
    // Checked while the window is still empty: these entries are not greyed out for lack of
    // objects or a selection, so their commands have to cope with that themselves.
    for (QAction* a : {w->act.a_text, w->act.a_shape, w->act.a_export, w->act.a_new, w->act.a_popen, w->act.a_save, w->act.a_saveas, w->act.a_open,
                       w->act.a_cut, w->act.a_copy, w->act.a_paste, w->act.a_dup})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    add_rect(100, 100, 40, 30);
    add_rect(200, 100, 40, 30);
    // Both rectangles are selected, which is what enables the buttons for joining and splitting
    // below; settle lets the panel catch up with the selection first.
    w->select_all();
    settle();
    // b_edit_text: the selection holds no text object.
    EXPECT_FALSE(w->objects_panel()->b_edit_text->isEnabled());
    EXPECT_TRUE(w->objects_panel()->b_open->isEnabled());
    EXPECT_TRUE(w->objects_panel()->b_dup->isEnabled());
    for (QPushButton* b : {w->objects_panel()->b_split, w->objects_panel()->b_weld, w->objects_panel()->b_compose}) EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
    EXPECT_TRUE(w->objects_panel()->b_delete->isEnabled());
    EXPECT_TRUE(w->objects_panel()->b_mirror_h->isEnabled());
}

TEST_F(Frame, ConsoleHiddenUntilCtrlK) {
    EXPECT_FALSE(w->cons_w->isVisible());
    QTest::keyClick(w.get(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(w->cons_w->isVisible());
    // The menu entry's check mark has to follow the shortcut, or the menu would show the wrong
    // state after Ctrl+K.
    EXPECT_TRUE(w->act.a_console->isChecked());
    QTest::keyClick(w.get(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_FALSE(w->cons_w->isVisible());
}

TEST_F(Frame, ConsoleKeepsTheLast2000Lines) {
    for (int i = 0; i < 2100; ++i) w->console->appendPlainText(QString("red %1").arg(i));
    EXPECT_EQ(w->console->document()->blockCount(), 2000);
    EXPECT_EQ(w->console->document()->firstBlock().text(), "red 100");
}

TEST_F(Frame, DeleteKeyOnlyOnTheCanvas) {
    add_rect(100, 100, 40, 30);
    // The key goes to the field with focus. If Del were handled for the whole window, the selected
    // rectangle would vanish here.
    w->objects_panel()->sp_x->setFocus();
    QTest::keyClick(w->objects_panel()->sp_x, Qt::Key_Delete);
    EXPECT_EQ(w->items.size(), 1u) << "Del in a field edits the field";
    w->canvas->setFocus();
    QTest::keyClick(w->canvas, Qt::Key_Delete);
    settle();
    EXPECT_TRUE(w->items.empty());
    // Deleting has to update three places together: the items, the list in the side panel and the
    // handles around the former selection.
    EXPECT_EQ(w->objects_panel()->obj_list->count(), 0);
    for (QGraphicsItem* h : w->handles) EXPECT_FALSE(h->isVisible());
}

TEST_F(Frame, DeleteMenuEntryWorksFromAnywhereAndUndoBringsBack) {
    add_rect(100, 100, 40, 30, 0, "a");
    add_rect(200, 100, 40, 30, 0, "b");
    // Focus sits in a number field on purpose: the menu entry deletes the selected object from
    // there, while the Del key would not.
    w->objects_panel()->sp_y->setFocus();
    w->act.a_delete->trigger();
    ASSERT_EQ(w->items.size(), 1u);
    // The object added last is the selected one, so b goes and a stays.
    EXPECT_EQ(w->items[0]->obj.name, "a");
    QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
    settle();
    ASSERT_EQ(w->items.size(), 2u);
    // The restored object returns to its old row, 1, and not just to any place in the list; the
    // order of the list is the order of the document.
    EXPECT_EQ(w->objects_panel()->obj_list->item(1)->text(), "b");
    // Undo brings the objects back without a selection, so a second Delete would not hit them by
    // accident.
    EXPECT_TRUE(w->selected_items().empty());
}

TEST_F(Frame, ListAndCanvasSelectionFollowEachOther) {
    ObjItem* a = add_rect(100, 100, 40, 30, 0, "a");
    ObjItem* b = add_rect(200, 100, 40, 30, 0, "b");
    // Adding an object makes it current, so after two additions the list stands on row 1.
    EXPECT_EQ(w->objects_panel()->obj_list->currentRow(), 1);
    w->objects_panel()->obj_list->setCurrentRow(0);
    settle();
    EXPECT_TRUE(a->isSelected());
    EXPECT_FALSE(b->isSelected());
    // The number field has to show the object picked in the list: a lies at x = 100, b at 200.
    EXPECT_DOUBLE_EQ(w->objects_panel()->sp_x->value(), 100);
    // Ctrl+click adds b; the list shows the first selected in document order.
    press(at(220, 115), Qt::LeftButton, Qt::ControlModifier);
    // The point (220, 115) is the middle of b: 200 + 40/2 and 100 + 30/2. Press and release at the
    // same spot make a click, not a drag.
    release(at(220, 115), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(a->isSelected());
    EXPECT_TRUE(b->isSelected());
    EXPECT_EQ(w->objects_panel()->obj_list->currentRow(), 0);
    // b was clicked last, but selected_item goes by document order, so a remains the one that the
    // fields describe.
    EXPECT_EQ(w->selected_item(), a);
}

TEST_F(Frame, UndoKeepsTheLast30StepsAsDeepCopies) {
    ObjItem* it = add_rect(100, 100, 40, 30);
    // x is written straight into the object and each push stores the state at that moment. Pushes
    // 0 to 34 against a depth of 30 leave the states 5 to 34, which is why the front one holds x =
    // 5.
    for (int i = 0; i < 35; ++i) {
        it->obj.x = i;
        w->doc().push_undo();
    }
    ASSERT_EQ(w->doc().undo_steps().size(), Document::UNDO_DEPTH);
    EXPECT_EQ(w->doc().undo_steps().front()[0].x, 5.0) << "the oldest went first";
    // Emptying the live object's contours would also empty the stored step if the two shared their
    // data.
    it->obj.base.clear();
    EXPECT_FALSE(w->doc().undo_steps().back()[0].base.empty()) << "a snapshot owns its contours";
}

TEST_F(Frame, PathItemsLetClicksThrough) {
    // These drawings lie above the objects. If they accepted mouse buttons, a click on a line of
    // the path would no longer reach the object beneath it.
    for (QGraphicsPathItem* p : {w->marks.cut_item, w->marks.lead_item, w->marks.start_item, w->marks.machine_item, w->marks.trace_item,
                                 w->marks.done_item, w->marks.wire_item})
        EXPECT_EQ(p->acceptedMouseButtons(), Qt::NoButton);
    EXPECT_FALSE(w->marks.machine_item->isVisible());
    EXPECT_FALSE(w->marks.wire_item->isVisible());
    EXPECT_EQ(w->marks.cut_item->zValue(), 20);
    // The higher value is drawn on top, so the wire at 31 stays visible over the cut path at 20.
    EXPECT_EQ(w->marks.wire_item->zValue(), 31);
}

TEST_F(Frame, SidePanelHoldsFourBoxesAndNeverScrollsSideways) {
    auto* scroll = w->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_GE(scroll->width(), 380);
    EXPECT_LE(scroll->width(), 440);
    QStringList boxes;
    // Direct children only: a group box nested inside one of the four would otherwise appear in
    // the list. The titles come in the order in which the boxes became children.
    for (QGroupBox* g : scroll->widget()->findChildren<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly))
        boxes << g->title();
    EXPECT_EQ(boxes, QStringList({"Objekti", "Postavki za secenje", "Masina (GRBL)", "Secenje"}));
}

TEST_F(Frame, AreaFieldsSetTheCanvasArea) {
    w->cut_panel()->sp_aw->setValue(1200);
    // Just the width was changed; the height of 400 is the default and must not be disturbed by
    // it.
    EXPECT_EQ(w->canvas->area, QSizeF(1200, 400));
}

// close() returns whether the window accepted the close event; with no job running there is no
// question to hold it up.
TEST_F(Frame, CloseWithoutJobGoesAhead) { EXPECT_TRUE(w->close()); }


TEST_F(Frame, ErrorLinesOpenTheConsoleAndReachTheStatusBar) {
    struct Case {
        const char* line;
        bool alarm;
    };
    // The match is by exact prefix with case respected: GRESKA, Greska, ALARM and the lost
    // connection count, while lower case alarm does not.
    const Case cases[] = {{"ok", false},
                          {"GRESKA na linija 3: G1 X (error:2)", true},
                          {"ALARM:1", true},
                          {"Vrskata e izgubena: port", true},
                          {"Greska: predolga linija", true},
                          {"alarm:1 (lower case is not an error line)", false}};
    for (const Case& c : cases) {
        // Console and status bar are put back before each line, so an error from the previous case
        // cannot make the next one pass.
        w->act.a_console->setChecked(false);
        w->statusBar()->clearMessage();
        w->log(c.line);
        EXPECT_EQ(w->console->document()->lastBlock().text(), c.line);
        EXPECT_EQ(w->act.a_console->isChecked(), c.alarm) << c.line;
        // Compares two truth values: an ordinary line must not appear in the status bar, whatever
        // else may be shown there.
        EXPECT_EQ(w->statusBar()->currentMessage() == c.line, c.alarm) << c.line;
    }
}

TEST_F(Frame, LinkLinesReachTheConsole) {
    ASSERT_TRUE(w->grbl);
    // The reply needs a running event loop, so the wait below uses qWait and not a plain sleep. It
    // gives up after 100 rounds of 20 ms, about 2 s, and ends early once the banner is there.
    w->grbl->open_port("SIM", 115200);
    // The banner comes from the link's worker through a queued connection.
    for (int i = 0; i < 100 && !w->console->toPlainText().contains("Grbl"); ++i) QTest::qWait(20);
    EXPECT_TRUE(w->console->toPlainText().contains("Grbl")) << w->console->toPlainText().toStdString();
    // Closing the window must also close the link; w still exists afterwards, so its state can be
    // read.
    EXPECT_TRUE(w->close());
    EXPECT_FALSE(w->grbl->connected());
}

}  // namespace
}  // namespace kv::test
