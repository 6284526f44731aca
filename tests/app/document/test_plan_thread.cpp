// The preview planned on its own thread: an edit during a slow plan wins, export and Start
// never take a stale path, and the plan's warnings (leads through other pieces, objects the
// kerf erased) reach the info text and the canvas.
#include "preview_fixture.h"

#include "cut_panel.h"
#include "planner.h"

#include <QTest>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace kv::test {
namespace {

// Holds the planner's first call until the test opens it: a slow plan without any sleep.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    std::atomic<bool> entered{false};
    std::atomic<int> calls{0};
    void release() {
        {
            std::lock_guard<std::mutex> lock(m);
            open = true;
        }
        cv.notify_all();
    }
};

class PlanThread : public PreviewTest {
protected:
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();

    void TearDown() override {
        gate->release();  // a failed check must not leave the thread waiting
        PreviewTest::TearDown();
    }
    void hold_first_plan() {
        w->planning.planner = [g = gate](const Polylines& p, const Point& s, bool r, const std::string& m, double mg) {
            if (g->calls++ == 0) {
                g->entered = true;
                std::unique_lock<std::mutex> lock(g->m);
                g->cv.wait(lock, [&g] { return g->open; });
            }
            return plan_path(p, s, r, m, mg);
        };
    }
    Point first_point() const { return w->segs.front().points.front(); }
};

TEST_F(PlanThread, AnEditDuringASlowPlanSupersedesIt) {
    put(square(40), 100, 100);
    hold_first_plan();
    w->cut_panel()->sp_sx->setValue(20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->entered.load(); }, 5000));
    // The window goes on: events run, and soon the info text says a plan is under way.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->cut_panel()->lbl_info->text().endsWith("Planiranje…"); }, 5000))
        << w->cut_panel()->lbl_info->text().toStdString();
    w->cut_panel()->sp_sx->setValue(40);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->preview_timer->isActive(); }, 5000));
    gate->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->plans->busy(); }, 5000));
    settle();
    ASSERT_FALSE(w->segs.empty());
    EXPECT_EQ(first_point().x, 40) << "the newest edit's path is drawn";
    EXPECT_EQ(gate->calls.load(), 2);
    EXPECT_FALSE(w->cut_panel()->lbl_info->text().contains("Planiranje…"));
}

TEST_F(PlanThread, ExportAndStartPlanTheNewestDrawing) {
    put(square(40), 100, 100);
    hold_first_plan();
    w->cut_panel()->sp_sx->setValue(20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->entered.load(); }, 5000));
    w->cut_panel()->sp_sx->setValue(40);
    w->preview_timer->stop();
    w->plan_fresh();  // what export and Start do before they use the path
    ASSERT_FALSE(w->segs.empty());
    EXPECT_EQ(first_point().x, 40);
    EXPECT_FALSE(w->path_stale);
    gate->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->plans->busy(); }, 5000));
    settle();
    EXPECT_EQ(first_point().x, 40) << "the older plan, finished late, is dropped";
}

TEST_F(PlanThread, LeadThroughAnotherPieceIsWarnedAndMarked) {
    w->_open_paths({QStringLiteral(KOLVENA_PLAN_DATA "/stack.dxf")});
    w->cut_panel()->cb_mode->setCurrentIndex(w->cut_panel()->cb_mode->findData("top"));
    plan();
    const QString info = w->cut_panel()->lbl_info->text();
    EXPECT_TRUE(info.contains("⚠ Vlezot sece niz drug del: ")) << info.toStdString();
    ASSERT_FALSE(w->crossings.crossings.empty());
    const QPainterPath crosses = w->marks.crossing_item->path();
    EXPECT_EQ(crosses.elementCount(), 4 * static_cast<int>(w->crossings.crossings.size()));
    for (const LeadCrossing& c : w->crossings.crossings)
        EXPECT_TRUE(crosses.boundingRect().contains(QPointF(c.middle.x, c.middle.y)));
    EXPECT_TRUE(w->marks.crossing_item->isVisible());

    w->cut_panel()->cb_mode->setCurrentIndex(w->cut_panel()->cb_mode->findData("auto"));
    plan();
    if (w->crossings.crossings.empty()) {
        EXPECT_TRUE(w->marks.crossing_item->path().isEmpty()) << "no marks stay from the last plan";
        EXPECT_FALSE(w->cut_panel()->lbl_info->text().contains("Vlezot sece"));
    }
}

TEST_F(PlanThread, KerfThatErasesObjectsIsNamed) {
    put(square(4, "malo"), 100, 100);
    put(square(40, "golemo"), 200, 100);
    w->cut_panel()->sp_kerf->setValue(-6);
    plan();
    EXPECT_TRUE(w->cut_panel()->lbl_info->text().contains("Kerfot gi izbrisa objektite: malo"))
        << w->cut_panel()->lbl_info->text().toStdString();
    EXPECT_FALSE(w->cut_panel()->lbl_info->text().contains("golemo"));
    w->cut_panel()->sp_kerf->setValue(0.2);
    plan();
    EXPECT_FALSE(w->cut_panel()->lbl_info->text().contains("Kerfot gi izbrisa"));
}

}  // namespace
}  // namespace kv::test
