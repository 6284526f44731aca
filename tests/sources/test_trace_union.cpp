// The pixel-edge tracer gives exactly the polygons of the literal GEOS union of the run
// rectangles: same rings, holes with the same polygons, the same points along every side in the
// same order (a point at every row boundary of a vertical side, as the smoothing must get them).
#include "trace_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace kv::test {
namespace {

using Ring = std::vector<std::pair<long, long>>;

// One polygon in a form that can be compared directly, provided its rings have been through canon
// and its holes are sorted.
struct Poly {
    Ring shell;
    std::vector<Ring> holes;
    double area = 0;
    // Compares shell, holes and area, the area without any tolerance.
    friend bool operator==(const Poly&, const Poly&) = default;
    // The shell alone settles the order, since two separate polygons of one mask cannot share the
    // same shell.
    friend bool operator<(const Poly& a, const Poly& b) { return a.shell < b.shell; }
};

// A ring's points as they come, counter-clockwise, starting at its smallest point: the same
// sequence whatever point a ring starts at, but every point along a side counts.
Ring canon(const Polyline& closed) {
    Ring r;
    // Stops before the last point, which repeats the first. Writing i + 1 on the left also keeps
    // an empty ring from wrapping the unsigned size.
    for (std::size_t i = 0; i + 1 < closed.size(); ++i) {
        const std::pair<long, long> p{std::lround(closed[i].x), std::lround(closed[i].y)};
        // Rounding alone would hide a point that is off the pixel grid, so these checks fail on
        // any coordinate that is not whole.
        EXPECT_EQ(double(p.first), closed[i].x);
        EXPECT_EQ(double(p.second), closed[i].y);
        r.push_back(p);
    }
    // Twice the signed area by the shoelace sum: the unit square (0,0), (1,0), (1,1), (0,1) gives
    // 0 + 1 + 1 + 0 = 2. A negative sum means clockwise.
    long twice = 0;
    for (std::size_t i = 0; i < r.size(); ++i) {
        const auto& a = r[i];
        const auto& b = r[(i + 1) % r.size()];
        twice += a.first * b.second - b.first * a.second;
    }
    // Reversing has to come before the rotation, as it would move the smallest point away from the
    // front. Holes are turned the same way as shells, so the direction each side uses for them
    // does not matter.
    if (twice < 0) std::reverse(r.begin(), r.end());
    std::rotate(r.begin(), std::min_element(r.begin(), r.end()), r.end());
    return r;
}

std::vector<Poly> from_tracer(const Mask& m) {
    std::vector<Poly> out;
    for (const PixelPolygon& p : _pixel_polygons(m)) {
        Poly q{canon(p.shell), {}, p.area};
        for (const Polyline& h : p.holes) q.holes.push_back(canon(h));
        // Neither the order of holes nor that of polygons is part of the comparison, so both are
        // sorted here and in from_union.
        std::sort(q.holes.begin(), q.holes.end());
        out.push_back(std::move(q));
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<Poly> from_union(const Mask& m) {
    std::vector<Poly> out;
    geos::Geom g = _union_of_runs(m);
    // A null geometry counts as no polygons, to match an empty list from the tracer.
    if (!g) return out;
    for (int i = 0; i < geos::num_members(g.get()); ++i) {
        const GEOSGeom_t* p = geos::member(g.get(), i);
        Poly q{canon(geos::exterior_ring(p)), {}, geos::area(p)};
        for (int k = 0; k < geos::num_interior_rings(p); ++k) q.holes.push_back(canon(geos::interior_ring(p, k)));
        std::sort(q.holes.begin(), q.holes.end());
        out.push_back(std::move(q));
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string text_of(const Mask& m) {
    std::ostringstream s;
    for (int r = 0; r < m.h; ++r) {
        for (int c = 0; c < m.w; ++c) s << (m.at(r, c) ? '#' : '.');
        s << '\n';
    }
    return s.str();
}

// Compares both ways of building the polygons. The separate size check shows the two counts on
// failure, where the comparison of the lists only reports false; masks wider than 40 are not
// printed.
void expect_same(const Mask& m, const std::string& name) {
    const std::vector<Poly> a = from_tracer(m), b = from_union(m);
    EXPECT_EQ(a.size(), b.size()) << name << "\n" << (m.w <= 40 ? text_of(m) : "");
    EXPECT_TRUE(a == b) << name << "\n" << (m.w <= 40 ? text_of(m) : "");
}

TEST(TracerEqualsUnion, NamedMasks) {
    struct Case {
        const char* name;
        Mask mask;
        // An expected count fixed by hand, which catches a mistake that both methods share. In the
        // 9 x 7 checkerboard 32 of 63 pixels are set, and each is a polygon of its own because
        // touching at a corner does not join them.
        std::size_t polygons;
    };
    const Case cases[] = {
        {"empty", mask_of({"....", "...."}), 0},
        {"one pixel", mask_of({"...", ".#.", "..."}), 1},
        {"whole image", mask_of({"###", "###"}), 1},
        {"two pixels touching at a corner", mask_of({"#.", ".#"}), 2},
        {"anti-diagonal corner touch", mask_of({".#", "#."}), 2},
        {"hole touching the shell at a corner", mask_of({".##", "#.#", "###"}), 1},
        {"two holes touching at a corner", mask_of({"####", "#.##", "##.#", "####"}), 1},
        {"ring closed only through corners", mask_of({"##.", "#.#", ".##"}), 2},
        {"loop of corner touches", mask_of({".#.", "#.#", ".#."}), 4},
        {"nested rings with an island", nested_mask(11, 1), 3},
        {"island touching its hole's rim at a corner", mask_of({"#####", "#...#", "#.#.#", "#..##", "#####"}), 2},
        {"diagonal staircase", mask_of({"#...", "##..", ".##.", "..##"}), 1},
        {"checkerboard of single pixels", checker_mask(9, 7, 1), 32},
        {"checkerboard of 2-pixel cells", checker_mask(8, 8, 2), 8},
        {"tall block", mask_of({"......", ".###..", ".###..", ".###..", ".###..", "......"}), 1},
        {"steps of several rows", mask_of({"##....", "##....", "####..", "####..", "######", "######"}), 1},
    };
    for (const Case& c : cases) {
        expect_same(c.mask, c.name);
        EXPECT_EQ(from_tracer(c.mask).size(), c.polygons) << c.name;
    }
}

TEST(TracerEqualsUnion, RandomNoise) {
    struct Case {
        int w, h;
        double density;
        int seeds;
    };
    // Small masks get many seeds and large ones few, 570 masks in total. The seed in the failure
    // message is enough to build the same mask again.
    const Case cases[] = {{6, 5, 0.5, 300}, {13, 11, 0.3, 100}, {17, 9, 0.5, 100}, {24, 24, 0.7, 60}, {60, 40, 0.5, 10}};
    for (const Case& c : cases)
        for (int s = 0; s < c.seeds; ++s)
            expect_same(noise_mask(c.w, c.h, c.density, static_cast<unsigned>(s)),
                         std::to_string(c.w) + "x" + std::to_string(c.h) + " seed " + std::to_string(s));
}

TEST(TracerEqualsUnion, RingsAreSimpleAndAreasAddUp) {
    // Every ring valid for GEOS as a polygon of its own, and the areas agree with the pixels.
    const Mask m = noise_mask(40, 30, 0.55, 7);
    double total = 0;
    for (const PixelPolygon& p : _pixel_polygons(m)) {
        // Building the polygon from the tracer's own rings lets GEOS measure it independently of
        // the area the tracer reports.
        geos::Geom g = geos::polygon(p.shell, p.holes);
        EXPECT_NEAR(geos::area(g.get()), p.area, 1e-9);
        total += p.area;
    }
    // Each set pixel covers one unit of area, so the sum is a whole number that a double holds
    // exactly and no tolerance is needed. A lost or doubly covered pixel would show here.
    EXPECT_EQ(total, double(std::count(m.v.begin(), m.v.end(), 1)));
}

}  // namespace
}  // namespace kv::test
