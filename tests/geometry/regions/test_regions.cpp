// Even-odd regions, kerf offsets and the ring tests, through the GEOS boundary.
#include "regions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <random>
#include <thread>

using namespace kv;

namespace {

// Builds small closed contours whose areas, boxes and ring counts can be worked out by hand, turns
// them into GEOS geometries and checks what comes back. Contours enter through polys_to_geom,
// which keeps the points that an odd number of contours surround, and return as plain rings
// through geom_to_polys or apply_kerf. Random contours from a fixed seed then hold polys_to_geom
// to the result of _polys_to_geom_chain. The remaining tests call the geos wrappers directly for
// measures, errors and threads. A ring repeats its first point at the end, and the expected ring
// sizes count it.
Polyline square(double x0, double y0, double s) {
    return {{x0, y0}, {x0 + s, y0}, {x0 + s, y0 + s}, {x0, y0 + s}, {x0, y0}};
}

// A null geometry counts as area 0, so a case without any closed contour can share the table with
// the others.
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
    // The hole leaves 100 - 36 = 64 and the island adds 4 back, giving 68. The two overlapping
    // squares share a 5 by 5 corner that lies in both and so drops out: 100 + 100 - 2 * 25 = 150.
    // What remains is two L shapes that meet only at the points (10, 5) and (5, 10), hence two
    // rings.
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
    // Each side moves by half the kerf: 2 takes the square from 0..10 to -1..11, and -2 takes it
    // to 1..9. Growing turns each corner into a quarter circle of 8 segments, which is 9 points,
    // so four corners and the closing point make 37.
    const Case cases[] = {
        {"positive kerf rounds the corners", 2, {-1, -1, 11, 11}, 4 * 9 + 1},
        {"negative kerf keeps sharp corners", -2, {1, 1, 9, 9}, 5},
    };
    for (const Case& c : cases) {
        const Polylines out = apply_kerf({square(0, 0, 10)}, c.kerf);
        // Fatal on purpose, because out[0] is read below.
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
    // A kerf this small counts as none. The comparison is exact, so the input must come back point
    // for point and not as a ring rebuilt by GEOS, which may order its points differently.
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
    // The left and bottom edges count as inside, the right and top ones as outside. With this
    // half-open rule, a point on the edge shared by two neighbouring squares belongs to just one
    // of them.
    const Case cases[] = {{{5, 5}, true},  {{5, 0}, true},   {{0, 5}, true},
                          {{5, 10}, false}, {{10, 5}, false}, {{11, 5}, false}};
    for (const Case& c : cases) EXPECT_EQ(point_in_poly(c.p, sq), c.inside) << c.p.x << "," << c.p.y;
    EXPECT_DOUBLE_EQ(_ring_area(sq), 100.0);
    EXPECT_TRUE(_bb_inside(_bb(square(1, 1, 2)), _bb(sq)));
    // The box test is inclusive: a box lies inside an equal one. The next box reaches from 9 to 11
    // and so sticks out past 10.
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
    EXPECT_THROW(geos::line_string({{0, 0}, {std::nan(""), 1}}), geos::Error);
}

namespace {

// Random closed contours that nest, cross, touch along edges and at corners, repeat each
// other and cross themselves: every situation the containment shortcut must hand on.
Polylines random_contours(std::mt19937& rng, int n) {
    std::uniform_real_distribution<double> pos(0, 40), size(0.5, 25), unit(0, 1);
    std::uniform_int_distribution<int> kind(0, 5), sides(3, 12);
    Polylines out;
    for (int i = 0; i < n; ++i) {
        // Rounding puts corners on whole coordinates, so that contours often share edges and
        // corners exactly. The side s is a whole number from 2 to 26.
        const double x = std::round(pos(rng)), y = std::round(pos(rng)), s = std::round(size(rng)) + 1;
        switch (kind(rng)) {
        case 0:  // lattice squares: shared edges and corners are common
        case 1: out.push_back(square(x, y, s)); break;
        case 2: {  // a regular polygon, possibly inside another one
            Polyline p;
            const int k = sides(rng);
            for (int j = 0; j <= k; ++j) {
                // j % k brings the last step back to angle 0, so the closing point equals the
                // first bit for bit. Computing it from 2 * pi would leave a tiny gap and an open
                // line.
                const double a = 2 * M_PI * (j % k) / k;
                p.push_back({x + s / 2 * std::cos(a), y + s / 2 * std::sin(a)});
            }
            out.push_back(p);
            break;
        }
        case 3: {  // a self-crossing bow tie
            // The two diagonals cross in the middle and the halves turn opposite ways, so the
            // signed area is 0 although the contour encloses s * s / 2.
            out.push_back({{x, y}, {x + s, y + s}, {x + s, y}, {x, y + s}, {x, y}});
            break;
        }
        case 4:  // a repeat of an earlier contour
            if (!out.empty()) {
                // unit stays below 1, so the index stays below out.size(). An even number of equal
                // contours cancels out under the even-odd rule.
                out.push_back(out[static_cast<std::size_t>(unit(rng) * static_cast<double>(out.size()))]);
                break;
            }
            [[fallthrough]];
        default: {  // a random star-shaped ring
            Polyline p;
            const int k = sides(rng) + 3;
            for (int j = 0; j <= k; ++j) {
                const double a = 2 * M_PI * (j % k) / k, r = s / 2 * (0.4 + 0.6 * unit(rng));
                // The radius is random, so the closing point has to be a copy of the first; a
                // newly computed one would lie elsewhere on the same ray.
                p.push_back(j == k ? p.front() : Point{x + r * std::cos(a), y + r * std::sin(a)});
            }
            out.push_back(p);
        }
        }
    }
    return out;
}

}  // namespace

TEST(Regions, FastEvenOddEqualsTheLiteralChain) {
    std::mt19937 rng(2024);
    for (int round = 0; round < 150; ++round) {
        // The count runs from 1 to 25 and comes round six times in the 150 rounds, each time with
        // new contours because rng carries on.
        const Polylines polys = random_contours(rng, 1 + round % 25);
        geos::Geom fast = polys_to_geom(polys);
        geos::Geom chain = _polys_to_geom_chain(polys);
        // Both routes must agree on whether there is a region at all. After this check, one null
        // means that both are null, and there is nothing left to measure.
        ASSERT_EQ(!fast, !chain) << "round " << round;
        if (!fast) continue;
        const double a = geos::area(chain.get());
        // Equal areas alone could hide a region in the wrong place; the symmetric difference has
        // no area only if both cover the same points. The tolerance grows with the area but never
        // falls below 1e-9.
        geos::Geom diff = geos::sym_difference(fast.get(), chain.get());
        EXPECT_NEAR(geos::area(diff.get()), 0.0, 1e-9 * std::max(1.0, a)) << "round " << round;
        EXPECT_NEAR(geos::area(fast.get()), a, 1e-9 * std::max(1.0, a)) << "round " << round;
    }
}

TEST(Regions, NestingWithoutCrossings) {
    // The shortcut's own cases: letters side by side, holes, islands in holes, and a ring
    // touching its neighbour at one corner (which must take the slow road and still agree).
    struct Case {
        const char* name;
        Polylines polys;
        double area;
        std::size_t rings;
    };
    // The order of the contours must not matter, so the hole may come before its shell. Squares
    // that touch at a corner stay two rings, while a shared edge dissolves and leaves one.
    const Case cases[] = {
        {"separate squares", {square(0, 0, 2), square(5, 0, 2), square(10, 0, 2)}, 12, 3},
        {"hole listed before its shell", {square(2, 2, 6), square(0, 0, 10)}, 64, 2},
        {"two holes in one shell", {square(0, 0, 10), square(1, 1, 2), square(6, 6, 2)}, 92, 3},
        {"island in a hole in a shell", {square(0, 0, 20), square(2, 2, 16), square(4, 4, 12), square(6, 6, 8)}, 400 - 256 + 144 - 64, 4},
        {"corners touching", {square(0, 0, 5), square(5, 5, 5)}, 50, 2},
        {"shared edge", {square(0, 0, 5), square(5, 0, 5)}, 50, 1},
    };
    for (const Case& c : cases) {
        geos::Geom g = polys_to_geom(c.polys);
        ASSERT_TRUE(g) << c.name;
        EXPECT_NEAR(geos::area(g.get()), c.area, 1e-9) << c.name;
        EXPECT_EQ(geom_to_polys(g.get()).size(), c.rings) << c.name;
    }
}

TEST(Regions, NegativeKerfRemovesAThinStrip) {
    // The strip is 1 high and loses 1 from each side, so nothing of it is left. In the second call
    // it must vanish without taking the square along, whose left side moves from 30 to 31.
    const Polyline strip{{0, 0}, {20, 0}, {20, 1}, {0, 1}, {0, 0}};
    EXPECT_TRUE(apply_kerf({strip}, -2.0).empty());
    const Polylines both = apply_kerf({strip, square(30, 0, 10)}, -2.0);
    ASSERT_EQ(both.size(), 1u);
    EXPECT_NEAR(bbox(both).minx, 31, 1e-9);
}

TEST(Geos, MeasuresAndConstructions) {
    geos::Geom line = geos::line_string({{0, 0}, {10, 0}, {10, 10}});
    geos::Geom sq = geos::polygon(square(0, 0, 10), {square(2, 2, 2)});
    struct Case {
        const char* name;
        double got, want, tol;
    };
    // The points come in the order of the arguments: (5, 0) on the line, then (5, 3), the point
    // itself.
    const auto [on_line, on_square] = geos::nearest_points(line.get(), geos::point({5, 3}).get());
    // The point (12, 4) projects to (10, 4), which is 10 + 4 = 14 along the line. The segment at y
    // = 3 covers 10 inside the square and loses 2 to the hole, leaving 8. A tolerance of 0 asks
    // for an exact match.
    const Case cases[] = {
        {"line length", geos::length(line.get()), 20, 1e-12},
        {"polygon with a hole: area", geos::area(sq.get()), 96, 1e-12},
        {"project onto the second leg", geos::project(line.get(), {12, 4}), 14, 1e-12},
        {"interpolate x", geos::interpolate(line.get(), 15).x, 10, 1e-12},
        {"interpolate y", geos::interpolate(line.get(), 15).y, 5, 1e-12},
        {"interpolate clamps to the end", geos::interpolate(line.get(), 99).y, 10, 1e-12},
        {"nearest point on the line", on_line.x, 5, 1e-12},
        {"nearest point is the point itself", on_square.y, 3, 1e-12},
        {"segment through the square, hole excluded",
         geos::intersection_length(geos::line_string({{-5, 3}, {15, 3}}).get(), sq.get()), 8, 1e-12},
        {"bounds", geos::bounds(sq.get()).maxx, 10, 0},
        {"bounds of an empty geometry", geos::bounds(geos::empty_polygon().get()).maxx, 0, 0},
        {"union of overlapping squares", geos::area(geos::union_of(geos::polygon(square(0, 0, 2)).get(), geos::polygon(square(1, 0, 2)).get()).get()), 6, 1e-12},
        {"unary union of a collection", geos::area(geos::unary_union([] {
             // The squares overlap between (1, 1) and (2, 2), so the union is 4 + 4 - 1 = 7.
             std::vector<geos::Geom> m;
             m.push_back(geos::polygon(square(0, 0, 2)));
             m.push_back(geos::polygon(square(1, 1, 2)));
             return geos::collection(std::move(m));
         }().get()).get()), 7, 1e-12},
        {"Douglas-Peucker drops the bump", static_cast<double>(geos::coords(geos::simplify(geos::line_string({{0, 0}, {5, 0.1}, {10, 0}}).get(), 0.5).get()).size()), 2, 0},
        {"topology-preserving keeps a ring a ring", static_cast<double>(geos::num_interior_rings(geos::topology_preserving_simplify(sq.get(), 5).get())), 1, 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.got, c.want, c.tol) << c.name;
    // Round caps of 8 segments per quarter circle: two half circles of 16 segments each,
    // 2 * 17 points, plus the closing point.
    geos::Geom b = geos::buffer(geos::line_string({{0, 0}, {10, 0}}).get(), 1);
    EXPECT_EQ(geos::exterior_ring(b.get()).size(), 2u * 17u + 1u);
    EXPECT_EQ(geos::num_members(sq.get()), 1);
    EXPECT_EQ(geos::num_interior_rings(sq.get()), 1);
    EXPECT_EQ(geos::interior_ring(sq.get(), 0).size(), 5u);
}

TEST(Geos, EachThreadHasItsOwnContext) {
    // A failure on one thread must neither reach nor disturb work on another.
    std::atomic<int> failures{0};
    auto work = [&](bool fail) {
        for (int i = 0; i < 200; ++i) {
            geos::Geom sq = geos::polygon(square(0, 0, 1 + i % 5));
            if (fail) {
                try {
                    geos::interpolate(sq.get(), 0.5);
                } catch (const geos::Error&) {
                    continue;
                }
                // Reached only when interpolate returned without throwing, since the handler
                // continues the loop.
                ++failures;
            } else if (std::abs(geos::area(geos::buffer(sq.get(), 0).get()) - std::pow(1 + i % 5, 2)) > 1e-9) {
                ++failures;
            }
        }
    };
    // One thread provokes an error in every round while the other measures squares with sides 1 to
    // 5. Both must be joined before failures is read or goes out of scope, as the lambda holds it
    // by reference.
    std::thread a(work, true), b(work, false);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_NE(geos::context(), nullptr);
}
