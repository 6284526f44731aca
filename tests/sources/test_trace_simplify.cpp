// The grid-indexed topology-preserving simplifier gives exactly GEOS's points on the polygons
// that tracing hands it: smoothed pixel outlines with holes, after the repair buffer.
#include "topo_simplify.h"
#include "trace_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kv::test {
namespace {

// The simplifier follows GEOS 3.11's algorithm, which GEOS 3.12 changed; elsewhere the output
// is still a valid simplification, but not the same points.
#define REQUIRE_REFERENCE_GEOS()                                                              \
    do {                                                                                      \
        if (geos::version().rfind("3.11.", 0) != 0) GTEST_SKIP() << "GEOS " << geos::version(); \
    } while (0)

Polylines rings_of(const GEOSGeom_t* g) {
    Polylines out;
    for (int i = 0; i < geos::num_members(g); ++i) {
        const GEOSGeom_t* p = geos::member(g, i);
        if (geos::is_empty(p)) continue;
        out.push_back(geos::exterior_ring(p));
        for (int k = 0; k < geos::num_interior_rings(p); ++k) out.push_back(geos::interior_ring(p, k));
    }
    return out;
}

// Every polygon of the mask as tracing builds it before the simplification.
std::vector<geos::Geom> repaired(const Mask& m, int smooth) {
    std::vector<geos::Geom> out;
    for (const PixelPolygon& pp : _pixel_polygons(m)) {
        const auto open = [&](const Polyline& r) { return _chaikin(Polyline(r.begin(), r.end() - 1), smooth); };
        Polylines holes;
        for (const Polyline& h : pp.holes) holes.push_back(open(h));
        geos::Geom g = geos::polygon(open(pp.shell), holes);
        out.push_back(geos::buffer(g.get(), 0.0));
    }
    return out;
}

void expect_same(const Mask& m, int smooth, double tol, const std::string& name) {
    int n = 0;
    for (const geos::Geom& g : repaired(m, smooth)) {
        geos::Geom want = geos::topology_preserving_simplify(g.get(), tol);
        const Polylines got = _simplify_rings(rings_of(g.get()), tol);
        ASSERT_EQ(got, rings_of(want.get())) << name << ", polygon " << n;
        ++n;
    }
}

TEST(SimplifierEqualsGeos, TracedMasks) {
    REQUIRE_REFERENCE_GEOS();
    struct Case {
        const char* name;
        Mask mask;
    };
    const Case cases[] = {
        {"nested rings", nested_mask(40, 3)},
        {"checkerboard of 3-pixel cells", checker_mask(30, 24, 3)},
        {"noise", noise_mask(50, 40, 0.5, 3)},
        {"dense noise", noise_mask(60, 60, 0.7, 11)},
        {"sparse noise", noise_mask(60, 60, 0.3, 5)},
        {"hole touching the shell", mask_of({".####", "#.###", "#####", "#####"})},
        {"thin strips", mask_of({"##########", "..........", "##########", "#........#", "##########"})},
    };
    for (const Case& c : cases) {
        for (int smooth : {0, 1, 2, 3, 4}) expect_same(c.mask, smooth, smooth > 0 ? 0.35 : 0.05, c.name);
        for (double tol : {1.0, 2.5, 6.0}) expect_same(c.mask, 2, tol, c.name);  // where topology decides
    }
}

TEST(SimplifierEqualsGeos, RandomNoiseAtSeveralTolerances) {
    REQUIRE_REFERENCE_GEOS();
    for (unsigned seed = 0; seed < 40; ++seed)
        for (double tol : {0.05, 0.35, 1.5})
            expect_same(noise_mask(40, 30, 0.45 + 0.01 * (seed % 10), seed), 2, tol, "seed " + std::to_string(seed));
}

TEST(SimplifierEqualsGeos, CoordinatesOffThePixelGrid) {
    REQUIRE_REFERENCE_GEOS();
    // Scaled by an inexact factor, so the orientation tests cannot take the exact shortcut.
    for (unsigned seed = 0; seed < 10; ++seed)
        for (const geos::Geom& g : repaired(noise_mask(30, 30, 0.5, seed), 2)) {
            Polylines rings = rings_of(g.get());
            for (Polyline& r : rings)
                for (Point& p : r) p = {p.x * 0.3 + 1.0 / 7, p.y * 0.3 - 2.0 / 3};
            std::vector<geos::Geom> polys;
            std::size_t k = 0;
            for (int i = 0; i < geos::num_members(g.get()); ++i) {
                const GEOSGeom_t* p = geos::member(g.get(), i);
                const int nh = geos::num_interior_rings(p);
                polys.push_back(geos::polygon(rings[k], Polylines(rings.begin() + k + 1, rings.begin() + k + 1 + nh)));
                k += 1 + nh;
            }
            geos::Geom moved = geos::multi_polygon(std::move(polys));
            for (double tol : {0.1, 0.5}) {
                geos::Geom want = geos::topology_preserving_simplify(moved.get(), tol);
                EXPECT_EQ(_simplify_rings(rings_of(moved.get()), tol), rings_of(want.get())) << seed;
            }
        }
}

TEST(SimplifierEqualsGeos, LargeSmoothBlobs) {
    REQUIRE_REFERENCE_GEOS();
    Mask m;
    m.w = m.h = 300;
    for (int r = 0; r < 300; ++r)
        for (int c = 0; c < 300; ++c)
            m.v.push_back(std::sin(c / 9.0) * std::cos(r / 13.0) + 0.6 * std::sin((c + 2 * r) / 7.0) > 0.1);
    expect_same(m, 2, 0.35, "blobs");
    expect_same(m, 0, 0.05, "blobs, not smoothed");
}

// The whole trace against the same steps with GEOS's own simplifier.
Polylines trace_with_geos(const Mask& m, int smooth, double speck) {
    Polylines out;
    const double min_area = speck / 100.0 * m.w * m.h;
    for (const PixelPolygon& pp : _pixel_polygons(m)) {
        if (pp.area < min_area) continue;
        const auto open = [&](const Polyline& r) { return _chaikin(Polyline(r.begin(), r.end() - 1), smooth); };
        Polylines holes;
        for (const Polyline& h : pp.holes) {
            double a = 0;
            for (std::size_t i = 0; i + 1 < h.size(); ++i) a += h[i].x * h[i + 1].y - h[i + 1].x * h[i].y;
            if (std::abs(a / 2) < min_area) continue;
            Polyline sm = open(h);
            if (sm.size() >= 3) holes.push_back(std::move(sm));
        }
        geos::Geom g = geos::polygon(open(pp.shell), holes);
        g = geos::buffer(g.get(), 0.0);
        g = geos::topology_preserving_simplify(g.get(), smooth > 0 ? 0.35 : 0.05);
        for (Polyline& r : rings_of(g.get()))
            if (r.size() >= 4) out.push_back(std::move(r));
    }
    return out;
}

TEST(SimplifierEqualsGeos, WholeTraceOfABusyPicture) {
    REQUIRE_REFERENCE_GEOS();
    Mask m;
    m.w = m.h = 1000;
    for (int r = 0; r < 1000; ++r)
        for (int c = 0; c < 1000; ++c)
            m.v.push_back(128 + 50 * std::sin(c / 35.0) * std::cos(r / 45.5) + 30 * std::sin((c + 2 * r) / 24.5) +
                              20 * std::cos((3 * c - r) / 15.75) <
                          128);
    for (int smooth : {0, 2}) {
        const Polylines got = trace(m, smooth, 0.1);
        EXPECT_FALSE(got.empty());
        EXPECT_EQ(got, trace_with_geos(m, smooth, 0.1)) << "smooth " << smooth;
    }
    const Mask noise = noise_mask(200, 150, 0.5, 99);
    EXPECT_EQ(trace(noise, 2, 0.0), trace_with_geos(noise, 2, 0.0));
}

}  // namespace
}  // namespace kv::test
