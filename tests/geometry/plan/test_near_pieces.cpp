// The entry search's pieces near a box (against a plain scan of every piece) and the boxes
// inside the wire's ring that no move of the search enters.
#include "near_pieces.h"
#include "plan_fixtures.h"
#include "sign_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

using namespace kv;

namespace {

Polyline rect(double x0, double y0, double x1, double y1) { return bench::square(x0, y0, x1, y1); }

// What gather must give: every piece with a region whose box meets `around` widened by the
// pad, unless one of its clear boxes holds `around` strictly, or a sealed box holds its box.
std::vector<std::size_t> scanned(const std::vector<Piece>& pieces, const Box& around, const std::vector<Box>& sealed) {
    constexpr double PAD = 1e-6;
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!pieces[i].bounds) continue;
        const Box& b = *pieces[i].bounds;
        if (b.minx > around.maxx + PAD || b.maxx < around.minx - PAD || b.miny > around.maxy + PAD ||
            b.maxy < around.miny - PAD)
            continue;
        bool held = false;
        for (const Box& c : pieces[i].clear)
            held = held || (c.minx < around.minx && c.miny < around.miny && around.maxx < c.maxx && around.maxy < c.maxy);
        for (const Box& s : sealed)
            held = held || (s.minx <= b.minx && s.miny <= b.miny && b.maxx <= s.maxx && b.maxy <= s.maxy);
        if (!held) out.push_back(i);
    }
    return out;
}

Polylines rotated_squares(int n) {
    Polylines out;
    for (int k = n - 1; k >= 0; --k) {
        const double h = 5.0 + 2.0 * k, a = 0.3;
        Polyline q;
        for (const Point& p : rect(-h, -h, h, h))
            q.push_back({100 + p.x * std::cos(a) - p.y * std::sin(a), 70 + p.x * std::sin(a) + p.y * std::cos(a)});
        out.push_back(q);
    }
    return out;
}

Polylines rings_of_circles(int n) {
    Polylines out;
    for (int k = n - 1; k >= 0; --k) out.push_back(bench::circle(0, 0, 5.0 + 2.0 * k, 64));
    return out;
}

// Nested squares side by side: several stacks, each with its clear boxes.
Polylines stacks_of_squares(int stacks, int depth) {
    Polylines out;
    for (int s = 0; s < stacks; ++s)
        for (int k = depth - 1; k >= 0; --k) {
            const double h = 5.0 + 2.0 * k, cx = 200.0 * s;
            out.push_back(rect(cx - h, -h, cx + h, h));
        }
    return out;
}

}  // namespace

// Against a scan of every piece: boxes of single pieces (nested ones hold many inside and lie
// in the clear boxes of all around them), pairs of pieces, small boxes on rings and random ones.
TEST(NearPieces, GathersWhatAScanOfEveryPieceKeeps) {
    struct Case {
        std::string name;
        Polylines rings;
    };
    const std::vector<Case> cases{
        {"nested squares", bench::nested_squares(300)},
        {"nested squares turned", rotated_squares(120)},
        {"nested circles", rings_of_circles(80)},
        {"stacks of nested squares", stacks_of_squares(12, 20)},
        {"sign", bench::sign(60)},
        {"crossing groups", bench::crossing_groups(60)},
    };
    for (const Case& c : cases) {
        const std::vector<Piece> pieces = _build_pieces(c.rings, false);
        const NearPieces ix(pieces);
        std::vector<Box> queries;
        Box all{};
        bool first = true;
        for (const Piece& p : pieces) {
            if (!p.bounds) continue;
            const Box& b = *p.bounds;
            queries.push_back(b);
            queries.push_back({b.minx - 0.5, b.miny - 0.5, b.minx + 0.5, b.miny + 0.5});
            for (const Box& cl : p.clear) queries.push_back({cl.minx + 1e-3, cl.miny + 1e-3, cl.maxx - 1e-3, cl.maxy - 1e-3});
            all = first ? b : Box{std::min(all.minx, b.minx), std::min(all.miny, b.miny), std::max(all.maxx, b.maxx),
                                  std::max(all.maxy, b.maxy)};
            first = false;
        }
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> ux(all.minx, all.maxx), uy(all.miny, all.maxy), w(0.0, 40.0);
        for (int k = 0; k < 300; ++k) {
            const double x = ux(rng), y = uy(rng);
            queries.push_back({x, y, x + w(rng), y + w(rng)});
        }
        std::vector<std::size_t> near;
        std::vector<Box> near_box;
        for (std::size_t q = 0; q < queries.size(); ++q) {
            ix.gather(queries[q], {}, near, near_box);
            ASSERT_EQ(near, scanned(pieces, queries[q], {})) << c.name << ", query " << q;
            ASSERT_EQ(near_box.size(), near.size()) << c.name;
            for (std::size_t k = 0; k < near.size(); ++k) ASSERT_EQ(near_box[k], *pieces[near[k]].bounds) << c.name;
        }
        // Sealed boxes leave out what they hold, and only that.
        for (std::size_t q = 0; q < queries.size(); q += 7) {
            const std::vector<Box> sealed{queries[(q * 13) % queries.size()], queries[(q * 29 + 3) % queries.size()]};
            ix.gather(all, sealed, near, near_box);
            ASSERT_EQ(near, scanned(pieces, all, sealed)) << c.name << ", sealed query " << q;
        }
    }
}

TEST(NearPieces, NoPiecesNoAnswer) {
    const NearPieces ix(std::vector<Piece>{});
    std::vector<std::size_t> near{3};
    std::vector<Box> near_box{Box{}};
    ix.gather({0, 0, 10, 10}, {}, near, near_box);
    EXPECT_TRUE(near.empty());
    EXPECT_TRUE(near_box.empty());
}

// A box inside the ring is sealed only when the moves cannot get into it: the outer contour
// the moves start from stays off the ring's box, and no edge of the ring comes near the box.
TEST(SealedBoxes, OnlyInsideTheRingAndOnlyWhenTheMovesStayOutside) {
    const Polyline ring = rect(0, 0, 100, 100);
    const Polyline notched{{0, 0}, {100, 0}, {100, 100}, {50, 100}, {50, 40}, {40, 100}, {0, 100}, {0, 0}};
    const Box inner{10, 10, 90, 90};
    struct Case {
        const char* name;
        Polyline ring;
        std::vector<Box> clear;
        Polyline outer;
        std::size_t sealed;
    };
    const std::vector<Case> cases{
        {"square around the ring", ring, {inner}, rect(-10, -10, 110, 110), 1},
        {"outer contour beside the ring", ring, {inner, {20, 20, 30, 30}}, rect(120, 0, 140, 100), 2},
        {"outer contour across the ring's box", ring, {inner}, rect(50, -10, 150, 110), 0},
        {"outer contour inside the ring", ring, {inner}, rect(20, 20, 80, 80), 0},
        {"outer contour touching the ring's box", ring, {inner}, rect(100, 0, 120, 100), 0},
        {"an edge of the ring reaches in", notched, {inner}, rect(-10, -10, 110, 110), 0},
        {"a box outside the ring", ring, {{120, 10, 130, 20}}, rect(-10, -10, 150, 110), 0},
        {"a box touching the ring", ring, {{0, 10, 20, 20}}, rect(-10, -10, 110, 110), 0},
        {"no clear boxes", ring, {}, rect(-10, -10, 110, 110), 0},
    };
    for (const Case& c : cases) {
        std::vector<Box> out{Box{1, 2, 3, 4}};
        sealed_boxes(c.ring, bbox({c.ring}), c.clear, c.outer, out);
        EXPECT_EQ(out.size(), c.sealed) << c.name;
        for (const Box& b : out) EXPECT_NE(std::find(c.clear.begin(), c.clear.end(), b), c.clear.end()) << c.name;
    }
}
