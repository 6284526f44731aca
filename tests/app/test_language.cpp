// Qt's own dialogs speak the program's language: the buttons of the save prompt and of the
// start confirmation, and the labels and buttons of the open dialog, read as they are shown.
#include "machine_fixture.h"

#include "qt_words.h"

#include <QAbstractButton>
#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>

namespace kv::test {
namespace {

// Records the texts of every dialog as it is shown (buttons and labels), then closes it as
// Cancel / No would, so the command that opened it goes no further.
class ShownDialogs : public QObject {
public:
    struct Seen {
        QString cls;
        QStringList buttons, labels;
    };
    ShownDialogs() { qApp->installEventFilter(this); }
    ~ShownDialogs() override { qApp->removeEventFilter(this); }
    std::vector<Seen> seen;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* dlg = qobject_cast<QDialog*>(o);
        if (e->type() != QEvent::Show || !dlg || dlg->property("kv_answered").toBool()) return false;
        dlg->setProperty("kv_answered", true);  // no other answerer touches it
        Seen s{dlg->metaObject()->className(), {}, {}};
        for (const QAbstractButton* b : dlg->findChildren<QAbstractButton*>())
            if (!b->text().isEmpty() && b->isVisibleTo(dlg)) s.buttons << b->text();
        for (const QLabel* l : dlg->findChildren<QLabel*>())
            if (!l->text().isEmpty() && l->isVisibleTo(dlg)) s.labels << l->text();
        seen.push_back(s);
        QTimer::singleShot(0, dlg, [dlg] { dlg->reject(); });
        return false;
    }
};

class Language : public MachineTest {};

TEST_F(Language, SavePromptStartConfirmationAndOpenDialogInMacedonian) {
    ShownDialogs shown;
    add_drawing();
    w->act.a_new->trigger();  // unsaved: the save prompt
    settle();
    connect_sim();
    click(w->job_panel()->b_start);  // the start confirmation
    settle();
    EXPECT_FALSE(w->jobs->running()) << "closed as No";
    w->act.a_open->trigger();  // the open dialog
    settle();

    ASSERT_EQ(shown.seen.size(), 3u);
    EXPECT_EQ(shown.seen[0].cls, "QMessageBox");
    QStringList prompt = shown.seen[0].buttons;
    prompt.sort();
    EXPECT_EQ(prompt, (QStringList{"Ne zacuvuvaj", "Otkazi", "Zacuvaj"}));
    QStringList start = shown.seen[1].buttons;
    start.sort();
    EXPECT_EQ(start, (QStringList{"&Da", "&Ne"}));

    const ShownDialogs::Seen& open = shown.seen[2];
    EXPECT_EQ(open.cls, "QFileDialog") << "Qt's own dialog, not the system's";
    for (const char* label : {"Baraj vo:", "&Ime na fajlot:", "Vid na fajlovi:"})
        EXPECT_TRUE(open.labels.contains(label)) << label << " in " << open.labels.join('|').toStdString();
    for (const char* button : {"&Otvori", "Otkazi"})
        EXPECT_TRUE(open.buttons.contains(button)) << button << " in " << open.buttons.join('|').toStdString();
    // Nothing English is left on the dialog's buttons and labels.
    for (const QStringList& texts : {open.buttons, open.labels})
        for (const QString& t : texts)
            for (const char* en : {"Open", "Cancel", "Look in", "File name", "Files of type"})
                EXPECT_FALSE(QString(t).remove('&').contains(en)) << t.toStdString();
}

TEST(QtWords, EveryStandardButtonHasAText) {
    for (const char* b : {"OK", "Save", "Open", "&Yes", "&No", "Cancel", "Discard", "Close", "Apply"})
        EXPECT_FALSE(qt_word("QPlatformTheme", b).isEmpty()) << b;
    EXPECT_TRUE(qt_word("QPlatformTheme", "no such text").isEmpty());
    EXPECT_TRUE(qt_word("OtherContext", "OK").isEmpty());
}

}  // namespace
}  // namespace kv::test
