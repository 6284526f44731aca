// Canvas smoothness with a large object: a 300-letter text-sized object (about 60,000 points)
// and its planned path on a 10000 x 10000 mm work area. A repaint of the whole view and a drag
// step should each stay under one frame (16 ms); a repaint at a standing zoom under 8 ms.
#include "canvas.h"
#include "cut_panel.h"
#include "main_window.h"

#include "qt_bench_main.h"

#include <benchmark/benchmark.h>

#include "support/scratch_settings.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QMouseEvent>

#include <cmath>
#include <memory>
#include <numbers>
#include <variant>

namespace {

// 300 letter-like rings of 200 points each, 30 to a row, about 40 x 60 mm apiece.
kv::CutObject big_text() {
    kv::Polylines rings;
    for (int k = 0; k < 300; ++k) {
        const double cx = 50.0 * (k % 30), cy = -80.0 * (k / 30);
        kv::Polyline p;
        for (int i = 0; i < 200; ++i) {
            const double a = 2 * std::numbers::pi * i / 200;
            const double r = 1.0 + 0.25 * std::cos(5 * a + k);
            p.push_back({cx + 20 * r * std::cos(a), cy + 30 * r * std::sin(a)});
        }
        p.push_back(p.front());
        rings.push_back(std::move(p));
    }
    return kv::CutObject("tekst", std::move(rings));
}

// The middle of the text: it stands on its lower left corner at (2000, 3000) and is about
// 1490 x 780 mm, so a view centred here shows all of it at zoom 8 and a part at zoom 32.
constexpr double MID_X = 2745, MID_Y = 3390;

struct Scene {
    kv::MainWindow w;
    kv::ObjItem* item = nullptr;

    Scene() {
        w.resize(1400, 850);
        w.show();
        w.cut_panel()->sp_aw->setValue(10000);
        w.cut_panel()->sp_ah->setValue(10000);
        kv::CutObject o = big_text();
        o.x = 2000;
        o.y = 3000;
        w._add_object(std::move(o));
        w.preview_timer->stop();
        w.update_preview();  // the planned path over the outline, as the user sees it
        w.canvas->fit_area();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        item = w.items.back();
    }
};

std::unique_ptr<Scene> g_scene;  // made on first use, gone before the application

Scene& scene() {
    if (!g_scene) g_scene = std::make_unique<Scene>();
    return *g_scene;
}

// The view as it stands: the outline's picture is reused, the grid is drawn afresh.
void BM_RepaintWholeView(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) s.w.canvas->viewport()->repaint();
    state.counters["points"] = 60300;
}
BENCHMARK(BM_RepaintWholeView)->Unit(benchmark::kMillisecond);

// Every repaint at a new zoom, so the outline is drawn afresh each time (arg: zoom level
// over the fitted view, 1 = the whole area).
void BM_RepaintNewZoom(benchmark::State& state) {
    Scene& s = scene();
    const double z = static_cast<double>(state.range(0));
    s.w.canvas->scale(z, z);
    s.w.canvas->centerOn(MID_X, MID_Y);
    int k = 0;
    for (auto _ : state) {
        const double f = (k++ % 2) ? 1.0 / 1.15 : 1.15;
        s.w.canvas->scale(f, f);
        s.w.canvas->viewport()->repaint();
    }
    s.w.canvas->fit_area();
}
BENCHMARK(BM_RepaintNewZoom)->Arg(1)->Arg(8)->Arg(32)->ArgName("zoom")->Unit(benchmark::kMillisecond);

// Repaints at a standing zoom (arg, over the fitted view), after the first one there: what a
// report, a hover or a window on top costs. The grid, outline and path come from their
// pictures; arg 32 shows a small part of the text and its path.
void BM_RepaintAtZoom(benchmark::State& state) {
    Scene& s = scene();
    const double z = static_cast<double>(state.range(0));
    s.w.canvas->scale(z, z);
    s.w.canvas->centerOn(MID_X, MID_Y);
    s.w.canvas->viewport()->repaint();
    for (auto _ : state) s.w.canvas->viewport()->repaint();
    s.w.canvas->fit_area();
}
BENCHMARK(BM_RepaintAtZoom)->Arg(1)->Arg(8)->Arg(32)->ArgName("zoom")->Unit(benchmark::kMillisecond);

// The background and grid alone.
void BM_RepaintGridOnly(benchmark::State& state) {
    Scene& s = scene();
    s.item->hide();
    for (auto _ : state) s.w.canvas->viewport()->repaint();
    s.item->show();
    s.item->setSelected(true);  // hiding dropped the selection
    QApplication::processEvents();
}
BENCHMARK(BM_RepaintGridOnly)->Unit(benchmark::kMillisecond);

// One pointer move of a corner handle drag: resize, fields, posted handle placement and the
// repaint, as the event loop runs them.
void BM_HandleDragStep(benchmark::State& state) {
    Scene& s = scene();
    const kv::Box b = kv::bbox(s.item->obj.world());
    s.w.handle_press(4, QPointF(b.maxx, b.maxy));
    if (std::holds_alternative<std::monostate>(s.w._hdrag)) state.SkipWithError("no drag");
    int k = 0;
    QElapsedTimer clock;
    double move_ms = 0, loop_ms = 0;
    for (auto _ : state) {
        const double d = (k++ % 2) ? 40.0 : 0.0;
        clock.start();
        s.w.handle_move(4, QPointF(b.maxx + d, b.maxy + d));
        move_ms += clock.nsecsElapsed() / 1e6;
        clock.start();
        QApplication::processEvents();  // the posted handle placement and the one repaint
        loop_ms += clock.nsecsElapsed() / 1e6;
    }
    // Where a step's time goes: the resize itself, then the repaint with the posted work.
    state.counters["move_ms"] = benchmark::Counter(move_ms, benchmark::Counter::kAvgIterations);
    state.counters["paint_ms"] = benchmark::Counter(loop_ms, benchmark::Counter::kAvgIterations);
    s.w.handle_release();
}
BENCHMARK(BM_HandleDragStep)->Unit(benchmark::kMillisecond);

// One pointer move of a rotation drag (the knob).
void BM_RotateDragStep(benchmark::State& state) {
    Scene& s = scene();
    const kv::Box b = kv::bbox(s.item->obj.world());
    const double cx = 0.5 * (b.minx + b.maxx), cy = 0.5 * (b.miny + b.maxy);
    s.w.handle_press(kv::RotHandle::IDX, QPointF(cx, b.maxy + 100));
    if (std::holds_alternative<std::monostate>(s.w._hdrag)) state.SkipWithError("no drag");
    int k = 0;
    for (auto _ : state) {
        const double a = std::numbers::pi / 2 + ((k++ % 2) ? 0.2 : -0.2);
        s.w.handle_move(kv::RotHandle::IDX, QPointF(cx + 500 * std::cos(a), cy + 500 * std::sin(a)));
        QApplication::processEvents();
    }
    s.w.handle_release();
}
BENCHMARK(BM_RotateDragStep)->Unit(benchmark::kMillisecond);

// One pointer move while the object itself is dragged with the mouse.
void BM_ObjectDragStep(benchmark::State& state) {
    Scene& s = scene();
    QWidget* vp = s.w.canvas->viewport();
    // Inside a letter in the middle (away from the handles), where a press grabs the object.
    const kv::Box l = kv::bbox({s.item->obj.world()[135]});
    const kv::Point on{0.5 * (l.minx + l.maxx), 0.5 * (l.miny + l.maxy)};
    const double x0 = s.item->obj.x;
    const QPoint start = s.w.canvas->mapFromScene(QPointF(on.x, on.y));
    auto send = [vp](QEvent::Type t, QPoint p, Qt::MouseButton btn, Qt::MouseButtons held) {
        QMouseEvent e(t, QPointF(p), QPointF(vp->mapToGlobal(p)), btn, held, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    int k = 0;
    bool moved = false;
    for (auto _ : state) {
        const QPoint p = start + QPoint((k++ % 2) ? 0 : 12, 0);
        send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
        moved = moved || s.item->obj.x != x0;
        QApplication::processEvents();
    }
    send(QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton);
    if (!moved) state.SkipWithError("the press did not grab the object");
}
BENCHMARK(BM_ObjectDragStep)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return kv::bench::run_qt_benchmarks(argc, argv, [] { g_scene.reset(); });
}
