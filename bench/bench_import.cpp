// Import and kerf at the sizes real work brings: loose DXF lines to join, a large SVG, and
// the kerf of a long text (what every preview of a sign pays).
#include "big_drawing.h"
#include "import.h"
#include "regions.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

// 25,000 small squares as 100,000 separate lines, shuffled in order and direction.
kv::Polylines loose_lines() {
    std::mt19937 rng(7);
    kv::Polylines lines;
    for (int i = 0; i < 25000; ++i) {
        const double x = (i % 250) * 3.0, y = (i / 250) * 3.0;
        const kv::Point c[4] = {{x, y}, {x + 2, y}, {x + 2, y + 2}, {x, y + 2}};
        for (int k = 0; k < 4; ++k) lines.push_back({c[k], c[(k + 1) % 4]});
    }
    std::shuffle(lines.begin(), lines.end(), rng);
    for (kv::Polyline& l : lines)
        if (rng() % 2) std::reverse(l.begin(), l.end());
    return lines;
}

void BM_Join100kLines(benchmark::State& st) {
    const kv::Polylines lines = loose_lines();
    for (auto _ : st) benchmark::DoNotOptimize(kv::join_polylines(lines));
}
BENCHMARK(BM_Join100kLines)->Unit(benchmark::kMillisecond);

void BM_LoadSvg20kPaths(benchmark::State& st) {
    static const std::string path = kv::bench::big_svg_file();
    st.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    for (auto _ : st) benchmark::DoNotOptimize(kv::load_file(path));
}
BENCHMARK(BM_LoadSvg20kPaths)->Unit(benchmark::kMillisecond);

// A drawing of thousands of top-level uses whose targets together hold eight times the element
// budget: refused either way. "parts" is the file as it comes, read in runs on several threads
// until it is refused and then once more whole; "whole" is the same uses inside one group,
// read only as one, the floor. Process CPU time, all threads counted.
void BM_RefuseTopLevelFanOut(benchmark::State& st) {
    std::string target = "<defs><g id=\"t\">";
    for (int i = 0; i < 1599; ++i) target += "<rect width=\"1\" height=\"1\"/>";
    target += "</g></defs>";
    std::string uses;
    for (int i = 0; i < 5000; ++i) uses += "<use xlink:href=\"#t\"/>";
    const bool parts = st.range(0) == 1;
    const std::string doc = std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" ") +
                            "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"100\" height=\"100\">" + target +
                            (parts ? uses : "<g>" + uses + "</g>") + "</svg>";
    for (auto _ : st) {
        try {
            kv::parse_svg(doc);
            st.SkipWithError("the drawing was not refused");
        } catch (const kv::ImportError&) {
        }
    }
}
BENCHMARK(BM_RefuseTopLevelFanOut)->Arg(1)->Arg(0)->ArgName("parts")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// A text of 300 letters: 300 outlines and 100 counters (holes), 175 points each, about
// 70,000 points in one object, laid out in lines like a sign.
kv::Polylines text_contours() {
    kv::Polylines polys;
    auto blob = [](double cx, double cy, double rx, double ry, int seed) {
        kv::Polyline p;
        for (int i = 0; i < 175; ++i) {
            const double a = 2 * M_PI * i / 174;
            const double w = 1 + 0.08 * std::sin(5 * a + seed);
            p.push_back({cx + rx * w * std::cos(a), cy + ry * w * std::sin(a)});
        }
        p.back() = p.front();
        return p;
    };
    for (int i = 0; i < 300; ++i) {
        const double x = (i % 50) * 9.0, y = (i / 50) * 14.0;
        polys.push_back(blob(x + 4, y + 6, 4.2, 6, i));
        if (i % 3 == 0) polys.push_back(blob(x + 4, y + 6, 2, 3.5, i + 1));
    }
    return polys;
}

void BM_ApplyKerfText300(benchmark::State& st) {
    const kv::Polylines text = text_contours();
    std::size_t points = 0;
    for (const auto& p : text) points += p.size();
    st.counters["contours"] = static_cast<double>(text.size());
    st.counters["points"] = static_cast<double>(points);
    for (auto _ : st) benchmark::DoNotOptimize(kv::apply_kerf(text, 0.3));
}
BENCHMARK(BM_ApplyKerfText300)->Unit(benchmark::kMillisecond);

void BM_PolysToGeomText300(benchmark::State& st) {
    const kv::Polylines text = text_contours();
    for (auto _ : st) benchmark::DoNotOptimize(kv::polys_to_geom(text));
}
BENCHMARK(BM_PolysToGeomText300)->Unit(benchmark::kMillisecond);

// The literal chain, for comparison only.
void BM_PolysToGeomChainText300(benchmark::State& st) {
    const kv::Polylines text = text_contours();
    for (auto _ : st) benchmark::DoNotOptimize(kv::_polys_to_geom_chain(text));
}
BENCHMARK(BM_PolysToGeomChainText300)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

namespace {
// GEOS's own buffer of the whole region, the floor under apply_kerf.
void BM_GeosBufferText300(benchmark::State& st) {
    const kv::geos::Geom region = kv::polys_to_geom(text_contours());
    for (auto _ : st) benchmark::DoNotOptimize(kv::geos::buffer(region.get(), 0.15, 8));
}
BENCHMARK(BM_GeosBufferText300)->Unit(benchmark::kMillisecond);
}  // namespace
