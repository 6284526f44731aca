// Projects of a 300-letter sign (one object per letter, about 60,000 points): save and open
// through the window, the fingerprint taken after every edit, and undo steps of a full
// 30-deep stack. Targets: save and open under 50 ms, fingerprint under 10 ms, undo under
// 50 ms per step.
#include "main_window.h"

#include "project_file.h"

#include "support/scratch_settings.h"

#include "sign_fixture.h"

#include "qt_bench_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace {

using kv::bench::Glyph;
using kv::bench::load_letters;

// n letters of "ABDOPQR" in rows of 30, 130 mm apart, each its own object as placed.
std::vector<kv::CutObject> sign(int n) {
    static const std::map<char, Glyph> letters = load_letters();
    const std::string text = "ABDOPQR";
    std::vector<kv::CutObject> out;
    double x = 20.0;
    for (int i = 0; i < n; ++i) {
        if (i % 30 == 0) x = 20.0;
        const char ch = text[static_cast<std::size_t>(i) % text.size()];
        kv::CutObject o(std::string(1, ch), letters.at(ch).rings);
        o.x = x;
        o.y = 20.0 + 130.0 * (i / 30);
        out.push_back(std::move(o));
        x += letters.at(ch).advance;
    }
    return out;
}

std::size_t points(const std::vector<kv::CutObject>& objs) {
    std::size_t n = 0;
    for (const kv::CutObject& o : objs)
        for (const kv::Polyline& p : o.base) n += p.size();
    return n;
}

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<kv::MainWindow> w;
    QString path;
    Fixture() {
        w = std::make_unique<kv::MainWindow>();
        for (kv::CutObject& o : sign(300)) w->_add_object(std::move(o));
        path = dir.filePath("sign.kvn");
        settle();
    }
    void settle() const {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
};

std::unique_ptr<Fixture> g_fixture;  // dropped before the application ends

Fixture& fx() {
    if (!g_fixture) g_fixture = std::make_unique<Fixture>();
    return *g_fixture;
}

void counters(benchmark::State& st) {
    std::vector<kv::CutObject> objs = fx().w->doc().objects();
    st.counters["points"] = static_cast<double>(points(objs));
}

void BM_SaveProject(benchmark::State& st) {
    Fixture& f = fx();
    for (auto _ : st) benchmark::DoNotOptimize(f.w->_write_project(f.path));
    counters(st);
    st.counters["bytes"] = static_cast<double>(QFileInfo(f.path).size());
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond);

void BM_OpenProject(benchmark::State& st) {
    Fixture& f = fx();
    f.w->_write_project(f.path);
    for (auto _ : st) {
        f.w->_load_project(f.path);
        f.settle();  // the selection and handle updates the opening posted
    }
    counters(st);
}
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond);

void BM_ReadProjectFile(benchmark::State& st) {
    Fixture& f = fx();
    f.w->_write_project(f.path);
    const std::filesystem::path p = f.path.toStdString();
    for (auto _ : st) benchmark::DoNotOptimize(kv::read_project(p));
}
BENCHMARK(BM_ReadProjectFile)->Unit(benchmark::kMillisecond);

void BM_Fingerprint(benchmark::State& st) {
    Fixture& f = fx();
    for (auto _ : st) benchmark::DoNotOptimize(f.w->_fingerprint());
    counters(st);
}
BENCHMARK(BM_Fingerprint)->Unit(benchmark::kMillisecond);

void BM_UndoStep(benchmark::State& st) {
    Fixture& f = fx();
    for (auto _ : st) {
        if (f.w->doc().undo_steps().empty()) {
            st.PauseTiming();
            for (std::size_t i = 0; i < kv::Document::UNDO_DEPTH; ++i) f.w->doc().push_undo();
            st.ResumeTiming();
        }
        f.w->undo();
        f.settle();
    }
    counters(st);
}
BENCHMARK(BM_UndoStep)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return kv::bench::run_qt_benchmarks(argc, argv, [] { g_fixture.reset(); });
}
