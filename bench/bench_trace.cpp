// Image tracing on 1000 x 1000 bitmaps beside potrace's library, in process, each bitmap already
// in memory: the whole trace with each step's share and, as counters, how many pixels of the
// traced shape (rasterised back onto the grid) differ from the mask, for us and for potrace; the
// dialog's re-trace after a slider move; the tracer and the union it stands in for; our
// simplifier beside GEOS's.
#include "image_trace.h"
#include "image_trace_dialog.h"
#include "topo_simplify.h"

#include "qt_bench_main.h"
#include "sources/ring_checks.h"

#include <benchmark/benchmark.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QSlider>
#include <QTemporaryDir>

#ifdef KOLVENA_HAVE_POTRACE
#include <potracelib.h>
#endif

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

constexpr int N = 1000;

// A photo thresholded at 128: smooth light and shade, about 14,000 runs, shapes cut by the border.
const QImage& busy_image() {
    static const QImage img = [] {
        QImage k(N, N, QImage::Format_Grayscale8);
        const double f = 35;
        for (int r = 0; r < N; ++r)
            for (int c = 0; c < N; ++c) {
                const double v = 128 + 50 * std::sin(c / f) * std::cos(r / (f * 1.3)) +
                                 30 * std::sin((c + 2 * r) / (f * 0.7)) + 20 * std::cos((3 * c - r) / (f * 0.45));
                k.scanLine(r)[c] = static_cast<uchar>(std::clamp(std::floor(v), 0.0, 255.0));
            }
        return k;
    }();
    return img;
}

// The same photo with film grain: thousands of specks and holes along every edge.
const QImage& grainy_image() {
    static const QImage img = [] {
        QImage k = busy_image().copy();
        for (int r = 0; r < N; ++r)
            for (int c = 0; c < N; ++c) {
                const unsigned h = (unsigned(r) * 73856093u) ^ (unsigned(c) * 19349663u);
                const int g = static_cast<int>(((h * 2654435761u) >> 24) % 29) - 14;  // -14 ... 14
                k.scanLine(r)[c] = static_cast<uchar>(std::clamp(k.scanLine(r)[c] + g, 0, 255));
            }
        return k;
    }();
    return img;
}

kv::Mask mask_of(const QImage& img) { return kv::make_mask(kv::pixel_array(img), "dark", 128); }

// A simple logo: a ring (a disc of diameter 800 with a hole of 300).
kv::Mask logo() {
    kv::Mask k;
    k.w = k.h = N;
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) {
            const double d = std::hypot(c + 0.5 - 500, r + 0.5 - 500);
            k.v.push_back(d < 400 && d > 150);
        }
    return k;
}

// A page of small antialiased text, dots and commas included.
kv::Mask text_page() {
    QImage img(N, N, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f("DejaVu Sans");
    f.setPixelSize(17);
    p.setFont(f);
    p.setPen(Qt::black);
    const QString line = "Penata se sece so zica; brzinata, temperaturata i kerfot odlucuvaat za rabot. 0123456789";
    for (int y = 24; y < N; y += 24) p.drawText(12, y, line.mid((y / 24) % 9));
    p.end();
    return mask_of(img);
}

struct Case {
    const char* name;
    double speck;  // % of the image area
};
const Case CASES[] = {{"logo", 0.1}, {"busy", 0.1}, {"text page, speck 0", 0.0}, {"busy, speck 0", 0.0},
                      {"grainy photo, speck 0", 0.0}};

const kv::Mask& mask_for(int c) {
    static const kv::Mask masks[] = {logo(), mask_of(busy_image()), text_page(), mask_of(busy_image()), mask_of(grainy_image())};
    return masks[c];
}

// The pixels wrong against the mask, counted as the trace tests count them.
using kv::test::xor_pixels;

void BM_Trace(benchmark::State& st) {
    const Case& c = CASES[st.range(0)];
    const kv::Mask& m = mask_for(static_cast<int>(st.range(0)));
    kv::TraceTimes t;
    for (auto _ : st) benchmark::DoNotOptimize(kv::_trace(m, 2, c.speck, &t));
    using C = benchmark::Counter;
    st.counters["polygons_ms"] = C(t.polygons, C::kAvgIterations);
    st.counters["smooth_ms"] = C(t.smooth, C::kAvgIterations);
    st.counters["simplify_ms"] = C(t.simplify, C::kAvgIterations);
    st.counters["xor_px"] = static_cast<double>(xor_pixels(m, kv::trace(m, 2, c.speck)));
    st.SetLabel(c.name);
}
BENCHMARK(BM_Trace)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

#ifdef KOLVENA_HAVE_POTRACE
// potrace's own bitmap of the mask, line 0 at the bottom so that its coordinates are ours.
struct PotraceBitmap {
    potrace_bitmap_t bm{};
    std::vector<potrace_word> words;
    explicit PotraceBitmap(const kv::Mask& m) {
        constexpr int B = 8 * sizeof(potrace_word);
        bm.w = m.w;
        bm.h = m.h;
        bm.dy = (m.w + B - 1) / B;
        words.assign(static_cast<std::size_t>(bm.dy) * m.h, 0);
        for (int r = 0; r < m.h; ++r)
            for (int c = 0; c < m.w; ++c)
                if (m.at(r, c))
                    words[static_cast<std::size_t>(m.h - 1 - r) * bm.dy + c / B] |= potrace_word(1) << (B - 1 - c % B);
        bm.map = words.data();
    }
};

struct PotraceResult {
    potrace_param_t* param;
    potrace_state_t* state = nullptr;
    ~PotraceResult() {
        if (state) potrace_state_free(state);
        potrace_param_free(param);
    }
};

std::unique_ptr<PotraceResult> run_potrace(const PotraceBitmap& b, double speck) {
    auto res = std::make_unique<PotraceResult>();
    res->param = potrace_param_default();
    res->param->turdsize = static_cast<int>(std::lround(speck / 100.0 * b.bm.w * b.bm.h));
    res->state = potrace_trace(res->param, &b.bm);
    return res;
}

// potrace's curves as closed polylines, each Bezier cut into pieces about a quarter pixel long.
kv::Polylines flattened(const potrace_state_t* st) {
    kv::Polylines out;
    for (const potrace_path_t* p = st->plist; p; p = p->next) {
        const potrace_curve_t& cv = p->curve;
        kv::Polyline ring;
        potrace_dpoint_t at = cv.c[cv.n - 1][2];
        ring.push_back({at.x, at.y});
        for (int i = 0; i < cv.n; ++i) {
            const potrace_dpoint_t* c = cv.c[i];
            if (cv.tag[i] == POTRACE_CORNER) {
                ring.push_back({c[1].x, c[1].y});
            } else {
                const double len = std::hypot(c[0].x - at.x, c[0].y - at.y) + std::hypot(c[1].x - c[0].x, c[1].y - c[0].y) +
                                   std::hypot(c[2].x - c[1].x, c[2].y - c[1].y);
                const int k = std::clamp(static_cast<int>(len * 4), 4, 4000);
                for (int j = 1; j < k; ++j) {
                    const double t = double(j) / k, u = 1 - t;
                    ring.push_back({u * u * u * at.x + 3 * u * u * t * c[0].x + 3 * u * t * t * c[1].x + t * t * t * c[2].x,
                                    u * u * u * at.y + 3 * u * u * t * c[0].y + 3 * u * t * t * c[1].y + t * t * t * c[2].y});
                }
            }
            ring.push_back({c[2].x, c[2].y});
            at = c[2];
        }
        out.push_back(std::move(ring));
    }
    return out;
}

void BM_Potrace(benchmark::State& st) {
    const Case& c = CASES[st.range(0)];
    const kv::Mask& m = mask_for(static_cast<int>(st.range(0)));
    const PotraceBitmap b(m);
    for (auto _ : st) benchmark::DoNotOptimize(run_potrace(b, c.speck));
    st.counters["xor_px"] = static_cast<double>(xor_pixels(m, flattened(run_potrace(b, c.speck)->state)));
    st.SetLabel(c.name);
}
BENCHMARK(BM_Potrace)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
#endif

// The dialog on the busy photo: mask, trace and preview again after the threshold slider moved.
void BM_DialogRetrace(benchmark::State& st) {
    QTemporaryDir dir;
    const QString path = dir.filePath("busy.png");
    busy_image().save(path);
    kv::ImageTraceDialog dlg(nullptr, path);
    int thr = 128;
    for (auto _ : st) {
        thr = thr == 128 ? 129 : 128;
        dlg.sl_thr->setValue(thr);
        dlg.update_trace();
    }
    st.SetLabel("busy photo");
}
BENCHMARK(BM_DialogRetrace)->Unit(benchmark::kMillisecond);

void BM_PixelPolygons(benchmark::State& st) {
    const kv::Mask& m = mask_for(static_cast<int>(st.range(0)));
    for (auto _ : st) benchmark::DoNotOptimize(kv::_pixel_polygons(m));
    st.SetLabel(CASES[st.range(0)].name);
}
BENCHMARK(BM_PixelPolygons)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_UnionOfRuns(benchmark::State& st) {
    const kv::Mask& m = mask_for(static_cast<int>(st.range(0)));
    for (auto _ : st) benchmark::DoNotOptimize(kv::_union_of_runs(m));
    st.SetLabel(CASES[st.range(0)].name);
}
BENCHMARK(BM_UnionOfRuns)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The smoothed rings that the simplification gets, polygon by polygon (shell, then holes).
std::vector<kv::Polylines> smoothed(const kv::Mask& m) {
    std::vector<kv::Polylines> out;
    const auto ring = [](const kv::Polyline& r) {
        kv::Polyline s = kv::_chaikin(kv::Polyline(r.begin(), r.end() - 1), 2);
        s.push_back(s.front());
        return s;
    };
    for (const kv::PixelPolygon& pp : kv::_pixel_polygons(m)) {
        if (pp.area < 0.001 * m.w * m.h) continue;
        kv::Polylines rings = {ring(pp.shell)};
        for (const kv::Polyline& h : pp.holes) rings.push_back(ring(h));
        out.push_back(std::move(rings));
    }
    return out;
}

void BM_SimplifyGeos(benchmark::State& st) {
    std::vector<kv::geos::Geom> polys;
    for (const kv::Polylines& p : smoothed(mask_for(static_cast<int>(st.range(0)))))
        polys.push_back(kv::geos::polygon(p[0], kv::Polylines(p.begin() + 1, p.end())));
    for (auto _ : st)
        for (const kv::geos::Geom& g : polys) benchmark::DoNotOptimize(kv::geos::topology_preserving_simplify(g.get(), 0.35));
    st.SetLabel(CASES[st.range(0)].name);
}
BENCHMARK(BM_SimplifyGeos)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SimplifyOurs(benchmark::State& st) {
    kv::Polylines all;
    for (const kv::Polylines& p : smoothed(mask_for(static_cast<int>(st.range(0))))) all.insert(all.end(), p.begin(), p.end());
    for (auto _ : st) benchmark::DoNotOptimize(kv::_simplify_rings(all, 0.35));
    st.SetLabel(CASES[st.range(0)].name);
}
BENCHMARK(BM_SimplifyOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MakeMask(benchmark::State& st) {
    kv::PixelArray a;
    a.w = a.h = N;
    a.rgba.resize(static_cast<std::size_t>(N) * N * 4);
    for (std::size_t i = 0; i < a.rgba.size(); ++i) a.rgba[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
    for (auto _ : st) benchmark::DoNotOptimize(kv::make_mask(a));
}
BENCHMARK(BM_MakeMask)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return kv::bench::run_qt_benchmarks(argc, argv); }
