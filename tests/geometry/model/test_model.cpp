// Points, polylines, cut objects and their transforms, and wire paths.
#include "geometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kv;

namespace {

// Checks the geometry helpers on shapes small enough to work out by hand. Several tests loop over
// a local table of cases and print the case name on failure, so a new case is one more row. The
// object tests build a shape, set its scale, turn and position, and then compare the resulting
// boxes or single points. Results that must be exact use zero tolerance or plain equality; turned
// shapes get a small tolerance because sines and cosines round.
Polyline rect(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

// Uses EXPECT rather than ASSERT, so one failing side does not hide the other three.
void expect_box(const Box& b, const Box& want, double tol, const std::string& what) {
    EXPECT_NEAR(b.minx, want.minx, tol) << what;
    EXPECT_NEAR(b.miny, want.miny, tol) << what;
    EXPECT_NEAR(b.maxx, want.maxx, tol) << what;
    EXPECT_NEAR(b.maxy, want.maxy, tol) << what;
}

}  // namespace

// Both conditions are needed: at least four points, and ends strictly less than 1e-6 apart. A
// three-point path with equal ends runs out and back and encloses nothing.
TEST(Polyline, ClosedOnlyWithFourPointsAndMatchingEnds) {
    struct Case {
        const char* name;
        Polyline p;
        bool closed;
    };
    const Case cases[] = {
        {"empty", {}, false},
        {"three points, ends equal", {{0, 0}, {1, 0}, {0, 0}}, false},
        {"four points, ends equal", {{0, 0}, {1, 0}, {1, 1}, {0, 0}}, true},
        {"ends 0.5e-6 apart", {{0, 0}, {1, 0}, {1, 1}, {0.5e-6, 0}}, true},
        {"ends exactly 1e-6 apart", {{0, 0}, {1, 0}, {1, 1}, {1e-6, 0}}, false},
        {"open square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_closed(c.p), c.closed) << c.name;
}

// With eps 1.0, x = 0.6 is dropped, 1.2 is kept because it is 1.2 from the kept 0, and 1.5 is
// dropped at 0.3 from 1.2. Comparing neighbours instead would drop all three and let a slow creep
// vanish.
TEST(Polyline, DedupeDropsPointsWithinEpsOfTheLastKept) {
    struct Case {
        const char* name;
        Polyline in;
        double eps;
        Polyline out;
    };
    const Case cases[] = {
        {"empty", {}, 1e-6, {}},
        {"exactly eps away is dropped", {{0, 0}, {1e-6, 0}, {1, 0}}, 1e-6, {{0, 0}, {1, 0}}},
        {"creeping points compare to the last kept", {{0, 0}, {0.6, 0}, {1.2, 0}, {1.5, 0}}, 1.0, {{0, 0}, {1.2, 0}}},
        {"non-consecutive repeats stay", {{0, 0}, {1, 0}, {0, 0}}, 1e-6, {{0, 0}, {1, 0}, {0, 0}}},
    };
    for (const Case& c : cases) EXPECT_EQ(dedupe(c.in, c.eps), c.out) << c.name;
}

TEST(Polyline, BboxOverAllPoints) {
    // Without points the box must be all zeros, not leftover infinities or extreme start values.
    expect_box(bbox({}), {0, 0, 0, 0}, 0, "no polylines");
    expect_box(bbox({{}, {}}), {0, 0, 0, 0}, 0, "polylines without points");
    expect_box(bbox({{{-1, 2}}, rect(3, -4, 5, 6)}), {-1, -4, 5, 6}, 0, "two polylines");
    EXPECT_DOUBLE_EQ(dist({0, 0}, {3, 4}), 5.0);
}

// The two polylines share the box (10, 20) to (30, 30), so both shift by (-10, -20) together and
// keep their relative places.
TEST(CutObject, ConstructorMovesBaseToOrigin) {
    const CutObject o("kv", {rect(10, 20, 30, 25), {{15, 22}, {16, 30}}});
    expect_box(bbox(o.base), {0, 0, 20, 10}, 0, "base");
    EXPECT_EQ(o.name, "kv");
    EXPECT_EQ(o.x, 0.0);
    EXPECT_EQ(o.sx, 1.0);
    EXPECT_EQ(o.rot, 0.0);
    EXPECT_FALSE(o.text.has_value());
    EXPECT_TRUE(o.parts.empty());

    const CutObject empty("prazno", {});
    EXPECT_EQ(empty.size(), (std::array<double, 2>{0.0, 0.0}));
}

// At 45 degrees the L spans (20 + 10) / sqrt(2) across but only 22 / sqrt(2) up, since its
// farthest point that way is (20, 2). Turning the bounding box instead would give 30 / sqrt(2) for
// both, and a clockwise turn would swap the two figures.
TEST(CutObject, TransformsKeepTheCornerAtXY) {
    // An L shape, 20 wide and 10 tall, so that turns and mirrors are visible.
    const Polyline l = {{0, 0}, {20, 0}, {20, 2}, {2, 2}, {2, 10}, {0, 10}, {0, 0}};
    struct Case {
        const char* name;
        double sx, sy, rot;
        double w, h;
    };
    const double d45 = (20 + 10) / std::sqrt(2.0);
    const Case cases[] = {
        {"identity", 1, 1, 0, 20, 10},        {"mirror x", -1, 1, 0, 20, 10},
        {"mirror y", 1, -1, 0, 20, 10},       {"scaled", 2, 0.5, 0, 40, 5},
        {"turned 90", 1, 1, 90, 10, 20},      {"turned -90", 1, 1, -90, 10, 20},
        {"turned 45: box of the turned shape", 1, 1, 45, d45, 22 / std::sqrt(2.0)},    {"mirrored and turned", -1, 1, 90, 10, 20},
    };
    for (const Case& c : cases) {
        CutObject o("L", {l});
        o.sx = c.sx;
        o.sy = c.sy;
        o.rot = c.rot;
        o.x = 7;
        o.y = -3;
        const auto sz = o.size();
        EXPECT_NEAR(sz[0], c.w, 1e-9) << c.name;
        EXPECT_NEAR(sz[1], c.h, 1e-9) << c.name;
        expect_box(bbox(o.local()), {0, 0, c.w, c.h}, 1e-9, std::string(c.name) + " local");
        expect_box(bbox(o.world()), {7, -3, 7 + c.w, -3 + c.h}, 1e-9, std::string(c.name) + " world");
        // base_to_world of base is world, point for point.
        const Polylines w = o.world(), b = o.base_to_world(o.base);
        // Must stop the test on failure, because the loop below indexes into both results.
        ASSERT_EQ(w.size(), b.size());
        for (std::size_t i = 0; i < w[0].size(); ++i) {
            EXPECT_NEAR(w[0][i].x, b[0][i].x, 1e-12) << c.name;
            EXPECT_NEAR(w[0][i].y, b[0][i].y, 1e-12) << c.name;
        }
    }
}

// Mirroring sends x = 0 and 10 to 0 and -10; the shift back to the corner then gives 10 and 0.
TEST(CutObject, MirrorKeepsThePointOrder) {
    CutObject o("tocka", {{{0, 0}, {10, 0}, {10, 5}}});
    o.sx = -1;
    const Polylines w = o.world();
    // Point order is kept; the first point lands on the right edge.
    EXPECT_NEAR(w[0][0].x, 10, 1e-12);
    EXPECT_NEAR(w[0][1].x, 0, 1e-12);
}

// A subset must be shifted by the corner of the whole turned base, not by its own. Otherwise the
// second square would land with its corner at (100, 50), on top of the first.
TEST(CutObject, BaseToWorldPlacesSubsetsWhereBaseLands) {
    CutObject o("dve", {rect(0, 0, 10, 10), rect(20, 0, 30, 10)});
    o.rot = 30;
    o.sx = 1.5;
    o.x = 100;
    o.y = 50;
    const Polylines part = o.base_to_world({o.base[1]});
    const Polylines all = o.world();
    ASSERT_EQ(part[0].size(), all[1].size());
    for (std::size_t i = 0; i < part[0].size(); ++i) {
        EXPECT_NEAR(part[0][i].x, all[1][i].x, 1e-12);
        EXPECT_NEAR(part[0][i].y, all[1][i].y, 1e-12);
    }
}

TEST(CutObject, CopiesAreDeep) {
    CutObject a("a", {rect(0, 0, 1, 1)});
    a.parts.push_back(CutObject("p", {rect(0, 0, 2, 2)}));
    CutObject b = a;
    b.base[0][1].x = 99;
    b.parts[0].base[0][0].y = 42;
    EXPECT_EQ(a.base[0][1].x, 1.0);
    EXPECT_EQ(a.parts[0].base[0][0].y, 0.0);
}

// Only consecutive repeats merge: the 3-4-5 triangle has six stored points, its two joints
// collapse, and the final return to (0, 0) still counts, which leaves 4 points and length 3 + 4 +
// 5.
TEST(CutPath, PointsAndLength) {
    struct Case {
        const char* name;
        CutPath path;
        std::size_t points;
        double length;
    };
    const Case cases[] = {
        {"empty path", {}, 0, 0.0},
        {"joints appear once",
         {{SegKind::lead, {{0, 0}, {3, 0}}}, {SegKind::cut, {{3, 0}, {3, 4}}}, {SegKind::return_, {{3, 4}, {0, 0}}}},
         4,
         12.0},
        {"segment of two equal points", {{SegKind::lead, {{1, 1}, {1, 1}}}}, 1, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(path_points(c.path).size(), c.points) << c.name;
        EXPECT_DOUBLE_EQ(path_length(c.path), c.length) << c.name;
    }
}
