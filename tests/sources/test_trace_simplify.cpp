// The smoothed rings need no repair, and the topology-preserving simplifier keeps what it must:
// every ring within the tolerance of its input both ways, rings simple and apart, each ring in
// the same rings as before, none below 4 points.
#include "ring_checks.h"
#include "topo_simplify.h"
#include "trace_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kv::test {
namespace {

constexpr double PI = 3.14159265358979323846;

struct Named {
    const char* name;
    Mask mask;
};

std::vector<Named> masks() {
    return {
        {"nested rings", nested_mask(40, 3)},
        {"nested rings one pixel wide", nested_mask(21, 1)},
        {"checkerboard of 3-pixel cells", checker_mask(30, 24, 3)},
        {"checkerboard of single pixels", checker_mask(15, 11, 1)},
        {"noise", noise_mask(50, 40, 0.5, 3)},
        {"dense noise", noise_mask(60, 60, 0.7, 11)},
        {"sparse noise", noise_mask(60, 60, 0.3, 5)},
        {"hole touching the shell", mask_of({".####", "#.###", "#####", "#####"})},
        {"thin strips", mask_of({"##########", "..........", "##########", "#........#", "##########"})},
    };
}

// Everything the simplifier promises, for output rings `out` of input rings `in`.
void expect_kept(const Polylines& in, const Polylines& out, double tol, bool shared_points, const std::string& name) {
    ASSERT_EQ(out.size(), in.size()) << name;
    for (std::size_t r = 0; r < in.size(); ++r) {
        ASSERT_GE(out[r].size(), 4u) << name << " ring " << r;
        EXPECT_EQ(out[r].front(), out[r].back()) << name << " ring " << r;
        std::size_t k = 0;  // the output points are input points, in order
        for (const Point& p : out[r]) {
            while (k < in[r].size() && !(in[r][k] == p)) ++k;
            ASSERT_LT(k, in[r].size()) << name << " ring " << r << ": a point not of the input";
        }
        if (in[r].size() < 400) {
            EXPECT_LE(hausdorff(in[r], out[r]), tol + 1e-9) << name << " ring " << r;
        }
    }
    EXPECT_EQ(where_rings_meet(out, shared_points), "") << name;
    EXPECT_EQ(nesting(out), nesting(in)) << name;
}

TEST(SmoothedRings, AreSimpleApartAndNestedAsTheUnion) {
    for (const Named& c : masks())
        for (int smooth = 1; smooth <= 4; ++smooth) {
            const Polylines rings = _smoothed_rings(c.mask, smooth, 0.0);
            EXPECT_EQ(where_rings_meet(rings), "") << c.name << ", smooth " << smooth;
        }
    for (unsigned seed = 0; seed < 30; ++seed) {
        const Mask m = noise_mask(30, 24, 0.4 + 0.01 * seed, seed);
        for (int smooth : {1, 2, 3})
            EXPECT_EQ(where_rings_meet(_smoothed_rings(m, smooth, 0.0)), "") << "seed " << seed << ", smooth " << smooth;
    }
    // Unsmoothed, rings only meet where the union's do: at a corner two pixels share.
    for (const Named& c : masks()) EXPECT_EQ(where_rings_meet(_smoothed_rings(c.mask, 0, 0.0), true), "") << c.name;
}

TEST(Simplifier, KeepsTopologyAtTheTracersTolerances) {
    for (const Named& c : masks())
        for (int smooth = 0; smooth <= 4; ++smooth) {
            const Polylines in = _smoothed_rings(c.mask, smooth, 0.0);
            const double tol = smooth > 0 ? 0.35 : 0.05;
            expect_kept(in, _simplify_rings(in, tol), tol, smooth == 0, std::string(c.name) + ", smooth " + std::to_string(smooth));
        }
}

TEST(Simplifier, KeepsTopologyWhereOnlyTopologyStopsIt) {
    // Tolerances wider than the gaps between rings: every refusal is the topology's.
    for (const Named& c : masks())
        for (double tol : {1.0, 2.5, 6.0}) {
            const Polylines in = _smoothed_rings(c.mask, 2, 0.0);
            expect_kept(in, _simplify_rings(in, tol), tol, false, std::string(c.name) + ", tolerance " + std::to_string(tol));
        }
    for (unsigned seed = 0; seed < 20; ++seed) {
        const Polylines in = _smoothed_rings(noise_mask(40, 30, 0.45 + 0.01 * (seed % 10), seed), 2, 0.0);
        for (double tol : {0.35, 1.5, 4.0})
            expect_kept(in, _simplify_rings(in, tol), tol, false, "seed " + std::to_string(seed));
    }
}

TEST(Simplifier, KeepsTopologyWithUprightShortcutsOnCellBoundaries) {
    // Pixel corners on whole numbers and a picture 60 wide: many of the simplifier's grid
    // columns then start on a whole x within rounding, where an upright shortcut's slack
    // reaches into the next column and a slope across would be 0 / 0.
    for (unsigned seed = 0; seed < 40; ++seed) {
        const Polylines in = _smoothed_rings(noise_mask(60, 60, 0.35 + 0.01 * (seed % 20), seed), 0, 0.0);
        for (double tol : {1.0, 2.5, 6.0})
            expect_kept(in, _simplify_rings(in, tol), tol, true, "seed " + std::to_string(seed) + ", tolerance " + std::to_string(tol));
    }
}

TEST(Simplifier, KeepsTopologyOffThePixelGrid) {
    // Scaled by an inexact factor, so that the orientation tests meet rounded coordinates.
    for (unsigned seed = 0; seed < 10; ++seed) {
        Polylines in = _smoothed_rings(noise_mask(30, 30, 0.5, seed), 2, 0.0);
        for (Polyline& r : in)
            for (Point& p : r) p = {p.x * 0.3 + 1.0 / 7, p.y * 0.3 - 2.0 / 3};
        for (double tol : {0.1, 0.5}) expect_kept(in, _simplify_rings(in, tol), tol, false, "seed " + std::to_string(seed));
    }
}

TEST(Simplifier, SmallRingsAreNotLeftOnTheWrongSide) {
    // A wide, shallow arc with a tiny ring in its bay: the arc's chord would pass the ring by,
    // but skipping the arc would leave the ring outside its shell.
    Polyline shell;
    for (int i = 0; i <= 40; ++i) shell.push_back({i * 1.0, 0.6 * std::sin(PI * i / 40)});
    shell.push_back({40, 10});
    shell.push_back({0, 10});
    shell.push_back(shell.front());
    const Polyline dot = {{20, 0.2}, {20.3, 0.2}, {20.3, 0.4}, {20, 0.4}, {20, 0.2}};
    const Polylines in = {shell, dot};
    const Polylines out = _simplify_rings(in, 1.0);
    expect_kept(in, out, 1.0, false, "arc over a dot");
    EXPECT_LT(out[0].size(), shell.size()) << "the rest of the arc still simplifies";
}

TEST(Simplifier, RingsKeepFourPointsAndTinyRingsStay) {
    const Polyline square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    const Polylines sq = _simplify_rings({square}, 5.0);
    ASSERT_EQ(sq.size(), 1u);
    EXPECT_EQ(sq[0].size(), 4u);
    EXPECT_GT(ring_area(sq[0]), 0.0);
    const Polyline triangle = {{0, 0}, {1, 0}, {0, 1}, {0, 0}};
    EXPECT_EQ(_simplify_rings({triangle}, 5.0), Polylines{triangle});
    Polyline circle;
    for (int i = 0; i < 64; ++i) circle.push_back({10 * std::cos(i * PI / 32), 10 * std::sin(i * PI / 32)});
    circle.push_back(circle.front());
    const Polylines out = _simplify_rings({circle}, 50.0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].size(), 4u);
    EXPECT_GT(ring_area(out[0]), 0.0);
    EXPECT_TRUE(_simplify_rings({}, 0.35).empty());
}

TEST(Simplifier, WholeTraceOfABusyPicture) {
    Mask m;
    m.w = m.h = 400;
    for (int r = 0; r < m.h; ++r)
        for (int c = 0; c < m.w; ++c)
            m.v.push_back(128 + 50 * std::sin(c / 35.0) * std::cos(r / 45.5) + 30 * std::sin((c + 2 * r) / 24.5) +
                              20 * std::cos((3 * c - r) / 15.75) <
                          128);
    for (int smooth : {0, 2}) {
        const Polylines in = _smoothed_rings(m, smooth, 0.0);
        const Polylines out = _simplify_rings(in, smooth > 0 ? 0.35 : 0.05);
        EXPECT_EQ(where_rings_meet(out, smooth == 0), "") << "smooth " << smooth;
        EXPECT_EQ(nesting(out), nesting(in)) << "smooth " << smooth;
        EXPECT_EQ(trace(m, smooth, 0.0), out);
    }
}

}  // namespace
}  // namespace kv::test
