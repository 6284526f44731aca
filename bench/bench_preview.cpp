// The live preview and the playback in the window (off screen) on the 300-letter sign: from
// the preview timer firing to the path drawn (kerf 0.3 mm, plan, path items, info text)
// should stay under 60 ms on two cores and within 1.5 times GEOS's own buffer of the sign
// (measured here too) on one, and one playback frame (done path to the wire, marker) under
// 5 ms. The parts are measured one by one so a slow one shows itself.
#include "canvas.h"
#include "cut_job.h"
#include "cut_panel.h"
#include "main_window.h"
#include "planner.h"
#include "regions.h"
#include "sign_fixture.h"

#include "qt_bench_main.h"

#include <benchmark/benchmark.h>

#include "support/scratch_settings.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr double KERF = 0.3;  // mm

struct Scene {
    kv::MainWindow w;

    Scene() {
        w.resize(1400, 850);
        w.show();
        // An area the sign (about 2800 x 1300 mm) fills, so every repaint draws all of it.
        w.cut_panel()->sp_aw->setValue(3000);
        w.cut_panel()->sp_ah->setValue(1500);
        w.cut_panel()->sp_kerf->setValue(KERF);
        kv::CutObject o("tabla", kv::bench::sign(300));
        o.x = 20;
        o.y = 20;
        w._add_object(std::move(o));
        w.canvas->scene()->clearSelection();
        w.canvas->fit_area();
        w.preview_timer->stop();
        w.update_preview();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    std::vector<kv::CutObject> objects() const {
        std::vector<kv::CutObject> out;
        for (const kv::ObjItem* it : w.items) out.push_back(it->obj);
        return out;
    }
};

std::unique_ptr<Scene> g_scene;  // made on first use, gone before the application

Scene& scene() {
    if (!g_scene) g_scene = std::make_unique<Scene>();
    return *g_scene;
}

void BM_PreviewKerf(benchmark::State& st) {
    const std::vector<kv::CutObject> objects = scene().objects();
    for (auto _ : st) benchmark::DoNotOptimize(kv::kerfed_contours(objects, KERF, {}));
}
BENCHMARK(BM_PreviewKerf)->Unit(benchmark::kMillisecond);

// GEOS's buffer of the sign's whole region on one thread, the region made beforehand: the
// floor under the kerf step.
void BM_PreviewGeosFloor(benchmark::State& st) {
    const kv::geos::Geom region = kv::polys_to_geom(scene().objects().front().world());
    for (auto _ : st) benchmark::DoNotOptimize(kv::geos::buffer(region.get(), KERF / 2.0, 8));
}
BENCHMARK(BM_PreviewGeosFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreviewPlan(benchmark::State& st) {
    const kv::Polylines contours = kv::kerfed_contours(scene().objects(), KERF, {});
    for (auto _ : st) benchmark::DoNotOptimize(kv::plan_path(contours, {0, 0}, true, "auto", 10));
}
BENCHMARK(BM_PreviewPlan)->Unit(benchmark::kMillisecond);

// The cut and lead items from the planned path, and the info text.
void BM_PreviewItems(benchmark::State& st) {
    Scene& s = scene();
    QElapsedTimer clock;
    double info_ms = 0;
    for (auto _ : st) {
        s.w._draw_path();
        clock.start();
        s.w.cut_panel()->lbl_info->setText(s.w._path_info());
        info_ms += static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    st.counters["info_ms"] = benchmark::Counter(info_ms, benchmark::Counter::kAvgIterations);
    std::size_t points = 0;
    for (const kv::PathSegment& seg : s.w.segs) points += seg.points.size();
    st.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_PreviewItems)->Unit(benchmark::kMillisecond);

// The first repaint of the view after a new path: the items hold a path they have not
// drawn yet each time (the path and a copy moved by half a millimetre, in turn).
void BM_PreviewFirstRepaint(benchmark::State& st) {
    Scene& s = scene();
    const kv::CutPath planned = s.w.segs;
    kv::CutPath moved = planned;
    for (kv::PathSegment& seg : moved)
        for (kv::Point& q : seg.points) q.x += 0.5;
    QElapsedTimer clock;
    int k = 0;
    for (auto _ : st) {
        s.w.segs = (k++ % 2) ? planned : moved;
        s.w._draw_path();
        clock.start();
        s.w.canvas->viewport()->repaint();
        st.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
    s.w.segs = planned;
    s.w._draw_path();
}
BENCHMARK(BM_PreviewFirstRepaint)->UseManualTime()->Unit(benchmark::kMillisecond);

// The edits the preview benchmarks make, by their arg: 0, a drag step (the sign moved by 1 mm
// and back, its kerf reused and moved along); 1, the kerf field changed (every outline offset
// afresh). The destructor puts the sign as it was and plans it once more.
class PreviewEdits {
public:
    PreviewEdits(Scene& s, bool kerf_changed) : s_(s), o_(s.w.items.front()->obj), x0_(o_.x), kerf_(kerf_changed) {}
    ~PreviewEdits() {
        o_.x = x0_;
        s_.w.cut_panel()->sp_kerf->setValue(KERF);
        s_.w.preview_timer->stop();
        s_.w.update_preview();
    }
    void next() {
        if (kerf_)
            s_.w.cut_panel()->sp_kerf->setValue((k_++ % 2) ? KERF + 0.01 : KERF);
        else
            o_.x = x0_ + (k_++ % 2);
    }

private:
    Scene& s_;
    kv::CutObject& o_;
    const double x0_;
    const bool kerf_;
    int k_ = 0;
};

// The preview timer's whole run: kerf, plan, items, info text, playback reset, states.
void BM_PreviewTimerToPathDrawn(benchmark::State& st) {
    Scene& s = scene();
    PreviewEdits edits(s, st.range(0) == 1);
    for (auto _ : st) {
        edits.next();
        s.w.update_preview();
    }
}
BENCHMARK(BM_PreviewTimerToPathDrawn)->Arg(0)->Arg(1)->ArgName("kerf_changed")->Unit(benchmark::kMillisecond);

// The same run as the window makes it: the timer's slot hands the plan to the planning
// thread, whose result comes back through the event loop and is drawn there. The repaint of
// the last path is over before the timer fires, as it is after the quiet time the timer waits.
void BM_PreviewTimerToPathDrawnThreaded(benchmark::State& st) {
    Scene& s = scene();
    PreviewEdits edits(s, st.range(0) == 1);
    for (auto _ : st) {
        st.PauseTiming();
        edits.next();
        s.w.preview_timer->stop();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();  // the scene's update, then the repaint
        st.ResumeTiming();
        s.w.start_preview();
        while (s.w.plans->busy()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}
BENCHMARK(BM_PreviewTimerToPathDrawnThreaded)->Arg(0)->Arg(1)->ArgName("kerf_changed")->Unit(benchmark::kMillisecond)->UseRealTime();

// One playback frame at 10x: 0.33 s of machine time further, the done path and the wire
// redrawn, then the repaint the event loop runs for it. The done path is long by then.
void BM_PlaybackFrame(benchmark::State& st) {
    Scene& s = scene();
    s.w.update_preview();
    s.w.player->seek(500);  // halfway: the done path holds half the sign
    QApplication::processEvents();
    QElapsedTimer clock;
    double render_ms = 0, paint_ms = 0;
    for (auto _ : st) {
        s.w.player->t += 0.33;
        if (s.w.player->t >= s.w.player->data->total) s.w.player->t = s.w.player->data->total / 2;  // a step back now and then
        clock.start();
        s.w.player->render();
        render_ms += static_cast<double>(clock.nsecsElapsed()) / 1e6;
        clock.start();
        QApplication::processEvents();
        paint_ms += static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    st.counters["render_ms"] = benchmark::Counter(render_ms, benchmark::Counter::kAvgIterations);
    st.counters["paint_ms"] = benchmark::Counter(paint_ms, benchmark::Counter::kAvgIterations);
    s.w.player->reset();
}
BENCHMARK(BM_PlaybackFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return kv::bench::run_qt_benchmarks(argc, argv, [] { g_scene.reset(); });
}
