// Objects out of the work area's reach (beyond 1000 times its size) are refused by the
// window's import, paste and text commands, with the document left as it was.
#include "doc_fixture.h"

#include "modal_driver.h"
#include "text_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <functional>

namespace kv::test {
namespace {

using TooFar = DocTest;

const QString TOO_FAR = "Objektot e predaleku od rabotnata povrsina.";


TEST_F(TooFar, ImportOfAnAbsurdlyLargeDrawingIsRefused) {
    w->cut_panel()->sp_aw->setValue(600);
    w->cut_panel()->sp_ah->setValue(400);
    const QString huge = svg("huge.svg", 2e6, 10);  // 2 km wide, centred: 1000 km out on each side
    const QString fine = svg("fine.svg", 500, 10);
    Modals m;
    w->_open_paths({huge, fine});
    settle();
    ASSERT_EQ(m.seen.size(), 1);
    EXPECT_EQ(m.seen[0], "Ne mozam da go otvoram fajlot:\n" + huge + "\n\n" + TOO_FAR);
    ASSERT_EQ(w->items.size(), 1u) << "the next file is still taken";
    EXPECT_EQ(w->items[0]->obj.name, "fine.svg");
}

TEST_F(TooFar, PasteOfFarRecordsIsRefused) {
    w->cut_panel()->sp_aw->setValue(600);
    w->cut_panel()->sp_ah->setValue(400);
    const std::string far =
        "[{\"name\": \"far\", \"base\": [[[0, 0], [10, 0], [10, 10], [0, 0]]], \"x\": 700000, \"y\": 0, \"sx\": 1, "
        "\"sy\": 1, \"rot\": 0, \"text\": null}]";
    auto* data = new QMimeData;
    data->setData(Document::CLIP_MIME, QByteArray::fromStdString(far));
    QApplication::clipboard()->setMimeData(data);
    Modals m;
    w->paste();
    settle();
    ASSERT_EQ(m.seen.size(), 1);
    EXPECT_EQ(m.seen[0], "Objektite ne se zalepeni.\n\n" + TOO_FAR);
    EXPECT_TRUE(w->items.empty());
    EXPECT_TRUE(w->doc().undo_steps().empty());

    // On a larger area the same records are within reach.
    w->cut_panel()->sp_aw->setValue(1000);
    w->paste();
    settle();
    EXPECT_EQ(m.seen.size(), 1);
    EXPECT_EQ(w->items.size(), 1u);
}

TEST_F(TooFar, TextWiderThanTheReachIsRefused) {
    w->cut_panel()->sp_aw->setValue(10);
    w->cut_panel()->sp_ah->setValue(10);
    when_shown<TextDialog>([](TextDialog* d) {
        d->editor->setPlainText("WWWWWWWWWW");  // 5 m letters: about 45 m wide, 10 m is the reach
        d->sp_height->setValue(5000);
        d->b_ok->click();
    });
    Modals m;
    w->add_text();
    settle();
    ASSERT_EQ(m.seen.size(), 1);
    EXPECT_EQ(m.seen[0], TOO_FAR);
    EXPECT_TRUE(w->items.empty());
    EXPECT_TRUE(w->doc().undo_steps().empty());
}

}  // namespace
}  // namespace kv::test
