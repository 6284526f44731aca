// The kerf at the sizes real work brings: the 300-letter sign as the preview offsets it, on one
// and two threads, against GEOS's own single-threaded buffer of the same region (the floor), and
// the import benchmark's 20,000-path drawing.
#include "big_drawing.h"
#include "cut_job.h"
#include "import.h"
#include "regions.h"
#include "sign_fixture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// apply_kerf of the sign as one object, on st.range(0) threads.
void BM_KerfSign300(benchmark::State& st) {
    const kv::Polylines sign = kv::bench::sign(300);
    const int threads = static_cast<int>(st.range(0));
    for (auto _ : st) benchmark::DoNotOptimize(kv::apply_kerf(sign, 0.3, threads));
    st.counters["threads"] = threads;
}
BENCHMARK(BM_KerfSign300)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// GEOS's buffer of the sign's whole region on one thread: the floor under apply_kerf.
void BM_GeosBufferSign300(benchmark::State& st) {
    const kv::geos::Geom region = kv::polys_to_geom(kv::bench::sign(300));
    for (auto _ : st) benchmark::DoNotOptimize(kv::geos::buffer(region.get(), 0.15, 8));
}
BENCHMARK(BM_GeosBufferSign300)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sign as 300 objects, one per letter, as the window offsets them after a kerf change.
void BM_KerfObjects300(benchmark::State& st) {
    std::vector<kv::CutObject> letters;
    for (kv::Polylines& l : kv::bench::sign_letters(300)) letters.emplace_back("bukva", std::move(l));
    const int threads = static_cast<int>(st.range(0));
    for (auto _ : st) benchmark::DoNotOptimize(kv::kerfed_contours(letters, 0.3, nullptr, threads));
    st.counters["threads"] = threads;
}
BENCHMARK(BM_KerfObjects300)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KerfSvg20kPaths(benchmark::State& st) {
    static const kv::Polylines polys = kv::load_file(kv::bench::big_svg_file());
    for (auto _ : st) benchmark::DoNotOptimize(kv::apply_kerf(polys, 0.3, static_cast<int>(st.range(0))));
    st.counters["threads"] = static_cast<double>(st.range(0));
}
BENCHMARK(BM_KerfSvg20kPaths)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
