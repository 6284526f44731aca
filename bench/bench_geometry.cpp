// Transforms of a large object: what the canvas and the preview pay on every edit.
#include "geometry.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

kv::CutObject big_object(int contours, int points) {
    kv::Polylines polys;
    for (int c = 0; c < contours; ++c) {
        kv::Polyline p;
        const double cx = (c % 30) * 12.0, cy = (c / 30) * 12.0;
        for (int i = 0; i <= points; ++i) {
            const double a = 2 * M_PI * i / points;
            p.push_back({cx + 5 * std::cos(a), cy + 5 * std::sin(a)});
        }
        polys.push_back(std::move(p));
    }
    kv::CutObject o("velik", polys);
    o.rot = 12.5;
    o.sx = 1.3;
    return o;
}

void BM_World(benchmark::State& st) {
    const kv::CutObject o = big_object(400, 175);  // about 70,000 points
    for (auto _ : st) benchmark::DoNotOptimize(o.world());
}
BENCHMARK(BM_World)->Unit(benchmark::kMillisecond);

}  // namespace
