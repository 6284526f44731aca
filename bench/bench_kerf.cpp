// The kerf at the sizes real work brings: the 300-letter sign as the preview offsets it, on one
// and two threads, against GEOS's own single-threaded buffer of the same region (the floor), and
// the import benchmark's 20,000-path drawing.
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

// The import benchmark's drawing: 20,000 paths of cubic curves, each crossing itself once.
std::string big_svg_file() {
    const auto path = std::filesystem::temp_directory_path() / "kolvena_bench_20k.svg";
    std::ofstream out(path);
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2000mm\" height=\"2000mm\" viewBox=\"0 0 2000 2000\">\n";
    char buf[256];
    for (int i = 0; i < 20000; ++i) {
        const double x = (i % 140) * 14.0 + 2, y = (i / 140) * 14.0 + 2;
        out << "<path style=\"fill:none;stroke:#000000;stroke-width:0.1\" d=\"M " << x << " " << y;
        for (int k = 0; k < 7; ++k) {
            const double a = 2 * M_PI * k / 7, b = 2 * M_PI * (k + 1) / 7;
            std::snprintf(buf, sizeof buf, " C %.6f %.6f %.6f %.6f %.6f %.6f", x + 5 + 6 * std::cos(a + 0.2),
                          y + 5 + 6 * std::sin(a + 0.2), x + 5 + 6 * std::cos(b - 0.2), y + 5 + 6 * std::sin(b - 0.2),
                          x + 5 + 5 * std::cos(b), y + 5 + 5 * std::sin(b));
            out << buf;
        }
        out << " Z\"/>\n";
    }
    out << "</svg>\n";
    return path.string();
}

void BM_KerfSvg20kPaths(benchmark::State& st) {
    static const kv::Polylines polys = kv::load_file(big_svg_file());
    for (auto _ : st) benchmark::DoNotOptimize(kv::apply_kerf(polys, 0.3, static_cast<int>(st.range(0))));
    st.counters["threads"] = static_cast<double>(st.range(0));
}
BENCHMARK(BM_KerfSvg20kPaths)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
