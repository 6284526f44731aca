// The text dialog (typing, preview, OK, symbols, inserted drawings, the record it returns) and
// the window's add_text / edit_text / _text_name around it.
#include "modal_driver.h"
#include "window_fixture.h"

#include "text_dialog.h"
#include "text_tool.h"

#include <QAction>
#include <QCheckBox>
#include <QFontComboBox>
#include <QFontInfo>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <fstream>
#include <functional>

namespace kv::test {
namespace {


// Runs the event loop for the debounce time plus 100 ms, so a timer restarted by the last edit can
// fire. Checks made without this wait still see the outlines from before the edit.
void wait_preview() { QTest::qWait(TextDialog::PREVIEW_MS + 100); }

// Gives the text as whole code points, so a U"" literal can be compared with it one character at a
// time, inserted drawings included.
std::u32string editor_text(const TextDialog& d) { return d._editor_text(); }

class TextDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs without
        // its directory or with another font.
        ASSERT_TRUE(dir.isValid());
        // QFontInfo reports the font the system really matched, not the one asked for. With
        // another match the outlines would differ from machine to machine.
        ASSERT_EQ(QFontInfo(QFont("Arial")).family().toStdString(), "Liberation Sans")
            << "\"Arial\" must resolve to Liberation Sans (install fonts-liberation2)";
    }
    // Writes a closed w x h rectangle. The size in mm equals the viewBox, so one path unit is one
    // mm. The stream closes on return, so the file is complete when the caller reads it.
    QString svg(const char* name, double w, double h) {
        const QString path = dir.filePath(name);
        std::ofstream f(path.toStdString());
        f << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "mm\" height=\"" << h << "mm\" viewBox=\"0 0 "
          << w << " " << h << "\"><path d=\"M0 0 H" << w << " V" << h << " H0 Z\"/></svg>";
        return path;
    }
    // Removed with its contents when the fixture is destroyed. Each test has its own fixture, so
    // equal file names in two tests do not meet.
    QTemporaryDir dir;
};

TEST_F(TextDialogTest, TypingDrawsThePreviewAndEnablesOk) {
    TextDialog d(nullptr, Params{{"text", ""}});
    d.show();
    EXPECT_FALSE(d.b_ok->isEnabled());
    EXPECT_TRUE(d.lbl_size->text().isEmpty());
    d.editor->setFocus();
    QTest::keyClicks(d.editor, "HI");
    QTest::keyClick(d.editor, Qt::Key_Return);
    QTest::keyClicks(d.editor, "yo");
    EXPECT_TRUE(d.polys.empty());  // debounced
    wait_preview();
    EXPECT_FALSE(d.polys.empty());
    EXPECT_TRUE(d.b_ok->isEnabled());
    EXPECT_TRUE(d.lbl_size->text().startsWith("Golemina: ")) << d.lbl_size->text().toStdString();
    EXPECT_TRUE(d.lbl_size->text().endsWith(" mm"));
    EXPECT_EQ(d.params()["text"], "HI\nyo");
    // Building the outlines again from the returned record must give the same polylines, so what
    // was previewed and what is handed out cannot differ.
    EXPECT_EQ(d.polys, make_text_polys(d.params()));
    // Spaces and line breaks only: nothing to cut.
    d.editor->setPlainText("  \n \n ");
    // The outlines of "HI" and "yo" are still held at this point. They must be cleared, not just
    // left unshown, or the dialog would keep outlines that no longer belong to its text.
    wait_preview();
    EXPECT_TRUE(d.polys.empty());
    EXPECT_FALSE(d.b_ok->isEnabled());
    EXPECT_TRUE(d.lbl_size->text().isEmpty());
}

TEST_F(TextDialogTest, ControlsStartFromTheRecordOverTheDefaults) {
    // Each entry tests one way in: "height" and "align" are usable, "spacing" has the wrong type,
    // "line" is a number far out of range, and keys that are absent come from the defaults.
    TextDialog d(nullptr, Params{{"text", "Ab"}, {"height", 42.0}, {"align", 2}, {"spacing", "bad"}, {"line", 1e9}});
    EXPECT_EQ(d.windowTitle(), "Tekst");
    EXPECT_EQ(d.sp_height->value(), 42.0);
    EXPECT_EQ(d.cb_align->currentText(), "Desno");
    EXPECT_EQ(d.sp_spacing->value(), 0.0);  // unusable: the default
    EXPECT_EQ(d.sp_line->value(), 400.0);   // held in the field's range
    // The record has no key for bold, so the tick comes from the defaults.
    EXPECT_TRUE(d.cb_bold->isChecked());
    for (QDoubleSpinBox* s : {d.sp_base_h, d.sp_base_overlap, d.sp_base_margin}) EXPECT_FALSE(s->isEnabled());
    d.cb_base->setChecked(true);
    for (QDoubleSpinBox* s : {d.sp_base_h, d.sp_base_overlap, d.sp_base_margin}) EXPECT_TRUE(s->isEnabled());
    const TextParams p = d.params();
    EXPECT_EQ(p["base"], true);
    EXPECT_EQ(p["height"], 42.0);
    EXPECT_EQ(p["align"], 2);
    // The record that comes out must be readable by the text tool even though the one that went in
    // held a bad value, so the dialog may not pass "bad" through.
    EXPECT_NO_THROW(read_text_params(p));
    // The family named in the record stays, though the box shows the font it resolves to.
    EXPECT_EQ(p["family"], "Arial");
    // Only a font picked in the box replaces the stored family. Writing back the resolved name
    // would turn "Arial" into "Liberation Sans" on a machine like this one.
    d.cb_font->setCurrentFont(QFont("DejaVu Serif"));
    EXPECT_EQ(d.params()["family"], "DejaVu Serif");
}

TEST_F(TextDialogTest, SymbolMenuShowsAmpersandsAndInsertsTheFullWidthForm) {
    TextDialog d;
    d.editor->clear();
    QAction* amp = nullptr;
    int separators = 0;
    for (QAction* a : d.m_symbols->actions()) {
        separators += a->isSeparator();
        // In a Qt menu text a single & marks the shortcut letter, so a visible one has to be
        // doubled. The comparison is with the raw text, where both are still there.
        if (a->text() == QString::fromUtf8("\uFF06   && (i)")) amp = a;
    }
    EXPECT_EQ(separators, 7);
    ASSERT_NE(amp, nullptr);
    amp->trigger();
    // The character from the start of the menu entry goes into the text, not the plain & from its
    // label.
    EXPECT_EQ(editor_text(d), U"\uFF06");
    d.insert_symbol(U'\u2665');
    EXPECT_EQ(d.params()["text"], "\uFF06\u2665");
}

TEST_F(TextDialogTest, InsertedDrawingsComeAndGoWithTheirCharacters) {
    TextDialog d(nullptr, Params{{"text", "A"}});
    // Drawings go in at the editor's cursor. It is moved to the end first, so that they follow the
    // "A" and the expected order below holds.
    QTextCursor c = d.editor->textCursor();
    c.movePosition(QTextCursor::End);
    d.editor->setTextCursor(c);
    d.insert_drawing(svg("prvo.svg", 100, 50));
    d.insert_drawing(svg("vtoro.svg", 20, 40));
    // In the text each drawing is one private-use character, numbered from U+E000 in the order of
    // insertion.
    EXPECT_EQ(editor_text(d), U"A\uE000\uE001");
    wait_preview();
    EXPECT_FALSE(d.polys.empty());
    // Delete the first drawing from the text: only the second record goes out.
    c.setPosition(1);
    // Position 1 lies between "A" and the first drawing, so this removes U+E000. The cursor c is a
    // copy, but it edits the same document as the editor.
    c.deleteChar();
    // The drawing that is left keeps its own character; nothing is renumbered when an earlier one
    // goes.
    EXPECT_EQ(editor_text(d), U"A\uE001");
    TextParams p = d.params();
    ASSERT_EQ(p["inserts"].size(), 1u);
    // The record's key is the UTF-8 form of the drawing's character, which is what ties a place in
    // the text to its polylines.
    EXPECT_EQ(p["inserts"].begin().key(), utf8(U'\uE001'));
    EXPECT_EQ(p["inserts"].begin().value()["name"], "vtoro.svg");
    // Its polylines start at (0, 0): a 20 x 40 rectangle.
    const Box b = bbox(read_inserts(p["inserts"]).begin()->second.polys);
    EXPECT_NEAR(b.minx, 0.0, 1e-9);
    EXPECT_NEAR(b.maxx, 20.0, 1e-3);
    EXPECT_NEAR(b.maxy, 40.0, 1e-3);
    // The freed character is not handed out again.
    d.insert_drawing(svg("treto.svg", 10, 10));
    // U+E000 is free and U+E001 is in use, yet the next one is U+E002. Reusing U+E000 would let
    // one character stand for two drawings within the same edit history.
    EXPECT_NE(editor_text(d).find(U'\uE002'), std::u32string::npos);
    // The editor draws the inserted character from an image resource named "ins" plus the
    // character's code in hex, so each insertion has to register its picture in the document.
    EXPECT_EQ(d.editor->document()->resource(QTextDocument::ImageResource, QUrl("inse002")).isNull(), false);
}

TEST_F(TextDialogTest, AnInsertWithoutItsRecordIsLeftOut) {
    // Two drawing characters, but only U+E000 gets a record below. U+E005 has nothing to draw, so
    // the returned text loses it and keeps the rest in order.
    const std::string text = "A" + utf8(U'\uE005') + "B" + utf8(U'\uE000');
    TextInsert ins{"x.svg", {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}}};
    TextDialog d(nullptr, Params{{"text", text}, {"inserts", {{utf8(U'\uE000'), insert_to_json(ins)}}}});
    EXPECT_EQ(d.params()["text"], "AB" + utf8(U'\uE000'));
}

TEST_F(TextDialogTest, AFileThatFailsWarnsAndInsertsNothing) {
    TextDialog d(nullptr, Params{{"text", "A"}});
    const QString broken = dir.filePath("broken.svg");
    // The path stops in the middle of a line command and the element is never closed. The
    // temporary stream closes at the end of this statement, so the file is on disk before it is
    // opened.
    std::ofstream(broken.toStdString()) << "<svg><path d=\"M 0 0 L";
    QString warned;
    // Has to be set up before the call, because the message box blocks inside insert_drawing until
    // it is answered. That is also why capturing warned by reference works.
    when_shown<QMessageBox>([&](QMessageBox* box) {
        warned = box->text();
        box->accept();
    });
    d.insert_drawing(broken);
    // Two messages are accepted: the broken file may be refused as unreadable, or read as a
    // drawing without lines.
    EXPECT_TRUE(warned.startsWith("Ne mozam da go otvoram fajlot:\n") || warned == "Vo fajlot nema linii.")
        << warned.toStdString();
    // Records and text are both checked, since a character without a record, or a record without
    // its character, would be half an insertion.
    EXPECT_TRUE(d.inserts.empty());
    EXPECT_EQ(editor_text(d), U"A");
}

TEST_F(TextDialogTest, OkRightAfterAChangeReturnsOutlinesOfTheReturnedRecord) {
    TextDialog d(nullptr, Params{{"text", "A"}});
    d.show();
    QTest::keyClicks(d.editor, "BC");
    d.b_ok->click();  // within the debounce
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Fails if OK hands out the outlines from before the typing. The comparison is with the
    // dialog's own record, so it does not matter where in the text the letters landed.
    EXPECT_EQ(d.polys, make_text_polys(d.params()));
}

// Adds nothing to WindowTest, which brings the window w; the separate class only gives these tests
// their own suite name.
class TextWindowTest : public WindowTest {};

TEST_F(TextWindowTest, TextNames) {
    struct Case {
        const char* name;
        std::string text;
        std::string want;
    };
    // White space is collapsed first and the length counted after that. "Dobredojdovte vo nasiot
    // dom" is cut after 20 characters, "Dobredojdovte vo nas", and gets "..."; a text of exactly
    // 20 gets no dots.
    const Case cases[] = {
        {"short", "ТЕКСТ", "Tekst: ТЕКСТ"},
        {"collapsed and cut", "Dobredojdovte  vo\n  nasiot   dom", "Tekst: Dobredojdovte vo nas..."},
        {"exactly 20", "12345678901234567890", "Tekst: 12345678901234567890"},
        {"insert as a box", "I " + utf8(U'\uE000') + " you", "Tekst: I \u25A3 you"},
        {"blank", " \n ", "Tekst: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_name(Params{{"text", c.text}}), c.want);
    }
}

TEST_F(TextWindowTest, AddTextWritesItInTheDialogAndPlacesIt) {
    ASSERT_TRUE(w->act.a_text->isEnabled());
    ASSERT_TRUE(w->objects_panel()->b_add_text->isEnabled());
    EXPECT_FALSE(w->objects_panel()->b_edit_text->isEnabled());
    when_shown<TextDialog>([](TextDialog* d) {
        // Whatever text the dialog opens with has to go first, or the typed letters would be added
        // to it.
        d->editor->clear();
        QTest::keyClicks(d->editor, "Zdravo");
        d->b_ok->click();
    });
    w->objects_panel()->b_add_text->click();
    settle();
    ASSERT_EQ(w->items.size(), 1u);
    const CutObject& o = w->items[0]->obj;
    EXPECT_EQ(o.name, "Tekst: Zdravo");
    ASSERT_TRUE(o.text.has_value());
    EXPECT_EQ((*o.text)["text"], "Zdravo");
    EXPECT_EQ(w->objects_panel()->obj_list->item(0)->text(), "Tekst: Zdravo");
    EXPECT_EQ(w->doc().undo_steps().size(), 1u);
    const auto [ow, oh] = o.size();
    // Centred by its size: half of the width left over goes on the left, and likewise for the
    // height below.
    EXPECT_NEAR(o.x, (w->cut_panel()->sp_aw->value() - ow) / 2, 1e-9);
    EXPECT_NEAR(o.y, (w->cut_panel()->sp_ah->value() - oh) / 2, 1e-9);
    EXPECT_TRUE(w->objects_panel()->b_edit_text->isEnabled());
    // The next add starts from these parameters.
    const Params last = Params::parse(w->settings.value("last_text").toString().toStdString());
    EXPECT_EQ(last["text"], "Zdravo");
    EXPECT_EQ(w->settings.value("last_text").toString().toStdString().find("Zdravo") != std::string::npos, true);
    // Cancel leaves everything as it was.
    when_shown<TextDialog>([](TextDialog* d) {
        // Shows that the stored parameters really reach a new dialog, not just the settings.
        EXPECT_EQ(d->params()["text"], "Zdravo");
        d->reject();
    });
    w->add_text();
    EXPECT_EQ(w->items.size(), 1u);
    EXPECT_EQ(w->doc().undo_steps().size(), 1u);
}

TEST_F(TextWindowTest, EditTextKeepsMirrorRotationAndPlaceAndDropsTheStretch) {
    // These outlines are made from the default text, not from "AB". The checks after the accepted
    // edit look at the outlines built anew from the dialog's record.
    CutObject o(text_name(Params{{"text", "AB"}}), make_text_polys(DEFAULT_PARAMS));
    TextParams p = DEFAULT_PARAMS;
    p["text"] = "AB";
    o.text = p;
    o.sx = -2.0;
    o.sy = 0.5;
    o.rot = 30.0;
    o.x = 40;
    o.y = 60;
    // Adding in this way takes no undo step, so the empty undo list after the cancelled edit
    // speaks for the edit alone.
    w->_add_object(o);
    ObjItem* item = w->items.back();
    // Cancel: no undo step.
    when_shown<TextDialog>([](TextDialog* d) { d->reject(); });
    w->edit_text(item);
    EXPECT_TRUE(w->doc().undo_steps().empty());
    when_shown<TextDialog>([](TextDialog* d) {
        EXPECT_EQ(d->params()["text"], "AB");
        d->editor->setPlainText("ABC DEF");
        d->b_ok->click();
    });
    w->edit_text(item);
    settle();
    const CutObject& e = item->obj;
    EXPECT_EQ(w->doc().undo_steps().size(), 1u);
    EXPECT_EQ(e.name, "Tekst: ABC DEF");
    EXPECT_EQ(w->objects_panel()->obj_list->item(0)->text(), "Tekst: ABC DEF");
    // Only the sign of each scale survives: -2.0 becomes -1 and 0.5 becomes 1. The mirror stays,
    // while the stretch by 2 and the squeeze to half are gone.
    EXPECT_EQ(e.sx, -1.0);
    EXPECT_EQ(e.sy, 1.0);
    EXPECT_EQ(e.rot, 30.0);
    EXPECT_EQ(e.x, 40.0);
    EXPECT_EQ(e.y, 60.0);
    // The new outlines start at (0, 0) in the object's own coordinates, so the unchanged x and y
    // still describe where it stands.
    EXPECT_EQ(bbox(e.base).minx, 0.0);
    EXPECT_EQ(bbox(e.base).miny, 0.0);
    // Anything but a text is left alone.
    ObjItem* plain = add_rect(0, 0, 10, 10);
    // The rectangle has no text record and the next call has no object at all. Neither may open a
    // dialog, as nothing is waiting here to answer it.
    w->edit_text(plain);
    w->edit_text(nullptr);
    EXPECT_EQ(w->doc().undo_steps().size(), 1u);
}

TEST_F(TextDialogTest, AnImageIsInsertedThroughTheTraceDialog) {
    // A black disc with a white hole on white: the trace dialog makes its two contours.
    QImage img(120, 120, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The inner block ends the painter before the image is saved. The hole has the same middle
        // as the disc, (60, 60), with radius 20 against 50.
        QPainter p(&img);
        p.setBrush(Qt::black);
        p.drawEllipse(10, 10, 100, 100);
        p.setBrush(Qt::white);
        p.drawEllipse(40, 40, 40, 40);
    }
    const QString png = dir.filePath("prsten.png");
    ASSERT_TRUE(img.save(png));
    TextDialog d(nullptr, Params{{"text", "A"}});
    QTextCursor c = d.editor->textCursor();
    c.movePosition(QTextCursor::End);
    d.editor->setTextCursor(c);
    // The cancelled round comes first on the same dialog, so the accepted one also shows that
    // cancelling uses up no character: the drawing still gets U+E000.
    for (const bool accept : {false, true}) {
        // Answers the trace dialog as soon as it is up.
        QTimer::singleShot(0, [accept] {
            QWidget* m = QApplication::activeModalWidget();
            ASSERT_NE(m, nullptr);
            auto* dlg = qobject_cast<QDialog*>(m);
            ASSERT_NE(dlg, nullptr);
            accept ? dlg->accept() : dlg->reject();
        });
        d.insert_drawing(png);
        EXPECT_EQ(editor_text(d), accept ? U"A\uE000" : U"A") << (accept ? "accepted" : "cancelled: nothing inserted");
    }
    const TextParams p = d.params();
    ASSERT_EQ(p["inserts"].size(), 1u);
    EXPECT_EQ(p["inserts"].begin().value()["name"], "prsten.png");
    // The outer edge and the hole are both kept in the record, as two polylines of one drawing.
    EXPECT_EQ(read_inserts(p["inserts"]).begin()->second.polys.size(), 2u);
}

}  // namespace
}  // namespace kv::test
