// Image tracing on 1000 x 1000 masks: the whole trace with the default settings and the share
// of each step, the pixel-edge tracer alone and the literal union of the run rectangles that it
// stands in for, and the grid-indexed simplifier beside GEOS's own.
#include "image_trace.h"
#include "topo_simplify.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int N = 1000;

// A photo thresholded at 128: smooth light and shade, about 14,000 runs.
const kv::Mask& busy() {
    static const kv::Mask m = [] {
        kv::Mask k;
        k.w = k.h = N;
        const double f = 35;
        for (int r = 0; r < N; ++r)
            for (int c = 0; c < N; ++c) {
                const double v = 128 + 50 * std::sin(c / f) * std::cos(r / (f * 1.3)) +
                                 30 * std::sin((c + 2 * r) / (f * 0.7)) + 20 * std::cos((3 * c - r) / (f * 0.45));
                k.v.push_back(v < 128);
            }
        return k;
    }();
    return m;
}

// A simple logo: a ring (a disc of diameter 800 with a hole of 300).
const kv::Mask& logo() {
    static const kv::Mask m = [] {
        kv::Mask k;
        k.w = k.h = N;
        for (int r = 0; r < N; ++r)
            for (int c = 0; c < N; ++c) {
                const double d = std::hypot(c + 0.5 - 500, r + 0.5 - 500);
                k.v.push_back(d < 400 && d > 150);
            }
        return k;
    }();
    return m;
}

const kv::Mask& fixture(const benchmark::State& st) { return st.range(0) == 0 ? busy() : logo(); }
void label(benchmark::State& st) { st.SetLabel(st.range(0) == 0 ? "busy photo" : "simple logo"); }

void BM_Trace(benchmark::State& st) {
    const kv::Mask& m = fixture(st);
    kv::TraceTimes t;
    for (auto _ : st) benchmark::DoNotOptimize(kv::_trace(m, 2, 0.1, &t));
    using C = benchmark::Counter;
    st.counters["polygons_ms"] = C(t.polygons, C::kAvgIterations);
    st.counters["smooth_ms"] = C(t.smooth, C::kAvgIterations);
    st.counters["buffer_ms"] = C(t.buffer, C::kAvgIterations);
    st.counters["simplify_ms"] = C(t.simplify, C::kAvgIterations);
    label(st);
}
BENCHMARK(BM_Trace)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PixelPolygons(benchmark::State& st) {
    const kv::Mask& m = fixture(st);
    for (auto _ : st) benchmark::DoNotOptimize(kv::_pixel_polygons(m));
    label(st);
}
BENCHMARK(BM_PixelPolygons)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_UnionOfRuns(benchmark::State& st) {
    const kv::Mask& m = fixture(st);
    for (auto _ : st) benchmark::DoNotOptimize(kv::_union_of_runs(m));
    label(st);
}
BENCHMARK(BM_UnionOfRuns)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The repaired, smoothed polygons that the simplification gets, as GEOS geometries.
std::vector<kv::geos::Geom> repaired(const kv::Mask& m) {
    std::vector<kv::geos::Geom> out;
    for (const kv::PixelPolygon& pp : kv::_pixel_polygons(m)) {
        if (pp.area < 0.001 * m.w * m.h) continue;
        const auto open = [](const kv::Polyline& r) { return kv::_chaikin(kv::Polyline(r.begin(), r.end() - 1), 2); };
        kv::Polylines holes;
        for (const kv::Polyline& h : pp.holes) holes.push_back(open(h));
        kv::geos::Geom g = kv::geos::polygon(open(pp.shell), holes);
        out.push_back(kv::geos::buffer(g.get(), 0.0));
    }
    return out;
}

void BM_SimplifyGeos(benchmark::State& st) {
    const std::vector<kv::geos::Geom> polys = repaired(fixture(st));
    for (auto _ : st)
        for (const kv::geos::Geom& g : polys) benchmark::DoNotOptimize(kv::geos::topology_preserving_simplify(g.get(), 0.35));
    label(st);
}
BENCHMARK(BM_SimplifyGeos)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SimplifyGrid(benchmark::State& st) {
    std::vector<kv::Polylines> rings;
    for (const kv::geos::Geom& g : repaired(fixture(st))) {
        kv::Polylines r;
        for (int i = 0; i < kv::geos::num_members(g.get()); ++i) {
            const GEOSGeom_t* p = kv::geos::member(g.get(), i);
            r.push_back(kv::geos::exterior_ring(p));
            for (int k = 0; k < kv::geos::num_interior_rings(p); ++k) r.push_back(kv::geos::interior_ring(p, k));
        }
        rings.push_back(std::move(r));
    }
    for (auto _ : st)
        for (const kv::Polylines& r : rings) benchmark::DoNotOptimize(kv::_simplify_rings(r, 0.35));
    label(st);
}
BENCHMARK(BM_SimplifyGrid)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MakeMask(benchmark::State& st) {
    kv::PixelArray a;
    a.w = a.h = N;
    a.rgba.resize(static_cast<std::size_t>(N) * N * 4);
    for (std::size_t i = 0; i < a.rgba.size(); ++i) a.rgba[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
    for (auto _ : st) benchmark::DoNotOptimize(kv::make_mask(a));
}
BENCHMARK(BM_MakeMask)->Unit(benchmark::kMillisecond);

}  // namespace
