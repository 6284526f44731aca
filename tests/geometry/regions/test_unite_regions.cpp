// The weld's union: regions that meet are overlaid, the others come through untouched, and
// the point set is always that of GEOS's union of all.
#include "unite_regions.h"

#include "regions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kv {
namespace {

Polyline square(double x, double y, double s) { return {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}, {x, y}}; }

Polyline circle(double cx, double cy, double r) {
    Polyline p;
    for (int i = 0; i < 64; ++i) {
        const double a = 2 * std::numbers::pi * i / 64;
        p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    p.push_back(p.front());
    return p;
}

std::vector<geos::Geom> regions(const std::vector<Polylines>& objs) {
    std::vector<geos::Geom> out;
    for (const Polylines& o : objs) out.push_back(polys_to_geom(o));
    return out;
}

double union_area(const std::vector<Polylines>& objs) {
    const geos::Geom all = geos::collection(regions(objs));
    return geos::area(geos::unary_union(all.get()).get());
}

struct Case {
    const char* name;
    std::vector<Polylines> objs;
    int polygons;
};

TEST(UniteRegions, SamePointSetAsTheUnionOfAll) {
    const Case cases[] = {
        {"apart", {{square(0, 0, 10)}, {square(20, 0, 10)}, {square(40, 0, 10)}}, 3},
        {"joined through the middle one", {{square(0, 0, 10)}, {square(20, 0, 10)}, {square(8, 2, 14)}}, 1},
        {"touching edges", {{square(0, 0, 10)}, {square(10, 0, 10)}}, 1},
        {"corners touching", {{square(0, 0, 10)}, {square(10, 10, 10)}}, 2},
        {"boxes meet, shapes do not", {{circle(0, 0, 10)}, {square(8, 8, 5)}}, 2},
        {"a hole filled by another", {{square(0, 0, 30), square(10, 10, 10)}, {square(10, 10, 10)}}, 1},
        {"one object of two pieces bridged", {{square(0, 0, 10), square(20, 0, 10)}, {square(5, 2, 20)}}, 1},
        {"many circles in a chain",
         [] {
             std::vector<Polylines> v;
             for (int i = 0; i < 40; ++i) v.push_back({circle(15.0 * i, (i % 3) * 4.0, 9)});
             v.push_back({circle(2000, 0, 5)});
             return v;
         }(),
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const geos::Geom got = unite_regions(regions(c.objs));
        ASSERT_TRUE(got);
        EXPECT_EQ(count_polygons(got.get()), c.polygons);
        EXPECT_NEAR(geos::area(got.get()), union_area(c.objs), 1e-6);
        // A valid region: a zero buffer (the repair) changes nothing.
        EXPECT_NEAR(geos::area(geos::buffer(got.get(), 0).get()), geos::area(got.get()), 1e-6);
    }
}

// Regions that meet nothing keep their rings and their order; a group comes where its first
// region stood.
TEST(UniteRegions, UntouchedRegionsKeepRingsAndOrder) {
    const std::vector<Polylines> objs = {{square(50, 0, 10)}, {square(0, 0, 10)}, {square(55, 5, 10)},
                                         {square(-40, 0, 10)}};
    const Polylines rings = geom_to_polys(unite_regions(regions(objs)).get());
    ASSERT_EQ(rings.size(), 3u);
    EXPECT_NEAR(bbox({rings[0]}).minx, 50, 1e-9);  // the group of the first and third
    EXPECT_EQ(rings[1], geom_to_polys(polys_to_geom(objs[1]).get())[0]);
    EXPECT_EQ(rings[2], geom_to_polys(polys_to_geom(objs[3]).get())[0]);
}

TEST(UniteRegions, NothingWithAreaGivesNull) {
    std::vector<geos::Geom> none;
    none.emplace_back();
    EXPECT_FALSE(unite_regions(std::move(none)));
    EXPECT_EQ(count_polygons(nullptr), 0);
}

}  // namespace
}  // namespace kv
