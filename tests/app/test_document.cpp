// Object commands as a user meets them: opening drawings (several at once, failures, open
// lines), copy / cut / paste / duplicate through the system clipboard, undo depth and the
// names of text objects.
#include "doc_fixture.h"

#include "object_record.h"

#include <QClipboard>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStatusBar>

namespace kv::test {
namespace {

using Document = DocTest;

TEST_F(Document, ThreeFilesOneFailingPlacesTheOthersCentredWithOneUndoStepEach) {
    const QString a = svg("a.svg", 40, 20), bad = write("b.dxf", "this is no drawing"), c = svg("c.svg", 900, 10);
    Modals modals;
    w->_open_paths({a, bad, c});
    ASSERT_EQ(w->items.size(), 2u);
    ASSERT_EQ(modals.seen.size(), 1);
    EXPECT_TRUE(modals.seen[0].startsWith("Ne mozam da go otvoram fajlot:\n" + bad + "\n\n")) << modals.seen[0].toStdString();
    // One step for each object placed; the file that fails adds none.
    EXPECT_EQ(w->doc().undo_steps().size(), 2u);
    for (const ObjItem* it : w->items) {
        const auto [wd, ht] = it->obj.size();
        // Centred in the 600 x 400 area: a.svg gets x (600 - 40) / 2 = 280, and c.svg, 900 wide,
        // gets -150, so it hangs over equally on both sides and isn't clamped to the edge.
        EXPECT_NEAR(it->obj.x, (600 - wd) / 2, 1e-9) << it->obj.name;  // even the one wider than the area
        EXPECT_NEAR(it->obj.y, (400 - ht) / 2, 1e-9);
    }
    EXPECT_EQ(w->items[0]->obj.name, "a.svg");
    EXPECT_EQ(w->objects_panel()->obj_list->item(1)->text(), "c.svg");
    EXPECT_TRUE(console_lines().contains("Vneseno: a.svg  (40.0 x 20.0 mm, 1 konturi)")) << console_lines().join('|').toStdString();
    EXPECT_EQ(w->settings.value("last_dir").toString(), dir.path());
    EXPECT_TRUE(w->items[1]->isSelected());
    EXPECT_FALSE(w->items[0]->isSelected());
}

TEST_F(Document, OpenLinesAreLoggedOnlyWhenDropped) {
    Modals modals;
    w->_open_paths({lines_only_svg("lines.svg")});
    ASSERT_EQ(w->items.size(), 1u) << "a drawing of open lines only keeps them";
    EXPECT_EQ(w->items[0]->obj.base.size(), 2u);
    for (const QString& l : console_lines()) EXPECT_FALSE(l.contains("Ignorirani")) << l.toStdString();
    // The last argument adds an open line to a closed shape. Now there is something to cut without
    // it, so the line is dropped and logged.
    w->_open_paths({svg("mixed.svg", 30, 30, true)});
    EXPECT_EQ(console_lines().last(),
              "  Ignorirani 1 otvoreni linii (oznaki, krstinja) - zicata ne moze da gi sece bez da go presece materijalot.");
    EXPECT_TRUE(modals.seen.isEmpty());
}

TEST_F(Document, EmptyDrawingAndImageEachWarnAndTheLoopGoesOn) {
    const QString empty = write("empty.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10mm\" height=\"10mm\"/>");
    // The extension in capitals must still count as an image: the warning expected is the one for
    // pictures, not the one for drawings.
    const QString img = write("photo.JPG", "not really");
    Modals modals;
    // The good file comes last, so its object proves that neither warning ended the loop.
    w->_open_paths({empty, img, svg("ok.svg", 10, 10)});
    ASSERT_EQ(modals.seen.size(), 2);
    EXPECT_TRUE(modals.seen[0].startsWith("Vo fajlot nema linii za secenje:\n" + empty)) << modals.seen[0].toStdString();
    EXPECT_TRUE(modals.seen[1].startsWith("Ne mozam da ja otvoram slikata:\n" + img)) << "images go to the tracer";
    EXPECT_EQ(w->items.size(), 1u);
}

TEST_F(Document, CopyThenPasteThreeTimesStepsTenMillimetres) {
    add_rect(100, 50, 20, 10, 0, "a");
    add_rect(200, 50, 20, 10, 0, "b");
    w->select_all();
    ASSERT_TRUE(w->copy_selected());
    EXPECT_EQ(w->statusBar()->currentMessage(), "Kopirani 2 objekti.");
    EXPECT_EQ(QApplication::clipboard()->text(), "a, b");
    for (int k = 1; k <= 3; ++k) {
        w->paste();
        // Each paste adds two objects at indexes 2k and 2k + 1, moved 10 * k from the copied
        // originals. At k = 3 there are 8 objects, and the newest pair is at 6 and 7, with x 130
        // for a and y 80 for b.
        ASSERT_EQ(w->items.size(), 2u + 2u * k);
        EXPECT_DOUBLE_EQ(w->items[2 * k]->obj.x, 100 + 10.0 * k);
        EXPECT_DOUBLE_EQ(w->items[2 * k + 1]->obj.y, 50 + 10.0 * k);
        EXPECT_EQ(w->selected_items().size(), 2u) << "exactly the pasted ones";
        EXPECT_TRUE(w->items[2 * k]->isSelected());
    }
    w->select_all();
    w->copy_selected();  // a new copy starts again at 10 mm
    w->paste();
    // The last object copied is the third paste of b at x 230; the first paste of the new copy
    // adds 10, not 40.
    EXPECT_DOUBLE_EQ(w->items.back()->obj.x, 200 + 30 + 10);
}

TEST_F(Document, CutThenPastePutsThemBackTenMillimetresOff) {
    add_rect(100, 50, 20, 10);
    const std::size_t undo_before = w->doc().undo_steps().size();
    w->cut_selected();
    EXPECT_TRUE(w->items.empty());
    EXPECT_EQ(w->doc().undo_steps().size(), undo_before + 1);
    w->paste();
    ASSERT_EQ(w->items.size(), 1u);
    EXPECT_DOUBLE_EQ(w->items[0]->obj.x, 110);
    EXPECT_DOUBLE_EQ(w->items[0]->obj.y, 60);
}

TEST_F(Document, PasteWithoutOurDataChangesNothing) {
    add_rect(100, 50, 20, 10);
    const std::size_t undo_before = w->doc().undo_steps().size();
    QApplication::clipboard()->setText("just words");
    w->paste();
    EXPECT_EQ(w->statusBar()->currentMessage(), "Nema kopirani objekti.");
    auto* bad = new QMimeData;
    bad->setData(kv::Document::CLIP_MIME, "[{\"name\": \"x\"}]");  // a record without its fields
    // The clipboard takes ownership of the object, so the test doesn't delete it.
    QApplication::clipboard()->setMimeData(bad);
    w->paste();
    EXPECT_EQ(w->items.size(), 1u);
    EXPECT_EQ(w->doc().undo_steps().size(), undo_before);
    // A refused paste mustn't use up a step of the offset; the next good one would otherwise land
    // 20 mm off.
    EXPECT_EQ(w->doc().paste_count(), 0);
}

TEST_F(Document, ClipboardCarriesRoundedRecordsWithNonAsciiEscaped) {
    CutObject o("Ж", {{{0, 0}, {1.234567, 0}, {1.234567, 1}, {0, 1}, {0, 0}}});
    o.x = 10.123456789;
    w->_add_object(o);
    w->copy_selected();
    const QByteArray bytes = QApplication::clipboard()->mimeData()->data(kv::Document::CLIP_MIME);
    EXPECT_TRUE(bytes.startsWith("[{\"name\": \"\\u0416\", \"base\": [[[0.0, 0.0], [1.2346, 0.0]")) << bytes.toStdString();
    // Below 0 as a signed char means 128 or more as a byte, so this holds only if the data is pure
    // ASCII. The cast matters where plain char is unsigned.
    for (char c : bytes) EXPECT_GE(static_cast<signed char>(c), 0);
    w->paste();
    // Rounded to four decimals on the way through the clipboard: 1.234567 becomes 1.2346.
    EXPECT_DOUBLE_EQ(w->items.back()->obj.base[0][1].x, 1.2346);
    EXPECT_EQ(w->items.back()->obj.name, "Ж");
}

TEST_F(Document, DuplicateKeepsFullPrecisionAndThePasteCount) {
    CutObject o("d", {{{0, 0}, {1.234567, 0}, {1.234567, 1}, {0, 1}, {0, 0}}});
    w->_add_object(o);
    w->copy_selected();
    w->paste();
    w->duplicate_selected();
    ASSERT_EQ(w->items.size(), 3u);
    EXPECT_EQ(w->items[2]->obj.base[0][1].x, 1.2346) << "the duplicate of the rounded paste";
    w->items[2]->setSelected(false);
    w->items[0]->setSelected(true);
    w->duplicate_selected();
    // Item 0 is the original with its unrounded outline, and duplicating doesn't go through the
    // rounded record, so all six decimals survive.
    EXPECT_EQ(w->items[3]->obj.base[0][1].x, 1.234567);
    EXPECT_DOUBLE_EQ(w->items[3]->obj.x, 10);
    // Two duplicates were made as well, but only the paste counts.
    EXPECT_EQ(w->doc().paste_count(), 1);
}

TEST_F(Document, OnlyTheLast30StepsUndo) {
    for (int i = 0; i < 31; ++i) w->add_object(CutObject("r", {rect_ring(5, 5)}));
    // 31 additions make 31 steps, and the oldest is thrown away. Thirty undos therefore take away
    // objects 31 to 2 and leave the first, whose step is gone.
    EXPECT_EQ(w->doc().undo_steps().size(), 30u);
    for (int i = 0; i < 30; ++i) w->undo();
    EXPECT_EQ(w->items.size(), 1u);
    EXPECT_EQ(w->statusBar()->currentMessage(), "Vrateno.");
    w->undo();
    EXPECT_EQ(w->statusBar()->currentMessage(), "Nema sto da se vrati.");
}

}  // namespace
}  // namespace kv::test
