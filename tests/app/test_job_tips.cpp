// The tool tips of Start, "Izvezi G-kod..." and "Prodolzi od tuka" through the window's states
// on the virtual machine: each closed or refusing command names why, and the normal tip comes
// back once it would go.
#include "machine_fixture.h"

#include <QAction>

#include <functional>
#include <stdexcept>

namespace kv::test {
namespace {

using JobTips = MachineTest;

// The normal tip of the resume button. Where resuming is not possible, the table below expects a
// reason, a blank line and then this text, so the button still says what it is for while it is
// disabled.
const QString RESUME_ABOUT =
    "Po prekinato secenje (STOP, greska, izgubena vrska): prodolzi od tockata na patot kade sto stoi "
    "zicata,\nbez start kod i pauza. Se nudi koga masinata e najmnogu 2 mm od patot.";
// Expected both as the whole tip of Start and as the reason in front of the resume tip.
const QString NOT_CONNECTED = "Masinata ne e povrzana.";
const QString RUNNING = "Secenjeto e vo tek.";
const QString NO_STOPPED_JOB = "Nema prekinato secenje za prodolzuvanje.";
// One text for two causes: a wire too far from the path and a position not reported yet. Only the
// first is reached here, by the last row.
const QString WIRE_FAR = "Zicata e podaleku od 2 mm od patot na prekinatoto secenje (ili masinata uste ne ja javila "
                         "pozicijata).";

// The rows form a chain, not independent cases: each enter() starts from the window as the row
// before left it. "stopped on the path" needs the job begun by "running", and "wire moved away"
// needs that stopped job, so a row can't be moved or dropped alone.
TEST_F(JobTips, EachStateNamesWhyACommandWouldNotGo) {
    struct State {
        const char* name;
        std::function<void()> enter;
        // An empty start expects an empty tip on the button, while an empty exporting expects the
        // action's own text. In resume, "offer" is a marker and not a tip: it selects the prefix
        // check at the end of the loop.
        QString start, exporting, resume;  // empty: the normal tip
    };
    // Declared outside the table because two rows share it: "no report yet" creates the port
    // muted, and "idle with a path" unmutes that same port.
    std::shared_ptr<TestPort> port;
    // Has the planner's signature but throws on each call, which makes planning fail without
    // needing a drawing that really can't be cut.
    const auto throwing = [](const Polylines&, const Point&, bool, const std::string&, double) -> CutPath {
        throw std::runtime_error("bad ring");
    };
    const QString stale = "Patot ne moze da se presmeta za momentalniot crtez.\nPopravi go crtezot pa probaj povtorno.";
    const State states[] = {
        {"disconnected, nothing drawn", [] {}, NOT_CONNECTED, "Nema sto da se izveze.", NOT_CONNECTED + "\n\n" + RESUME_ABOUT},
        {"disconnected with a path", [&] { add_drawing(); }, NOT_CONNECTED, "", NOT_CONNECTED + "\n\n" + RESUME_ABOUT},
        {"no report yet",
         [&] {
             port = std::make_shared<TestPort>(10.0);
             port->mute = true;  // before the first status query, so no report comes
             w->grbl->attach(port, "SIM", 115200);
         },
         "Masinata ne e podgotvena (sostojba: ?).\nAko e vo ALARM, pritisni 'Odkluci'.", "",
         NO_STOPPED_JOB + "\n\n" + RESUME_ABOUT},
        {"idle with a path",
         [&] {
             port->mute = false;
             ASSERT_TRUE(wait_for([&] { return w->grbl->state() == "Idle"; }));
         },
         "", "", NO_STOPPED_JOB + "\n\n" + RESUME_ABOUT},
        {"planning failed",
         [&] {
             // The real planner is put back right after update_preview, so the failure lasts only
             // until the next planning and the later rows plan normally.
             const auto keep = w->planning.planner;
             w->planning.planner = throwing;
             w->update_preview();
             w->planning.planner = keep;
         },
         stale, "Patot ne moze da se isplanira za segasniot crtez: nema sto da se izveze.",
         NO_STOPPED_JOB + "\n\n" + RESUME_ABOUT},
        {"nothing drawn",
         [&] {
             w->select_all();
             w->delete_selected();
             w->update_preview();
         },
         "Nema sto da se sece. Otvori crtez.", "Nema sto da se izveze.", NO_STOPPED_JOB + "\n\n" + RESUME_ABOUT},
        {"running",
         [&] {
             w->cut_panel()->sp_sx->setValue(95);
             w->cut_panel()->sp_sy->setValue(95);
             add_drawing();
             start_confirmed();
         },
         RUNNING, "", RUNNING + "\n\n" + RESUME_ABOUT},
        {"stopped on the path",
         [&] {
             // Stops only once the trace has passed x = 110, so there is a job on its way to
             // interrupt and a point on the path to resume from.
             ASSERT_TRUE(wait_for([&] { return !w->trace.empty() && w->trace.back().x > 110; }, 10.0));
             click(w->job_panel()->b_stop);
             ASSERT_TRUE(wait_for([&] { return w->job_panel()->b_resume->isEnabled() && w->grbl->state() == "Idle"; }));
         },
         "", "", "offer"},
        {"wire moved away",
         [&] {
             // One jog at step 10 is well beyond the 2 mm within which resuming is offered. The
             // wait is for the button to go off and for the machine to be idle again.
             w->machine_panel()->cb_step->setCurrentIndex(w->machine_panel()->cb_step->findText("10"));
             w->jog(0, -1);
             ASSERT_TRUE(wait_for([&] { return !w->job_panel()->b_resume->isEnabled() && w->grbl->state() == "Idle"; }));
         },
         "", "", WIRE_FAR + "\n\n" + RESUME_ABOUT},
    };
    for (const State& s : states) {
        SCOPED_TRACE(s.name);
        // An ASSERT inside a lambda leaves only that lambda. This wrapper ends the test as well,
        // so later rows don't run from a state that was never reached.
        ASSERT_NO_FATAL_FAILURE(s.enter());
        settle();
        EXPECT_EQ(w->job_panel()->b_start->toolTip(), s.start);
        // An action without a tip of its own shows its text: the normal tip.
        EXPECT_EQ(w->act.a_export->toolTip(), s.exporting.isEmpty() ? QString("Izvezi G-kod") : s.exporting);
        // Only the beginning is compared, since the rest names the position where the job happened
        // to stop.
        if (s.resume == "offer")
            EXPECT_TRUE(w->job_panel()->b_resume->toolTip().startsWith("Prodolzi go prekinatoto secenje od X"))
                << w->job_panel()->b_resume->toolTip().toStdString();
        else
            EXPECT_EQ(w->job_panel()->b_resume->toolTip(), s.resume);
    }
}

}  // namespace
}  // namespace kv::test
