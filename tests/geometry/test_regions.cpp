// Even-odd regions, kerf offsets and the ring tests, through the GEOS boundary.
#include "regions.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Feeds hand-computable squares and open lines through the region, kerf and point tests and
// compares areas, boxes and point counts. Contours become a GEOS geometry in polys_to_geom and
// rings again in geom_to_polys, while apply_kerf takes and returns contours directly. The last
// test checks that a GEOS failure arrives as geos::Error.
Polyline square(double x0, double y0, double s) {
    return {{x0, y0}, {x0 + s, y0}, {x0 + s, y0 + s}, {x0, y0 + s}, {x0, y0}};
}

double region_area(const Polylines& polys) {
    geos::Geom g = polys_to_geom(polys);
    return g ? geos::area(g.get()) : 0.0;
}

}  // namespace

TEST(Regions, EvenOddArea) {
    struct Case {
        const char* name;
        Polylines polys;
        double area;
        std::size_t rings;
    };
    // A point counts when an odd number of contours surround it. The island case is therefore 100
    // - 36 + 4 = 68, and the 5 by 5 overlap is taken from both squares, leaving 150.
    const Case cases[] = {
        {"one square", {square(0, 0, 10)}, 100, 1},
        {"hole", {square(0, 0, 10), square(2, 2, 6)}, 64, 2},
        {"island in the hole", {square(0, 0, 10), square(2, 2, 6), square(4, 4, 2)}, 68, 3},
        {"overlap removed", {square(0, 0, 10), square(5, 5, 10)}, 150, 2},
        {"open lines give nothing", {{{0, 0}, {5, 5}}}, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(region_area(c.polys), c.area, 1e-9) << c.name;
        geos::Geom g = polys_to_geom(c.polys);
        EXPECT_EQ(geom_to_polys(g.get()).size(), c.rings) << c.name;
    }
}

TEST(Regions, KerfGrowsAndShrinks) {
    struct Case {
        const char* name;
        double kerf;
        Box box;
        std::size_t points;  // of the single resulting ring, closing point included
    };
    // The box moves by half the kerf on each side. The rounded ring has 9 points per corner plus
    // the closing one, 37 in all.
    const Case cases[] = {
        {"positive kerf rounds the corners", 2, {-1, -1, 11, 11}, 4 * 9 + 1},
        {"negative kerf keeps sharp corners", -2, {1, 1, 9, 9}, 5},
    };
    for (const Case& c : cases) {
        const Polylines out = apply_kerf({square(0, 0, 10)}, c.kerf);
        ASSERT_EQ(out.size(), 1u) << c.name;
        const Box b = bbox(out);
        EXPECT_NEAR(b.minx, c.box.minx, 1e-9) << c.name;
        EXPECT_NEAR(b.maxy, c.box.maxy, 1e-9) << c.name;
        EXPECT_EQ(out[0].size(), c.points) << c.name;
    }
}

TEST(Regions, KerfLeavesUntouchedInputAlone) {
    const Polylines in = {square(0, 0, 10), {{20, 20}, {30, 30}}};
    EXPECT_EQ(apply_kerf(in, 0.0), in);
    // Below some small threshold the kerf is ignored, and the contours must come back exactly
    // equal.
    EXPECT_EQ(apply_kerf(in, 5e-10), in);
    const Polylines open_only = {{{0, 0}, {1, 1}}};
    EXPECT_EQ(apply_kerf(open_only, 2.0), open_only);
    const Polylines out = apply_kerf(in, 1.0);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out.back(), in.back());  // open lines come last, unchanged
}

TEST(Regions, PointInPolyFollowsTheCrossingRule) {
    const Polyline sq = square(0, 0, 10);
    struct Case {
        Point p;
        bool inside;
    };
    // Points on the left and bottom edges are inside, those on the right and top edges outside.
    const Case cases[] = {{{5, 5}, true},  {{5, 0}, true},   {{0, 5}, true},
                          {{5, 10}, false}, {{10, 5}, false}, {{11, 5}, false}};
    for (const Case& c : cases) EXPECT_EQ(point_in_poly(c.p, sq), c.inside) << c.p.x << "," << c.p.y;
    EXPECT_DOUBLE_EQ(_ring_area(sq), 100.0);
    EXPECT_TRUE(_bb_inside(_bb(square(1, 1, 2)), _bb(sq)));
    EXPECT_TRUE(_bb_inside(_bb(sq), _bb(sq)));
    EXPECT_FALSE(_bb_inside(_bb(square(9, 9, 2)), _bb(sq)));
}

TEST(Geos, ErrorsBecomeExceptions) {
    // GEOS refuses to interpolate along a polygon; its message must come through.
    geos::Geom sq = geos::polygon(square(0, 0, 1));
    try {
        geos::interpolate(sq.get(), 0.5);
        ADD_FAILURE() << "no exception";
    } catch (const geos::Error& e) {
        EXPECT_FALSE(std::string(e.what()).empty());
    }
    // A NaN coordinate must be refused when the line is built, before any measure can use it.
    EXPECT_THROW(geos::line_string({{0, 0}, {std::nan(""), 1}}), geos::Error);
}
