// The planner and the G-code writer on a real sign: capital letters with holes, 100 mm tall,
// 30 to a row, as the preview plans it after every edit.
#include "gcode.h"
#include "lead_crossing.h"
#include "plan_fixtures.h"
#include "planner.h"
#include "sign_fixture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

using kv::bench::sign;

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

// The measure of leads through other pieces that follows every plan; compare with
// BM_PlanAuto/300 and BM_PlanTop/300 (it must add under 5 % to them).
void BM_LeadCrossings(benchmark::State& st) {
    const kv::Polylines polys = sign(300);
    const char* mode = st.range(0) ? "top" : "auto";
    const kv::CutPath path = kv::plan_path(polys, {0, 0}, true, mode);
    for (auto _ : st) benchmark::DoNotOptimize(kv::lead_crossings(path, polys));
    st.SetLabel(mode);
    st.counters["crossing_mm"] = kv::lead_crossings(path, polys).total;
}
BENCHMARK(BM_LeadCrossings)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same measure as the preview runs it, right after each plan, both timed in the same
// iterations so that the machine's drift falls on both alike: share_pct is the measure's time
// in % of the plan's.
void BM_LeadCrossingsShare(benchmark::State& st) {
    using clock = std::chrono::steady_clock;
    const kv::Polylines polys = sign(300);
    const char* mode = st.range(0) ? "top" : "auto";
    clock::duration plan{}, measure{};
    for (auto _ : st) {
        const auto t0 = clock::now();
        const kv::CutPath path = kv::plan_path(polys, {0, 0}, true, mode);
        const auto t1 = clock::now();
        benchmark::DoNotOptimize(kv::lead_crossings(path, polys));
        const auto t2 = clock::now();
        plan += t1 - t0;
        measure += t2 - t1;
    }
    const double n = static_cast<double>(st.iterations());
    const auto ms = [n](clock::duration d) { return std::chrono::duration<double, std::milli>(d).count() / n; };
    st.SetLabel(mode);
    st.counters["plan_ms"] = ms(plan);
    st.counters["cross_ms"] = ms(measure);
    st.counters["share_pct"] = 100.0 * ms(measure) / ms(plan);
}
BENCHMARK(BM_LeadCrossingsShare)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
void BM_PlanBottom(benchmark::State& st) {
    const kv::Polylines polys = sign(static_cast<int>(st.range(0)));
    for (auto _ : st) benchmark::DoNotOptimize(kv::plan_path(polys, {0, 0}, true, "bottom"));
    st.counters["letters"] = static_cast<double>(st.range(0));
}
BENCHMARK(BM_PlanBottom)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

// How a plan's time grows with the sign, 300 to 3000 letters, in one mode: both signs are planned
// in every iteration (the small one ten times), so the machine's drift falls on both alike and
// growth (the large plan's time over the small one's) holds still from run to run. Linear is 10.
void BM_PlanGrowth(benchmark::State& st) {
    using clock = std::chrono::steady_clock;
    static const char* const MODES[] = {"auto", "top", "bottom"};
    const char* mode = MODES[st.range(0)];
    const kv::Polylines small = sign(300), large = sign(3000);
    clock::duration t_small{}, t_large{};
    for (auto _ : st) {
        const auto t0 = clock::now();
        for (int k = 0; k < 10; ++k) benchmark::DoNotOptimize(kv::plan_path(small, {0, 0}, true, mode));
        const auto t1 = clock::now();
        benchmark::DoNotOptimize(kv::plan_path(large, {0, 0}, true, mode));
        const auto t2 = clock::now();
        t_small += t1 - t0;
        t_large += t2 - t1;
    }
    const double n = static_cast<double>(st.iterations());
    const auto ms = [n](clock::duration d) { return std::chrono::duration<double, std::milli>(d).count() / n; };
    st.SetLabel(mode);
    st.counters["ms300"] = ms(t_small) / 10.0;
    st.counters["ms3000"] = ms(t_large);
    st.counters["growth"] = 10.0 * ms(t_large) / ms(t_small);
}
BENCHMARK(BM_PlanGrowth)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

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

namespace {

// Pieces with thousands of holes and pieces inside pieces: every candidate entry measures the
// material its move melts, which must look only at the rings near the move.
void BM_PlanOLineOnBar(benchmark::State& st) {
    const kv::Polylines polys = kv::bench::o_line_on_bar(static_cast<int>(st.range(0)));
    for (auto _ : st) benchmark::DoNotOptimize(kv::plan_path(polys, {0, 0}, true, "auto"));
    st.counters["letters"] = static_cast<double>(st.range(0));
}
BENCHMARK(BM_PlanOLineOnBar)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_PlanNestedSquares(benchmark::State& st) {
    const kv::Polylines polys = kv::bench::nested_squares(static_cast<int>(st.range(0)));
    for (auto _ : st) benchmark::DoNotOptimize(kv::plan_path(polys, {0, 0}, true, "auto"));
    st.counters["squares"] = static_cast<double>(st.range(0));
}
// A few plans of the large case per repetition, so that one slow plan on a busy machine does
// not decide its figure alone.
void BM_PlanConcentricRings(benchmark::State& st) {
    const kv::Polylines polys = kv::bench::concentric_rings(static_cast<int>(st.range(0)));
    for (auto _ : st) benchmark::DoNotOptimize(kv::plan_path(polys, {0, 0}, true, "auto"));
    st.counters["rings"] = static_cast<double>(st.range(0));
}
BENCHMARK(BM_PlanConcentricRings)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_PlanNestedSquares)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanNestedSquares)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
