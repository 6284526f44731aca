// What the machine's status reports cost the window's GUI thread during a job (off screen):
// one report with the travelled path already long, and the GUI thread's share of a core while
// a 20,000-line job streams to the virtual machine at the 0.2 s poll rate. Target: under 1 %.
#include "canvas.h"
#include "grbl.h"
#include "job_controller.h"
#include "main_window.h"
#include "playback_bar.h"
#include "sim_grbl.h"
#include "trace_line.h"

#include "qt_bench_main.h"

#include <benchmark/benchmark.h>

#include "support/scratch_settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <thread>

namespace {

double thread_cpu_s() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A port that never answers: the link is connected, but only the benchmark reports.
class MutePort final : public kv::SerialPort {
public:
    bool is_open() const override { return open_; }
    std::size_t in_waiting() override { return 0; }
    std::string read(std::size_t) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return {};
    }
    void write(const std::string&) override {}
    void close() override { open_ = false; }

private:
    bool open_ = true;
};

// A zigzag cut of n points in 1 mm steps, inside a 600 x 400 mm area.
kv::CutPath zigzag(int n) {
    kv::Polyline p;
    for (int i = 0; i < n; ++i) {
        const int row = i / 500, col = i % 500;
        p.push_back({50.0 + ((row % 2) ? 499 - col : col) * 1.0, 20.0 + row * 0.9});
    }
    return {{kv::SegKind::cut, p}};
}

// A drawing whose planned path has about n points: a 500 x 300 mm block whose bottom edge
// is a fine saw tooth (0.5 mm deep), so the job streams about n lines. It stands 5 mm above
// the machine's origin, where the job starts, so that even in real time the measured seconds
// stream the tooth's lines rather than the lead to the drawing.
kv::CutObject zigzag_object(int n) {
    kv::Polyline ring;
    for (int i = 0; i < n; ++i) ring.push_back({500.0 * i / (n - 1), (i % 2) ? 0.5 : 0.0});
    ring.push_back({500, 300});
    ring.push_back({0, 300});
    ring.push_back(ring.front());
    kv::CutObject o("zigzag", {ring});
    o.x = 0;
    o.y = 5;
    return o;
}

struct Window {
    kv::MainWindow w;
    Window() {
        w.resize(1400, 850);
        w.show();
        w.canvas->fit_area();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
};

void pump(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// One status report during a job and the repaint it causes, with the travelled path already
// holding `trace` points (arg). The handler's own time is the counter handler_us.
void BM_StatusReportDuringJob(benchmark::State& state) {
    Window win;
    kv::MainWindow& w = win.w;
    w.grbl->attach(std::make_shared<MutePort>(), "SIM", 115200);
    w.segs = zigzag(2000);
    w.update_ui();
    // A job the mute port never answers: it stays running for the whole measurement.
    kv::JobSetup setup;
    setup.plan = w.segs;
    w.jobs->start(w.make_gcode(), setup);
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) w.trace.push_back({50.0 + (i % 500), 20.0 + (i / 500) * 0.9});
    w.trace_line->sync();
    QApplication::processEvents();
    double handler_s = 0, total_s = 0;
    int k = 0;
    for (auto _ : state) {
        const double t0 = thread_cpu_s();
        const double x = 300.0 + 50.0 * std::sin(0.01 * k), y = 200.0 + 50.0 * std::cos(0.01 * k);
        ++k;
        emit w.grbl->status("Run", x, y);  // the window's and the job controller's handlers
        handler_s += thread_cpu_s() - t0;
        QApplication::processEvents();  // the repaint the report asked for
        total_s += thread_cpu_s() - t0;
    }
    state.counters["handler_us"] = handler_s * 1e6 / k;
    // At five reports a second: the GUI thread's share of a core, in percent.
    state.counters["pct_at_5Hz"] = 5.0 * 100.0 * total_s / k;
}
BENCHMARK(BM_StatusReportDuringJob)->Arg(0)->Arg(20000)->Arg(200000)->ArgName("trace")->Unit(benchmark::kMillisecond);

// A 20,000-line job on the virtual machine, started from the window; the GUI thread's CPU time
// over 8 s of the job, with the travelled path already holding `trace` points (first arg) and
// the machine at a speed factor (second arg: 1 is real time, about 5 of the tooth's lines a
// second; 50 streams about 115 a second).
void BM_GuiLoadWhileStreaming(benchmark::State& state) {
    for (auto _ : state) {
        Window win;
        kv::MainWindow& w = win.w;
        // The job start plans the drawing afresh, so the job comes from an object, not from segs.
        w._add_object(zigzag_object(20000));
        w.update_preview();
        w.grbl->set_sim_speed(static_cast<double>(state.range(1)));
        w.grbl->open_port(kv::SIM_PORT, 115200);
        for (int i = 0; i < 200 && w.grbl->state() != "Idle"; ++i) pump(0.01);
        // Answers the confirmation and, at the end, the stop's message.
        QTimer yes;
        QObject::connect(&yes, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                QAbstractButton* b = box->button(QMessageBox::Yes);
                if (!b) b = box->button(QMessageBox::Ok);
                if (b) b->click();
            }
        });
        yes.start(5);
        w.start_job();
        yes.stop();
        if (!w.jobs->running()) {
            state.SkipWithError("the job did not start");
            break;
        }
        const int n = static_cast<int>(state.range(0));
        for (int i = 0; i < n; ++i) w.trace.push_back({50.0 + (i % 500), 20.0 + (i / 500) * 0.9});
        w.trace_line->sync();
        int reports = 0;
        QObject::connect(w.grbl, &kv::Grbl::status, &w, [&reports] { ++reports; });
        // Counted on the link's worker thread: a queued count would wake the GUI thread per line.
        std::atomic<int> sent{0};
        QObject::connect(
            w.grbl, &kv::Grbl::progress, &w, [&sent](int s, int) { sent.store(s); }, Qt::DirectConnection);
        pump(1.0);  // the first lines and reports
        reports = 0;
        const int lines0 = sent.load();
        QElapsedTimer wall;
        wall.start();
        const double cpu0 = thread_cpu_s();
        pump(8.0);
        const double cpu = thread_cpu_s() - cpu0;
        const double secs = static_cast<double>(wall.nsecsElapsed()) * 1e-9;
        state.SetIterationTime(secs);
        state.counters["gui_cpu_pct"] = 100.0 * cpu / secs;
        state.counters["reports"] = reports;
        state.counters["lines_sent"] = sent.load() - lines0;
        yes.start(5);
        w.stop_job();
        w.grbl->close_port();
    }
}
BENCHMARK(BM_GuiLoadWhileStreaming)
    ->Args({0, 1})
    ->Args({20000, 1})
    ->Args({0, 50})
    ->Args({20000, 50})
    ->ArgNames({"trace", "speed"})
    ->Iterations(1)->UseManualTime()->Unit(
    benchmark::kSecond);

// The same window standing idle and disconnected for 8 s: the share that is not the machine's.
void BM_GuiIdleBaseline(benchmark::State& state) {
    for (auto _ : state) {
        Window win;
        win.w.segs = zigzag(20000);
        win.w.update_ui();
        pump(1.0);
        QElapsedTimer wall;
        wall.start();
        const double cpu0 = thread_cpu_s();
        pump(8.0);
        const double secs = static_cast<double>(wall.nsecsElapsed()) * 1e-9;
        state.SetIterationTime(secs);
        state.counters["gui_cpu_pct"] = 100.0 * (thread_cpu_s() - cpu0) / secs;
    }
}
BENCHMARK(BM_GuiIdleBaseline)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return kv::bench::run_qt_benchmarks(argc, argv); }
