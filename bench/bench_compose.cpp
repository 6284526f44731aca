// Weld, compose and split through the window, on letter objects (capitals 100 mm tall from
// bench/data): weld of 300 letters, compose of 20 objects on a bar, split of a 100-character
// text into letters and the largest splits allowed; and three ways of uniting the regions.
#include "canvas.h"
#include "cut_panel.h"
#include "main_window.h"
#include "regions.h"
#include "text_tool.h"
#include "unite_regions.h"

#include "sign_fixture.h"

#include "qt_bench_main.h"

#include <benchmark/benchmark.h>

#include "support/scratch_settings.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QGraphicsScene>
#include <QTemporaryDir>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using kv::bench::Glyph;
using kv::bench::load_letters;

// n letter objects of "ABDOPQR" in rows of 30, each pen step `step` percent of the letter's
// advance: 100 sets them as a text does (separate letters), 85 pushes each into its left
// neighbour, as letters with negative spacing do.
std::vector<kv::CutObject> letter_objects(int n, int step = 100) {
    static const std::map<char, Glyph> letters = load_letters();
    const std::string text = "ABDOPQR";
    std::vector<kv::CutObject> out;
    double x = 20.0;
    for (int i = 0; i < n; ++i) {
        if (i % 30 == 0) x = 20.0;
        const Glyph& g = letters.at(text[static_cast<std::size_t>(i) % text.size()]);
        kv::CutObject o(std::string(1, text[static_cast<std::size_t>(i) % text.size()]), g.rings);
        o.x = x;
        o.y = 20.0 + 130.0 * (i / 30);
        x += step / 100.0 * g.advance;
        out.push_back(std::move(o));
    }
    return out;
}

struct Window {
    kv::MainWindow w;
    Window() {
        w.resize(1400, 850);
        w.cut_panel()->sp_aw->setValue(10000);
        w.cut_panel()->sp_ah->setValue(10000);
    }
    void load(const std::vector<kv::CutObject>& objs) {
        w.doc().replace_all({});
        for (const kv::CutObject& o : objs) w._add_object(o);
        w.doc().clear_undo();
        w.select_all();
    }
    // Back to the state before the command, everything selected again.
    void reset() {
        w.undo();
        w.select_all();
    }
};
std::unique_ptr<Window> g_win;
Window& win() {
    if (!g_win) g_win = std::make_unique<Window>();
    return *g_win;
}

void BM_Weld300Letters(benchmark::State& st) {
    Window& s = win();
    s.load(letter_objects(300, static_cast<int>(st.range(0))));
    for (auto _ : st) {
        s.w.weld_selected();
        st.PauseTiming();
        if (s.w.items.size() != 1) st.SkipWithError("weld did not give one object");
        s.reset();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_Weld300Letters)->Arg(100)->Arg(85)->ArgName("step")->Unit(benchmark::kMillisecond);

// The 300 letters' regions, each made as the weld makes it.
std::vector<kv::geos::Geom> letter_regions(int step) {
    std::vector<kv::geos::Geom> out;
    for (const kv::CutObject& o : letter_objects(300, step)) out.push_back(kv::polys_to_geom(o.world()));
    return out;
}
std::vector<kv::geos::Geom> copies(const std::vector<kv::geos::Geom>& regions) {
    std::vector<kv::geos::Geom> out;
    for (const kv::geos::Geom& g : regions) out.push_back(kv::geos::clone(g.get()));
    return out;
}
kv::geos::Geom chain(const std::vector<kv::geos::Geom>& regions) {
    kv::geos::Geom acc = kv::geos::clone(regions[0].get());
    for (std::size_t i = 1; i < regions.size(); ++i) acc = kv::geos::union_of(acc.get(), regions[i].get());
    return acc;
}
kv::geos::Geom cascade(const std::vector<kv::geos::Geom>& regions) {
    const kv::geos::Geom all = kv::geos::collection(copies(regions));
    return kv::geos::unary_union(all.get());
}

// How the rings of b differ from those of the chain a: rings in the same slot (same box), and
// rings that also start at the same point.
void compare(benchmark::State& st, const kv::geos::Geom& a_geom, const kv::geos::Geom& b_geom) {
    const kv::Polylines a = kv::geom_to_polys(a_geom.get()), b = kv::geom_to_polys(b_geom.get());
    int same_slot = 0, same_start = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (kv::bbox({a[i]}) == kv::bbox({b[i]})) ++same_slot;
        if (a[i].front() == b[i].front()) ++same_start;
    }
    st.counters["rings"] = static_cast<double>(b.size());
    st.counters["rings_chain"] = static_cast<double>(a.size());
    st.counters["same_slot"] = same_slot;
    st.counters["same_start"] = same_start;
}

// The three ways of uniting the weld's regions (arg: pen step, as above); the second and third
// also say how their rings differ from the chain's.
void BM_UnionChain300(benchmark::State& st) {
    const auto regions = letter_regions(static_cast<int>(st.range(0)));
    for (auto _ : st) benchmark::DoNotOptimize(chain(regions));
}
BENCHMARK(BM_UnionChain300)->Arg(100)->Arg(85)->ArgName("step")->Unit(benchmark::kMillisecond);

void BM_UnionCascade300(benchmark::State& st) {
    const auto regions = letter_regions(static_cast<int>(st.range(0)));
    for (auto _ : st) benchmark::DoNotOptimize(cascade(regions));
    compare(st, chain(regions), cascade(regions));
}
BENCHMARK(BM_UnionCascade300)->Arg(100)->Arg(85)->ArgName("step")->Unit(benchmark::kMillisecond);

void BM_UniteRegions300(benchmark::State& st) {
    const auto regions = letter_regions(static_cast<int>(st.range(0)));
    for (auto _ : st) benchmark::DoNotOptimize(kv::unite_regions(copies(regions)));
    compare(st, chain(regions), kv::unite_regions(copies(regions)));
}
BENCHMARK(BM_UniteRegions300)->Arg(100)->Arg(85)->ArgName("step")->Unit(benchmark::kMillisecond);

// Composes objs onto a bar in each iteration, the window reset to them in between.
void time_compose(benchmark::State& st, Window& s, const std::vector<kv::CutObject>& objs) {
    s.load(objs);
    for (auto _ : st) {
        s.w._compose({});
        st.PauseTiming();
        if (s.w.items.size() != 1) st.SkipWithError("compose did not give one object");
        s.reset();
        st.ResumeTiming();
    }
}

void BM_Compose20WithBar(benchmark::State& st) {
    Window& s = win();
    std::vector<kv::CutObject> objs = letter_objects(20);
    for (std::size_t i = 0; i < objs.size(); ++i) objs[i].y += 7.0 * static_cast<double>(i % 3);  // not yet in line
    time_compose(st, s, objs);
}
BENCHMARK(BM_Compose20WithBar)->Unit(benchmark::kMillisecond);

// 20 one-word text objects in a row, at different heights, onto a bar.
void BM_Compose20TextsWithBar(benchmark::State& st) {
    Window& s = win();
    std::vector<kv::CutObject> objs;
    const char* words[] = {"Sreken", "rodenden", "Ana", "i", "Marko", "jy", "2026"};
    try {
        for (int i = 0; i < 20; ++i) {
            kv::TextParams p = kv::DEFAULT_PARAMS;
            p["text"] = words[i % 7];
            kv::CutObject o(std::string("Tekst: ") + words[i % 7], kv::make_text_polys(p));
            o.text = p;
            o.x = 400.0 * i;
            o.y = 9.0 * (i % 4);
            objs.push_back(std::move(o));
        }
    } catch (const std::exception& e) {
        st.SkipWithError(e.what());
        return;
    }
    time_compose(st, s, objs);
}
BENCHMARK(BM_Compose20TextsWithBar)->Unit(benchmark::kMillisecond);

// A text of n characters (every tenth a space) into letters.
void BM_SplitTextLetters(benchmark::State& st) {
    Window& s = win();
    const int n = static_cast<int>(st.range(0));
    kv::TextParams p = kv::DEFAULT_PARAMS;
    std::string text;
    for (int i = 0; i < n; ++i) text += (i % 10 == 9) ? ' ' : static_cast<char>('A' + i % 26);
    p["text"] = text;
    p["base"] = false;
    kv::CutObject o;
    try {
        o = kv::CutObject("Tekst", kv::make_text_polys(p));
    } catch (const std::exception& e) {
        st.SkipWithError(e.what());
        return;
    }
    o.text = p;
    s.load({o});
    const std::size_t want = static_cast<std::size_t>(n - n / 10);
    for (auto _ : st) {
        s.w.split_selected("letters");
        st.PauseTiming();
        if (s.w.items.size() != want) st.SkipWithError("split did not give one object per letter");
        s.reset();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_SplitTextLetters)->Arg(100)->Arg(1000)->ArgName("chars")->Unit(benchmark::kMillisecond);

// The largest split allowed: one object of MAX_SPLIT_PARTS separate letters into pieces.
void BM_SplitLargestPieces(benchmark::State& st) {
    Window& s = win();
    kv::Polylines rings;
    for (const kv::CutObject& o : letter_objects(static_cast<int>(kv::MAX_SPLIT_PARTS)))
        for (kv::Polyline& p : o.world()) rings.push_back(std::move(p));
    kv::CutObject one("crtez", rings);
    s.load({one});
    std::size_t made = 0;
    for (auto _ : st) {
        s.w.split_selected("pieces");
        st.PauseTiming();
        made = s.w.items.size();
        s.reset();
        st.ResumeTiming();
    }
    st.counters["objects"] = static_cast<double>(made);
}
BENCHMARK(BM_SplitLargestPieces)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return kv::bench::run_qt_benchmarks(argc, argv, [] { g_win.reset(); });
}
