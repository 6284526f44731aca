// The planner and the G-code writer on a real sign: capital letters with holes, 100 mm tall,
// 30 to a row, as the preview plans it after every edit.
#include "gcode.h"
#include "planner.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

struct Glyph {
    double advance = 0.0;  // mm
    kv::Polylines rings;
};

std::map<char, Glyph> load_letters() {
    std::ifstream in(std::string(KOLVENA_BENCH_DATA) + "/letters.txt");
    if (!in) throw std::runtime_error("bench/data/letters.txt is missing");
    std::map<char, Glyph> out;
    Glyph* cur = nullptr;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        if (line.rfind("letter ", 0) == 0) {
            std::string word;
            char ch = 0;
            s >> word >> ch;
            cur = &out[ch];
            s >> cur->advance;
            continue;
        }
        kv::Polyline ring;
        double x = 0, y = 0;
        while (s >> x >> y) ring.push_back({x, y});
        if (cur) cur->rings.push_back(std::move(ring));
    }
    return out;
}

// n letters of "ABDOPQR" in rows of 30, 130 mm apart, from (20, 20).
kv::Polylines sign(int n) {
    static const std::map<char, Glyph> letters = load_letters();
    const std::string text = "ABDOPQR";
    kv::Polylines out;
    double x = 20.0;
    for (int i = 0; i < n; ++i) {
        if (i % 30 == 0) x = 20.0;
        const double y = 20.0 + 130.0 * (i / 30);
        const Glyph& g = letters.at(text[static_cast<std::size_t>(i) % text.size()]);
        for (kv::Polyline p : g.rings) {
            for (kv::Point& q : p) q = {q.x + x, q.y + y};
            out.push_back(std::move(p));
        }
        x += g.advance;
    }
    return out;
}

void BM_PlanAuto(benchmark::State& st) {
    const kv::Polylines polys = sign(static_cast<int>(st.range(0)));
    for (auto _ : st) benchmark::DoNotOptimize(kv::plan_path(polys, {0, 0}, true, "auto"));
    st.counters["letters"] = static_cast<double>(st.range(0));
}
BENCHMARK(BM_PlanAuto)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_PlanTop(benchmark::State& st) {
    const kv::Polylines polys = sign(static_cast<int>(st.range(0)));
    for (auto _ : st) benchmark::DoNotOptimize(kv::plan_path(polys, {0, 0}, true, "top"));
    st.counters["letters"] = static_cast<double>(st.range(0));
}
BENCHMARK(BM_PlanTop)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_MakeGcode(benchmark::State& st) {
    const kv::CutPath path = kv::plan_path(sign(300), {0, 0}, true, "auto");
    std::size_t lines = 0;
    for (auto _ : st) {
        const auto prog = kv::make_gcode(path, 300, 0, "", "");
        lines = prog.size();
        benchmark::DoNotOptimize(prog);
    }
    st.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_MakeGcode)->Unit(benchmark::kMillisecond);

// The exported text (the export and kolvena-cli): the program's own buffer, no further copy.
void BM_GcodeText(benchmark::State& st) {
    const kv::CutPath path = kv::plan_path(sign(300), {0, 0}, true, "auto");
    std::size_t bytes = 0;
    for (auto _ : st) {
        const kv::GcodeProgram prog = kv::make_gcode(path, 300, 0, "", "");
        const std::string& text = prog.text();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    st.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GcodeText)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

void BM_BuildPieces(benchmark::State& st) {
    const kv::Polylines polys = sign(300);
    for (auto _ : st) benchmark::DoNotOptimize(kv::_build_pieces(polys));
}
BENCHMARK(BM_BuildPieces)->Unit(benchmark::kMillisecond);

void BM_CutPieces(benchmark::State& st) {
    const std::vector<kv::Piece> pieces = kv::_build_pieces(sign(300));
    for (auto _ : st)
        for (const kv::Piece& p : pieces) benchmark::DoNotOptimize(kv::_cut_piece(p, 0.0));
}
BENCHMARK(BM_CutPieces)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The closest points of every outer contour and each of its holes: the hole channels.
void BM_Channels(benchmark::State& st) {
    const std::vector<kv::Piece> pieces = kv::_build_pieces(sign(300));
    for (auto _ : st)
        for (const kv::Piece& p : pieces) {
            const kv::LineIndex outer(p.outer);
            for (const kv::Polyline& h : p.holes) benchmark::DoNotOptimize(kv::nearest_points(outer, kv::LineIndex(h)));
        }
}
BENCHMARK(BM_Channels)->Unit(benchmark::kMillisecond);

}  // namespace
