// The live preview as the user sees it: one planning run per burst of edits, the drawn path,
// the info text with length, estimate and outside warning, the traverse line field, the
// machine trace, kerf failures, and a failed planning run that marks the path stale (export
// and job start then refuse).
#include "machine_fixture.h"
#include "preview_fixture.h"

#include "planner.h"

#include <QGraphicsPathItem>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTest>

#include <limits>
#include <stdexcept>

namespace kv::test {
namespace {

using Preview = PreviewTest;

// Ends the info text of a path inside the area; compared as a whole, so markup and spaces count.
const QString LEGEND = "<span style='color:#ef5350'>━ rez po formata</span> &nbsp; "
                       "<span style='color:#ffa726'>╍ vlez / vrakjanje</span>";
// Comes last in the info text, so the tests look for it with endsWith.
const QString OUTSIDE = "<br><b style='color:#ff5252'>⚠ Del od patot e nadvor od rabotnata povrsina!</b>";

TEST_F(Preview, HundredMillimetresAtThreeHundredWithFiveSecondsPause) {
    hundred_mm_example();
    // 100 mm at 300 mm/min takes 20 s, and the pause adds 5 s.
    EXPECT_EQ(w->cut_panel()->lbl_info->text(), "Dolzina na rez: 100 mm<br>Proceneto vreme: ~0:25<br>" + LEGEND);
    EXPECT_FALSE(w->path_stale);
}

TEST_F(Preview, EmptyPathInvitesToOpenADrawing) {
    struct Case {
        const char* name;
        // The cases share one window and run in order. The second object's two points coincide, so
        // it has no length to cut.
        std::function<void()> setup;
    } cases[] = {
        {"no objects", [] {}},
        {"an object of one point", [this] { put(CutObject("tocka", {{{0, 0}, {0, 0}}}), 50, 50); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        plan();
        EXPECT_TRUE(w->segs.empty());
        EXPECT_EQ(w->cut_panel()->lbl_info->text(), "Otvori SVG ili DXF crtez za da pocnes.");
        EXPECT_TRUE(w->marks.cut_item->path().isEmpty());
        EXPECT_FALSE(w->playback()->b_preview->isEnabled());
    }
}

// A path point is the start itself (the first lead begins there), so the start field puts a
// point exactly where each case needs it.
TEST_F(Preview, OutsideWarningBeyondOneHundredthOfAMillimetre) {
    struct Case {
        const char* name;
        double sx, sy;  // mm; the area is 600 x 400
        bool warned;
    } cases[] = {
        {"0.01 left", -0.01, 10, false}, {"0.02 left", -0.02, 10, true},   {"0.01 below", 10, -0.01, false},
        {"0.02 below", 10, -0.02, true}, {"0.01 right", 600.01, 10, false}, {"0.02 right", 600.02, 10, true},
        {"0.01 above", 10, 400.01, false}, {"0.02 above", 10, 400.02, true},
    };
    // The square lies well inside the area, so only the start point can bring up the warning.
    put(square(50), 200, 150);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The start fields have to accept values below zero and beyond the area with two decimals;
        // a spin box would otherwise clamp or round them and the case would test another point.
        w->cut_panel()->sp_sx->setValue(c.sx);
        w->cut_panel()->sp_sy->setValue(c.sy);
        plan();
        // An empty path has no warning either, so the cases without one would pass for the wrong
        // reason.
        ASSERT_FALSE(w->segs.empty());
        EXPECT_EQ(w->cut_panel()->lbl_info->text().endsWith(OUTSIDE), c.warned) << w->cut_panel()->lbl_info->text().toStdString();
    }
}

TEST_F(Preview, ABurstOfEditsPlansOnce) {
    int runs = 0;
    // Counts the calls and still plans for real, so the path can be checked at the end.
    w->planning.planner = [&runs](const Polylines& p, const Point& s, bool r, const std::string& m, double mg) {
        ++runs;
        return plan_path(p, s, r, m, mg);
    };
    put(square(40), 100, 100);
    for (double f : {310.0, 320.0, 330.0}) w->cut_panel()->sp_feed->setValue(f);
    w->cut_panel()->sp_kerf->setValue(0.3);
    w->cut_panel()->cb_return->setChecked(false);
    EXPECT_EQ(runs, 0) << "nothing is planned before the quiet time";
    // The preview timer fires only while events are handled, which starts with this wait. The
    // longer wait after it would let a second, unwanted run show up.
    QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 2000);
    QTest::qWait(150);
    EXPECT_EQ(runs, 1);
    // With the return on, the last segment would be the way back and not a cut.
    EXPECT_EQ(w->segs.back().kind, SegKind::cut) << "the last setting (no return) was planned";
}

TEST_F(Preview, CutAndLeadItemsAndStartMarker) {
    put(square(50), 100, 100);
    w->cut_panel()->sp_sx->setValue(20);
    w->cut_panel()->sp_sy->setValue(30);
    plan();
    // One lead in, one cut around the square, one return: cut red, lead and return orange.
    EXPECT_EQ(w->marks.cut_item->path().boundingRect(), QRectF(100, 100, 50, 50));
    const QRectF lead = w->marks.lead_item->path().boundingRect();
    // The start lies left of and below the square, so it is the corner with the smallest x and y,
    // which QRectF calls top left.
    EXPECT_EQ(lead.topLeft(), QPointF(20, 30));
    // The marker reaches 3 mm to each side of the start at 20, 30.
    EXPECT_EQ(w->marks.start_item->path().boundingRect(), QRectF(17, 27, 6, 6));
    EXPECT_TRUE(w->playback()->b_preview->isEnabled());
}

TEST_F(Preview, TraverseLineFieldOnlyOutsideAuto) {
    w->cut_panel()->sp_margin->setValue(25);
    struct Case {
        const char* mode;
        bool enabled;
    } cases[] = {{"top", true}, {"bottom", true}, {"auto", false}};
    // auto comes last, so the field is seen to go from enabled to disabled, and its value must
    // survive each change.
    for (const Case& c : cases) {
        set_mode(c.mode);
        EXPECT_EQ(w->cut_panel()->sp_margin->isEnabled(), c.enabled) << c.mode;
        EXPECT_EQ(w->cut_panel()->sp_margin->value(), 25) << c.mode;
    }
}

TEST_F(Preview, TraverseLineFollowsTheMargin) {
    put(square(50), 100, 100);
    set_mode("top");
    w->cut_panel()->sp_margin->setValue(25);
    plan();
    // From the start up to the line 25 mm above the square, and back along it.
    const QRectF r = w->marks.lead_item->path().boundingRect();
    // QRectF's top is the smallest y, here the start at 0, and its bottom is the largest: the
    // square's upper edge at 150 plus the margin.
    EXPECT_DOUBLE_EQ(r.top(), 0);
    EXPECT_DOUBLE_EQ(r.bottom(), 150 + 25);
}

TEST_F(Preview, AreaFieldsSetTheCanvasAndPlanAgain) {
    put(square(50), 100, 100);
    plan();
    // The square reaches x = 150, so a width of 120 leaves part of it outside. The canvas takes
    // the new size at once, while the warning waits for the next plan.
    w->cut_panel()->sp_aw->setValue(120);
    EXPECT_EQ(w->canvas->area, QSizeF(120, 400));
    QTRY_VERIFY_WITH_TIMEOUT(w->cut_panel()->lbl_info->text().endsWith(OUTSIDE), 2000);
}

TEST_F(Preview, KerfFailureOfOneObjectIsLoggedAndItIsCutWithoutKerf) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    put(square(50, "dobar"), 100, 100);
    // The coordinate that is not a number makes the kerf offset fail for this object alone.
    put(CutObject("los", {{{0, 0}, {10, 0}, {10, nan}, {0, 10}, {0, 0}}}), 300, 100);
    w->cut_panel()->sp_kerf->setValue(1);
    plan();
    EXPECT_TRUE(w->console->toPlainText().contains("Kerf ne uspea za los: ")) << w->console->toPlainText().toStdString();
    EXPECT_FALSE(w->console->toPlainText().contains("za dobar"));
    // The good square keeps its kerf: its cut runs half the kerf outside it.
    const QRectF cut = w->marks.cut_item->path().boundingRect();
    // Half of the 1 mm kerf moves the edge from 100 to 99.5. Only left and top are compared,
    // because the other object, uncorrected and further right, cannot reach past them.
    EXPECT_NEAR(cut.left(), 99.5, 1e-6);
    EXPECT_NEAR(cut.top(), 99.5, 1e-6);
}

TEST_F(Preview, FailedPlanningMarksThePathStaleUntilAPlanSucceeds) {
    put(square(50), 100, 100);
    plan();
    const CutPath good = w->segs;
    const QString info = w->cut_panel()->lbl_info->text();
    // Stands in for a geometry error, so the failure does not hang on finding a drawing that
    // causes one.
    w->planning.planner = [](const Polylines&, const Point&, bool, const std::string&, double) -> CutPath {
        throw std::runtime_error("TopologyException: side location conflict");
    };
    // The object has to move, or the kept path would still fit the drawing and the last check
    // could not tell a new plan from the old one.
    w->items.back()->obj.x = 300;
    w->items.back()->rebuild();
    plan();
    EXPECT_TRUE(w->path_stale);
    EXPECT_EQ(w->segs, good) << "the old path is kept for orientation";
    EXPECT_TRUE(w->cut_panel()->lbl_info->text().contains("Patot ne moze da se isplanira: TopologyException: side location conflict"));
    EXPECT_NE(w->cut_panel()->lbl_info->text(), info);
    EXPECT_EQ(w->statusBar()->currentMessage(), "Patot ne moze da se isplanira: TopologyException: side location conflict");
    EXPECT_TRUE(w->console->toPlainText().contains("TopologyException"));

    // With no planner set, the normal planning is used again.
    w->planning.planner = nullptr;
    plan();
    EXPECT_FALSE(w->path_stale);
    EXPECT_TRUE(w->path_error.isEmpty());
    EXPECT_EQ(w->marks.cut_item->path().boundingRect().left(), 300);
    EXPECT_TRUE(w->cut_panel()->lbl_info->text().startsWith("Dolzina na rez: "));
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

using TraceJob = MachineTest;

TEST_F(TraceJob, MachineTraceClearedByAnEditOutsideAJobOnly) {
    add_drawing();
    connect_sim("1x");
    start_confirmed();
    // The round during the job has to come first, since stopping the job cannot be undone here.
    // Both rounds make the same edit, so only the job's state differs.
    for (bool job : {true, false}) {
        SCOPED_TRACE(job ? "during a job" : "outside a job");
        if (!job) {
            click(w->job_panel()->b_stop);
            ASSERT_FALSE(w->jobs->running());
        }
        w->trace = {{0, 0}, {10, 10}};
        QPainterPath drawn;
        drawn.lineTo(10, 10);
        w->marks.trace_item->setPath(drawn);
        // A spin box sends no signal when its value stays the same, so each round has to change
        // the feed.
        w->cut_panel()->sp_feed->setValue(w->cut_panel()->sp_feed->value() + 10);
        EXPECT_EQ(w->trace.empty(), !job);
        EXPECT_EQ(w->marks.trace_item->path().isEmpty(), !job);
    }
}

using StalePathJob = MachineTest;

// The job start plans afresh too; a failure there must not send the older drawing's path.
TEST_F(StalePathJob, JobStartRefusesWhenPlanningFails) {
    add_rect(100, 100, 40, 30);
    // Planning directly, with the timer stopped, leaves a good path and no preview waiting to run
    // later. The refusal below then cannot come from an empty path.
    w->preview_timer->stop();
    w->update_preview();
    ASSERT_FALSE(w->segs.empty());
    connect_sim();
    w->planning.planner = [](const Polylines&, const Point&, bool, const std::string&, double) -> CutPath {
        throw std::runtime_error("TopologyException: side location conflict");
    };
    w->start_job();
    EXPECT_EQ(boxes.seen.back().icon, QMessageBox::Warning);
    EXPECT_TRUE(boxes.last().startsWith("Patot ne moze da se presmeta")) << boxes.last().toStdString();
    EXPECT_FALSE(w->jobs->running());
    // The log must not announce a start either.
    EXPECT_FALSE(console_lines().join("\n").contains("Pocnuva"));
}

}  // namespace
}  // namespace kv::test
