// The machine box as a user meets it: the port list and the virtual machine's row, connecting,
// the state and position display, the lines that jogging and the buttons send, manual
// commands, an alarm and its unlock, the start and end code dialog, and the enabled state of
// every control in each state of the machine.
#include "machine_fixture.h"

#include "gcode_dialog.h"

#include <QAction>
#include <QGraphicsPathItem>
#include <QLineEdit>
#include <QStatusBar>

namespace kv::test {
namespace {

using Panel = MachineTest;

// The combo box must mirror Grbl::list_ports() entry for entry. The last entry's data, "SIM", is
// the key that other tests select by; its text is only what the user reads.
TEST_F(Panel, PortListEndsWithTheVirtualMachine) {
    const auto ports = Grbl::list_ports();
    ASSERT_EQ(w->machine_panel()->cb_port->count(), static_cast<int>(ports.size()));
    const int last = w->machine_panel()->cb_port->count() - 1;
    EXPECT_EQ(w->machine_panel()->cb_port->itemData(last).toString(), "SIM");
    EXPECT_EQ(w->machine_panel()->cb_port->itemText(last), "SIM - Virtuelna masina (simulacija)");
}

// The stored port is read when a window is built, so each stored value is checked on a second
// MainWindow made after the setting is written.
TEST_F(Panel, StoredPortIsSelectedAgainAndRefreshKeepsTheSelection) {
    w->settings.setValue("port", "SIM");
    auto fresh = std::make_unique<MainWindow>();
    EXPECT_EQ(fresh->machine_panel()->cb_port->currentData().toString(), "SIM");
    EXPECT_FALSE(fresh->machine_panel()->sim_row->isHidden());
    fresh.reset();
    w->settings.setValue("port", "/dev/no-such-port");
    fresh = std::make_unique<MainWindow>();
    EXPECT_EQ(fresh->machine_panel()->cb_port->currentIndex(), 0) << "a port that is gone leaves the first entry";
    fresh.reset();
    // Takes the made-up port out of the settings again, so it does not outlive this check.
    w->settings.remove("port");

    // The second half uses the fixture's own window: refreshing the list must leave the selected
    // port selected, not fall back to the first entry.
    select_port("SIM");
    click(w->machine_panel()->b_refresh);
    EXPECT_EQ(w->machine_panel()->cb_port->currentData().toString(), "SIM");
}

TEST_F(Panel, SimSpeedRowFollowsThePortAndSetsTheSpeedAtOnce) {
    select_port("SIM");
    EXPECT_FALSE(w->machine_panel()->sim_row->isHidden());
    // On a computer without serial ports SIM is the only entry and index 0 is SIM itself, so
    // hiding the row can be checked only when there is another entry.
    if (w->machine_panel()->cb_port->count() > 1) {
        w->machine_panel()->cb_port->setCurrentIndex(0);
        EXPECT_TRUE(w->machine_panel()->sim_row->isHidden());
        select_port("SIM");
    }
    EXPECT_EQ(w->machine_panel()->cb_sim->currentText(), "1x");
    select_sim_speed("20x");
    EXPECT_DOUBLE_EQ(w->grbl->sim_speed(), 20.0) << "set while disconnected too";
}

// Covers a whole round trip: what the window shows once connected, and that a second click on the
// same button takes all of it back.
TEST_F(Panel, ConnectingToSimShowsIdleAtZeroAndTheBanner) {
    connect_sim();
    EXPECT_EQ(w->machine_panel()->lbl_status->text(), status_html("#e0e0e0", "Podgotvena", "0.00", "0.00"));
    EXPECT_TRUE(w->marks.machine_item->isVisible());
    EXPECT_EQ(w->marks.machine_item->pos(), QPointF(0, 0));
    EXPECT_TRUE(console_has("Povrzano na SIM (115200)"));
    EXPECT_TRUE(console_has("Grbl 1.1h ['$' for help]"));
    EXPECT_EQ(w->machine_panel()->b_connect->text(), "Prekini");

    // The connect button is now the disconnect button. The marker must go with the connection,
    // since no position is known any more.
    click(w->machine_panel()->b_connect);
    EXPECT_FALSE(w->grbl->connected());
    EXPECT_EQ(w->machine_panel()->lbl_status->text(), "Nepovrzano");
    EXPECT_FALSE(w->marks.machine_item->isVisible());
    EXPECT_EQ(w->machine_panel()->b_connect->text(), "Povrzi");
    EXPECT_TRUE(console_has("Vrskata e prekinata."));
}

// Two different failures: a port that can't be opened, and no port to choose at all. Each has its
// own message.
TEST_F(Panel, ConnectFailuresAreWarnedAndLeaveTheWindowDisconnected) {
    // The path is given as both text and data, like a listed port, so it can be selected and
    // connected to in the usual way although no such device exists.
    w->machine_panel()->cb_port->addItem("/nonexistent/ttyKV", "/nonexistent/ttyKV");
    select_port("/nonexistent/ttyKV");
    click(w->machine_panel()->b_connect);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(boxes.seen[0].text.startsWith("Ne mozam da se povrzam na /nonexistent/ttyKV:\n"));
    EXPECT_GT(boxes.seen[0].text.size(), QString("Ne mozam da se povrzam na /nonexistent/ttyKV:\n").size())
        << "the failure's own text follows";
    EXPECT_FALSE(w->grbl->connected());
    EXPECT_EQ(w->machine_panel()->b_connect->text(), "Povrzi");

    // An empty list has no current entry, so the click must end in the hint to plug in the machine
    // and not in an attempt to open a port with no name.
    w->machine_panel()->cb_port->clear();
    click(w->machine_panel()->b_connect);
    EXPECT_EQ(boxes.last(), "Nema izbran port. Prikluci ja masinata i pritisni ↻.");
}

// What each control sends, byte for byte, through a port that records the link's writes.
struct SentCase {
    const char* name;
    const char* button;  // a jog caption, or "zero", "home", "unlock", "setzero"
    // Chosen in the step list for each row, but only the jog rows depend on it; the other rows
    // expect the same line whatever the step.
    const char* step;
    double feed;  // mm/min
    // The expected line without its line feed; the test adds that when it looks through the raw
    // bytes.
    const char* line;
};
// In a jog, the step becomes a signed distance with three decimals on one axis and zero on the
// other: Y- at step 0.1 gives X0.000 Y-0.100. The feed is written without decimals. Going to zero
// is a G1 at the jog feed, so it is a cutting move and not a rapid one. Rows run in order on one
// connection, so the machine's position carries over from row to row.
const SentCase SENT_CASES[] = {
    {"XPlusStep10", "X+", "10", 600, "$J=G91 G21 X10.000 Y0.000 F600"},
    {"YMinusStepTenth", "Y-", "0.1", 600, "$J=G91 G21 X0.000 Y-0.100 F600"},
    {"XMinusStep5", "X-", "5", 1250, "$J=G91 G21 X-5.000 Y0.000 F1250"},
    {"YPlusStep100", "Y+", "100", 10000, "$J=G91 G21 X0.000 Y100.000 F10000"},
    {"GoToZeroCutsAtJogFeed", "zero", "10", 750, "G90 G1 X0 Y0 F750"},
    {"Home", "home", "10", 600, "$H"},
    {"Unlock", "unlock", "10", 600, "$X"},
    {"SetZeroHere", "setzero", "10", 600, "G10 L20 P1 X0 Y0"},
};

TEST_F(Panel, ControlsSendTheirLines) {
    // At 1000 times real speed the moves take next to no time. The way back to zero is about 100
    // mm after the jogs, some 8 s at 750 mm/min in real time.
    auto port = connect_test_port(1000);
    for (const SentCase& c : SENT_CASES) {
        SCOPED_TRACE(c.name);
        w->machine_panel()->cb_step->setCurrentText(c.step);
        w->machine_panel()->sp_jogf->setValue(c.feed);
        QPushButton* b = nullptr;
        const QString cap = c.button;
        // Four names stand for fixed buttons; anything else is looked up as a caption among the
        // jog buttons. An unknown name leaves b null and is caught by the assertion below.
        if (cap == "zero") b = w->machine_panel()->b_gozero;
        else if (cap == "home") b = w->machine_panel()->b_home;
        else if (cap == "unlock") b = w->machine_panel()->b_unlock;
        else if (cap == "setzero") b = w->machine_panel()->b_setzero;
        else
            for (QPushButton* j : w->machine_panel()->jog_buttons)
                if (j->text() == cap) b = j;
        ASSERT_NE(b, nullptr);
        // A disabled button ignores clicks, so without this check a wrong enabled state would show
        // up only as a timeout further down.
        ASSERT_TRUE(b->isEnabled());
        // The count is taken before the click, so the wait ends on a new line and back() can't be
        // the line of the previous row.
        const std::size_t before = port->lines().size();
        click(b);
        ASSERT_TRUE(wait_for([&] { return port->lines().size() > before; }));
        EXPECT_EQ(port->lines().back(), c.line);
        // lines() gives the text split up; the raw bytes are searched too, because only they show
        // what stands between the line and its line feed.
        EXPECT_NE(port->written().find(std::string(c.line) + "\n"), std::string::npos) << "one line feed, no CR";
        EXPECT_TRUE(wait_for([&] { return console_has(QString("> ") + c.line); }));
        // Let the machine come to rest before the next command.
        EXPECT_TRUE(wait_for([&] { return w->grbl->state() == "Idle"; }));
    }
}

// The order is part of the contract: other tests here pick buttons by index, [2] for X+ and [0]
// for Y+. The step of 10 and the feed of 600 are the defaults that give those jogs their length
// and duration.
TEST_F(Panel, JogPadOrderAndSize) {
    QStringList caps;
    for (QPushButton* b : w->machine_panel()->jog_buttons) {
        caps << b->text();
        EXPECT_EQ(b->size(), QSize(52, 40));
    }
    EXPECT_EQ(caps, QStringList({"Y+", "X-", "X+", "Y-"}));
    EXPECT_EQ(w->machine_panel()->cb_step->currentText(), "10");
    EXPECT_EQ(w->machine_panel()->sp_jogf->value(), 600.0);
}

// Return sends the trimmed text and clears the field, but only when connected; otherwise the typed
// command is kept so it can be sent later.
TEST_F(Panel, ManualCommandField) {
    w->cmd->setText("G0 X5");
    QTest::keyClick(w->cmd, Qt::Key_Return);
    EXPECT_EQ(w->cmd->text(), "G0 X5") << "nothing connected: the text stays";

    auto port = connect_test_port(1000);
    // An empty entry and one of spaces go first, then a real command with spaces around it. Since
    // the final comparison covers the whole list of lines, a blank line sent by either would show
    // up there.
    w->cmd->clear();
    QTest::keyClick(w->cmd, Qt::Key_Return);
    w->cmd->setText("   ");
    QTest::keyClick(w->cmd, Qt::Key_Return);
    w->cmd->setText("  G0 X5  ");
    QTest::keyClick(w->cmd, Qt::Key_Return);
    EXPECT_TRUE(w->cmd->text().isEmpty());
    ASSERT_TRUE(wait_for([&] { return console_has("> G0 X5"); }));
    // The link's own reading of the machine's settings at connect comes first.
    EXPECT_EQ(port->lines(), std::vector<std::string>({"$$", "G0 X5"})) << "blank entries send nothing";
}

TEST_F(Panel, AlarmShowsRedRefusesStartAndUnlockSendsX) {
    add_drawing();
    // Real speed is needed here: the jog must still be moving when the reset arrives, because a
    // reset at rest raises no such alarm.
    auto port = connect_test_port(1.0);
    w->machine_panel()->cb_step->setCurrentText("100");
    click(w->machine_panel()->jog_buttons[2]);  // X+, 10 s at 600 mm/min
    // Waits until the motion is reported before resetting; sending the reset straight after the
    // click could overtake the start of the jog.
    ASSERT_TRUE(wait_for([&] { return w->grbl->state() == "Jog"; }));
    w->grbl->realtime("\x18");  // a reset in motion: the controller no longer trusts its position
    ASSERT_TRUE(wait_for([&] { return w->machine_panel()->lbl_status->text().contains("ALARM"); }));
    EXPECT_TRUE(w->machine_panel()->lbl_status->text().startsWith("<span style='color:#ff5252'>ALARM</span>"));
    EXPECT_TRUE(console_has("ALARM:3  (pritisni 'Odkluci' za da prodolzis)"));
    EXPECT_TRUE(w->cons_w->isVisible()) << "an alarm opens the console";
    EXPECT_EQ(w->statusBar()->currentMessage(), "ALARM:3  (pritisni 'Odkluci' za da prodolzis)");

    // Start stays enabled in an alarm and answers with the reason and the way out, instead of
    // being greyed out without a word.
    click(w->job_panel()->b_start);
    EXPECT_EQ(boxes.last(), "Masinata ne e podgotvena (sostojba: Alarm).\nAko e vo ALARM, pritisni 'Odkluci'.");
    EXPECT_FALSE(w->jobs->running());

    click(w->machine_panel()->b_unlock);
    ASSERT_TRUE(wait_for([&] { return console_has("> $X"); }));
    // The port's answer reaches the label only with a later status report, so this is waited for
    // and not read at once.
    EXPECT_TRUE(wait_for([&] { return w->machine_panel()->lbl_status->text().contains("Podgotvena"); }));
    EXPECT_EQ(port->lines().back(), "$X");
}

// Being connected is not enough to start. With the port muted no status report arrives, the state
// stays "?", and Start must refuse just as it does in an alarm.
TEST_F(Panel, StartBeforeTheFirstReportNamesTheStateQuestionMark) {
    add_drawing();
    auto port = std::make_shared<TestPort>(1.0);
    port->mute = true;
    w->grbl->attach(port, "SIM", 115200);
    w->update_ui();
    click(w->job_panel()->b_start);
    EXPECT_EQ(boxes.last(), "Masinata ne e podgotvena (sostojba: ?).\nAko e vo ALARM, pritisni 'Odkluci'.");
}

TEST_F(Panel, LogOpensTheConsoleOnlyForErrorLines) {
    struct LogCase {
        const char* line;
        // Whether the line opens the console; the same flag also decides whether it appears in the
        // status bar.
        bool opens;
    };
    // The pairs show how narrow the match is: "greska mala" in lower case is an ordinary line,
    // while "GRESKA:" and "Greska pri prakjanje" are errors, and "Povrzano" stays quiet while a
    // lost connection does not.
    const LogCase cases[] = {
        {"Povrzano na SIM (115200)", false}, {"[MSG:Caution: Unlocked]", false}, {"greska mala", false},
        {"GRESKA: error:20", true},           {"ALARM:1", true},                  {"Vrskata e izgubena: x", true},
        {"Greska pri prakjanje: y", true},
    };
    for (const LogCase& c : cases) {
        SCOPED_TRACE(c.line);
        // Console and status bar are reset for each line. Without this, a line that opens the
        // console would leave it open and the next quiet line would fail.
        w->act.a_console->setChecked(false);
        w->statusBar()->clearMessage();
        w->log(c.line);
        EXPECT_EQ(console_lines().back(), c.line);
        EXPECT_EQ(w->act.a_console->isChecked(), c.opens);
        EXPECT_EQ(w->statusBar()->currentMessage(), c.opens ? QString(c.line) : QString());
    }
}

// The dialog is modal, so the click on its button does not return until the dialog is closed. The
// timer that fills it in and closes it must therefore be started before the click.
TEST_F(Panel, GcodeDialogEditsBothCodesOnlyOnOk) {
    w->start_code = "M3 S1000";
    w->end_code = "M5";
    auto edit = [&](bool ok) {
        QTimer::singleShot(50, [&, ok] {
            auto* dlg = qobject_cast<GcodeDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            EXPECT_EQ(dlg->windowTitle(), "Start / kraj G-kod");
            // The fields must open with the codes in use. In the second round this also shows that
            // the cancelled edit left nothing behind.
            EXPECT_EQ(dlg->ed_start->toPlainText(), w->start_code);
            EXPECT_EQ(dlg->ed_end->toPlainText(), w->end_code);
            dlg->ed_start->setPlainText("M3 S500\n\nG4 P1 ");
            dlg->ed_end->setPlainText("M5\n");
            ok ? dlg->accept() : dlg->reject();
        });
        ASSERT_TRUE(w->cut_panel()->b_codes->isEnabled());
        click(w->cut_panel()->b_codes);
    };
    // Cancel comes first, while the old codes are still there to be lost; the same typed text is
    // then accepted. Blank lines and the trailing space must survive, as the codes are stored as
    // typed.
    edit(false);
    EXPECT_EQ(w->start_code, "M3 S1000");
    EXPECT_EQ(w->end_code, "M5");
    edit(true);
    EXPECT_EQ(w->start_code, "M3 S500\n\nG4 P1 ") << "kept unchanged";
    EXPECT_EQ(w->end_code, "M5\n");
}

// ---- the enabling table ----

enum class State { disconnected, idle, running, paused, alarm };

// One row for each machine state, with what every group of controls must show in it. The name
// becomes part of the test's name.
struct UiCase {
    const char* name;
    State state;
    const char* connect_text;
    bool ports;    // port and baud lists
    bool machine;  // machine_widgets
    bool start, pause, stop, preview;
    const char* pause_text;
    // Only a prefix, because the position that follows the state in the label differs while the
    // machine moves.
    const char* status_prefix;  // start of the status label
};

// Stop is enabled whenever there is a connection, even when idle, and pause only during a job.
// Paused differs from running only in its texts. Alarm has the same enabled controls as idle,
// since unlocking and the refusing Start must stay within reach.
const UiCase UI_CASES[] = {
    {"Disconnected", State::disconnected, "Povrzi", true, false, false, false, false, true, "⏸ Pauza", "Nepovrzano"},
    {"Idle", State::idle, "Prekini", false, true, true, false, true, true, "⏸ Pauza",
     "<span style='color:#e0e0e0'>Podgotvena</span>"},
    {"Running", State::running, "Prekini", false, false, false, true, true, false, "⏸ Pauza",
     "<span style='color:#66bb6a'>Raboti</span>"},
    {"Paused", State::paused, "Prekini", false, false, false, true, true, false, "▶ Prodolzi",
     "<span style='color:#ffa726'>Pauza</span>"},
    {"Alarm", State::alarm, "Prekini", false, true, true, false, true, true, "⏸ Pauza",
     "<span style='color:#ff5252'>ALARM</span>"},
};

// Combines the window fixture with a table row as parameter, so each state runs as its own test on
// a fresh window.
class EnablingTable : public MachineTest, public ::testing::WithParamInterface<UiCase> {
protected:
    // Brings the window into the state by the same clicks a user would make. A drawing must
    // already be there, or Start would have nothing to cut.
    void reach(State s) {
        if (s == State::disconnected) return;
        // At real speed the job and the jog last long enough for the checks to find the machine
        // still moving.
        connect_sim("1x");
        if (s == State::running || s == State::paused) {
            start_confirmed();
            ASSERT_TRUE(wait_for([&] { return w->machine_panel()->lbl_status->text().contains("Raboti"); }));
        }
        // Pause is reached through running, so this block relies on the one above having started
        // the job and seen it run.
        if (s == State::paused) {
            click(w->job_panel()->b_pause);
            ASSERT_TRUE(wait_for([&] { return w->machine_panel()->lbl_status->text().contains("Pauza"); }));
        }
        // Same way into the alarm as in the unlock test: 100 mm at the default 600 mm/min takes 10
        // s, and the reset falls in the middle of it.
        if (s == State::alarm) {
            w->machine_panel()->cb_step->setCurrentText("100");
            click(w->machine_panel()->jog_buttons[0]);
            ASSERT_TRUE(wait_for([&] { return w->grbl->state() == "Jog"; }));
            w->grbl->realtime("\x18");
            ASSERT_TRUE(wait_for([&] { return w->machine_panel()->lbl_status->text().contains("ALARM"); }));
        }
    }
};

TEST_P(EnablingTable, ControlsFollowTheState) {
    const UiCase& c = GetParam();
    add_drawing();
    // The handles belong to a selection. With nothing selected, the loop over them at the end
    // could have nothing to check.
    w->items.front()->setSelected(true);
    settle();
    // Needed for the disconnected row, where reach() returns at once: the speed row is expected to
    // show in each state and does so only with SIM selected.
    select_port("SIM");
    reach(c.state);
    // A paused job is still a job, so the handles stay hidden in both states.
    const bool running = c.state == State::running || c.state == State::paused;

    EXPECT_EQ(w->machine_panel()->b_connect->text(), c.connect_text);
    EXPECT_EQ(w->machine_panel()->cb_port->isEnabled(), c.ports);
    EXPECT_EQ(w->machine_panel()->cb_baud->isEnabled(), c.ports);
    // The exact count guards the loop below, which would pass without checking anything on an
    // empty list. A control added to or taken from the group needs this number changed as well.
    ASSERT_EQ(w->machine_panel()->machine_widgets.size(), 9u);
    for (QWidget* m : w->machine_panel()->machine_widgets) EXPECT_EQ(m->isEnabled(), c.machine) << m->metaObject()->className();
    EXPECT_EQ(w->job_panel()->b_start->isEnabled(), c.start);
    EXPECT_EQ(w->job_panel()->b_pause->isEnabled(), c.pause);
    EXPECT_EQ(w->job_panel()->b_stop->isEnabled(), c.stop);
    EXPECT_EQ(w->playback()->b_preview->isEnabled(), c.preview);
    EXPECT_EQ(w->job_panel()->b_pause->text(), c.pause_text);
    EXPECT_TRUE(w->machine_panel()->lbl_status->text().startsWith(c.status_prefix)) << w->machine_panel()->lbl_status->text().toStdString();
    EXPECT_EQ(w->marks.machine_item->isVisible(), c.state != State::disconnected);
    // These controls only prepare a later action and send no motion themselves, so they stay
    // usable in all five states, even during a job.
    for (QWidget* always : std::initializer_list<QWidget*>{w->machine_panel()->b_refresh, w->machine_panel()->cb_sim, w->machine_panel()->cb_step, w->machine_panel()->sp_jogf})
        EXPECT_TRUE(always->isEnabled());
    EXPECT_FALSE(w->machine_panel()->sim_row->isHidden());
    for (QGraphicsItem* h : w->handles) EXPECT_EQ(h->isVisible(), !running) << "handles hidden during a job";
}

// Names each test after its row, such as States/EnablingTable.ControlsFollowTheState/Paused.
// GoogleTest needs these names to be unique and made of letters, digits and underscores, so a new
// row's name can't hold spaces.
INSTANTIATE_TEST_SUITE_P(States, EnablingTable, ::testing::ValuesIn(UI_CASES),
                         [](const ::testing::TestParamInfo<UiCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kv::test
