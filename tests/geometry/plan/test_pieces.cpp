// Pieces, the material measure of a move, walks along rings, and cutting one piece with holes.
#include "pieces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <random>

using namespace kv;

namespace {

Polyline rect(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

Polyline circle(double cx, double cy, double r, int n, double phase = 0.0) {
    Polyline p;
    for (int i = 0; i < n; ++i) {
        const double a = phase + 2 * M_PI * i / n;
        p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    p.push_back(p.front());
    return p;
}

double length_of(const Polyline& p) { return _cum(p).back(); }

void expect_point(const Point& a, const Point& b, double tol, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
}

}  // namespace

TEST(BuildPieces, NestingGivesPiecesHolesAndDepth) {
    struct Case {
        const char* name;
        Polylines rings;
        std::vector<int> depths;       // per piece, in order
        std::vector<std::size_t> holes;  // per piece
    };
    const Case cases[] = {
        {"letter O: one piece with its hole", {circle(0, 0, 10, 32), circle(0, 0, 6, 32)}, {0}, {1}},
        {"O inside a frame's hole is an island of depth 2",
         {rect(-50, -50, 50, 50), rect(-30, -30, 30, 30), circle(0, 0, 10, 32), circle(0, 0, 6, 32)},
         {0, 2},
         {1, 1}},
        {"identical rings never contain each other", {rect(0, 0, 10, 10), rect(0, 0, 10, 10)}, {0, 0}, {0, 0}},
        // An L whose notch holds the small square's first point: boxes nest, rings do not.
        {"box inside but first point outside",
         {{{0, 0}, {20, 0}, {20, 5}, {5, 5}, {5, 20}, {0, 20}, {0, 0}}, rect(10, 10, 12, 12)},
         {0, 0},
         {0, 0}},
        {"hole of a hole's parent that is not a piece is dropped", {rect(0, 0, 10, 10)}, {0}, {0}},
    };
    for (const Case& c : cases) {
        const std::vector<Piece> ps = _build_pieces(c.rings);
        ASSERT_EQ(ps.size(), c.depths.size()) << c.name;
        for (std::size_t i = 0; i < ps.size(); ++i) {
            EXPECT_EQ(ps[i].depth, c.depths[i]) << c.name << " piece " << i;
            EXPECT_EQ(ps[i].holes.size(), c.holes[i]) << c.name << " piece " << i;
            EXPECT_EQ(ps[i].kind, "closed") << c.name;
        }
    }
}

// Large rings asked about many holes answer from bands of edges; the nesting must be what the
// plain crossing test over every ring gives, for wide and tall rings alike, and for holes whose
// first point lies on the outer contour, on one of its vertices or just beside it.
TEST(BuildPieces, BandedInsideTestsAgreeWithPlainOnes) {
    for (bool wide : {true, false}) {
        // A comb: a bar with 60 teeth, 400+ points, and holes in, between and on the teeth.
        Polyline outer;
        const int teeth = 60;
        for (int k = 0; k < teeth; ++k) {
            const double x = 10.0 * k;
            for (const Point& q : {Point{x, 0}, Point{x + 4, 0}, Point{x + 4, 20}, Point{x + 6, 20}, Point{x + 6, 0.5},
                                   Point{x + 7, 0.5}, Point{x + 7, 0}})
                outer.push_back(q);
        }
        outer.push_back({600, 0});
        outer.push_back({600, -10});
        outer.push_back({0, -10});
        outer.push_back(outer.front());
        Polylines rings{outer};
        for (int k = 0; k < teeth; ++k) {
            const double x = 10.0 * k;
            rings.push_back(rect(x + 1, 2, x + 3, 4));             // in the bar's tooth gap: outside
            rings.push_back(rect(x + 4.5, 5, x + 5.5, 6));         // inside a tooth
            rings.push_back({{x + 4, 8}, {x + 4.5, 8}, {x + 4.5, 9}, {x + 4, 9}, {x + 4, 8}});  // starts on an edge
            rings.push_back({{x + 6, 20}, {x + 5.5, 19}, {x + 5.8, 18}, {x + 6, 20}});         // starts on a vertex
            rings.push_back(rect(x + 1, -5 + 1e-12, x + 2, -4));    // inside the bar
        }
        if (!wide)
            for (Polyline& r : rings)
                for (Point& q : r) q = {q.y, q.x};
        // The plain nesting: every larger ring whose box holds the ring's and whose crossing test
        // holds its first point.
        std::size_t held = 0;
        Polylines outers;  // the rings of even depth, in order
        for (std::size_t i = 0; i < rings.size(); ++i) {
            int depth = 0;
            for (std::size_t j = 0; j < rings.size(); ++j)
                if (j != i && _ring_area(rings[j]) > _ring_area(rings[i]) && _bb_inside(_bb(rings[i]), _bb(rings[j])) &&
                    point_in_poly(rings[i][0], rings[j]))
                    ++depth;
            if (depth % 2 == 0)
                outers.push_back(rings[i]);
            else
                ++held;
        }
        const std::vector<Piece> pieces = _build_pieces(rings);
        std::size_t holes = 0;
        Polylines got;
        for (const Piece& p : pieces) {
            holes += p.holes.size();
            got.push_back(p.outer);
        }
        EXPECT_TRUE(got == outers) << (wide ? "wide" : "tall");
        EXPECT_EQ(holes, held) << (wide ? "wide" : "tall");
        EXPECT_GT(held, 100u);
    }
}

// Deeply nested rings take their depth from their parent's; the pieces must be those the plain
// count of every holder gives, also where rings touch, cross or repeat (which the nesting must
// notice and count after all), and for islands side by side between rings.
TEST(BuildPieces, DeepNestingAgreesWithCountingEveryHolder) {
    const auto squares = [](int n) {
        Polylines out;
        for (int k = n - 1; k >= 0; --k) out.push_back(rect(-5.0 - 2 * k, -5.0 - 2 * k, 5.0 + 2 * k, 5.0 + 2 * k));
        return out;
    };
    struct Case {
        const char* name;
        Polylines rings;
    };
    std::vector<Case> cases;
    cases.push_back({"nested squares", squares(120)});
    {
        Polylines r = squares(120);
        r.insert(r.begin() + 40, r[40]);  // a repeated ring holds what the first one holds
        cases.push_back({"a ring drawn twice", r});
    }
    {
        // Ring 61 reaches out to its holder's right edge with its first point, which the
        // crossing test then finds outside: the rings it holds are held by one ring more.
        Polylines r = squares(120);
        const double H = 5.0 + 2 * 59, h = H - 2;
        r[61] = {{H, 0}, {h, 1}, {h, h}, {-h, h}, {-h, -h}, {h, -h}, {h, -1}, {H, 0}};
        cases.push_back({"a first point on the holder's edge", r});
    }
    {
        Polylines r = squares(120);
        r.push_back(rect(-30, -30, 300, 31));  // crosses the rings around it; holds some inner ones
        r.push_back(rect(-3, -3, 3, 3));
        cases.push_back({"a ring crossing many", r});
    }
    {
        // Two islands side by side in the ring between two squares, one with a hole.
        Polylines r = squares(100);
        for (int k = 1; k < 100; k += 2) {
            const double x0 = -(5.0 + 2 * k) + 0.3, x1 = x0 + 1.4;
            r.push_back(rect(x0, 0.2, x1, 3));
            r.push_back(rect(x0 + 0.3, 0.5, x1 - 0.3, 2.5));
            r.push_back(rect(x0, -3, x1, -0.2));
        }
        cases.push_back({"islands side by side", r});
    }
    for (const Case& c : cases) {
        const Polylines& rings = c.rings;
        const std::size_t n = rings.size();
        std::vector<int> depth(n, 0);
        std::vector<std::ptrdiff_t> parent(n, -1);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) {
                const double aj = _ring_area(rings[j]);
                if (j == i || !(aj > _ring_area(rings[i])) || !_bb_inside(_bb(rings[i]), _bb(rings[j])) ||
                    !point_in_poly(rings[i][0], rings[j]))
                    continue;
                ++depth[i];
                if (parent[i] < 0 || aj < _ring_area(rings[static_cast<std::size_t>(parent[i])])) parent[i] = j;
            }
        std::vector<Polyline> outers;
        std::vector<int> depths;
        std::vector<Polylines> holes;
        std::vector<std::ptrdiff_t> piece_of(n, -1);
        for (std::size_t i = 0; i < n; ++i)
            if (depth[i] % 2 == 0) {
                piece_of[i] = static_cast<std::ptrdiff_t>(outers.size());
                outers.push_back(rings[i]);
                depths.push_back(depth[i]);
                holes.emplace_back();
            }
        for (std::size_t i = 0; i < n; ++i)
            if (depth[i] % 2 == 1 && parent[i] >= 0 && piece_of[static_cast<std::size_t>(parent[i])] >= 0)
                holes[static_cast<std::size_t>(piece_of[static_cast<std::size_t>(parent[i])])].push_back(rings[i]);
        const std::vector<Piece> ps = _build_pieces(rings, false);
        EXPECT_EQ(ps.size(), outers.size()) << c.name;
        for (std::size_t k = 0; k < std::min(ps.size(), outers.size()); ++k) {
            EXPECT_TRUE(ps[k].outer == outers[k]) << c.name << " piece " << k;
            EXPECT_EQ(ps[k].depth, depths[k]) << c.name << " piece " << k;
            EXPECT_TRUE(ps[k].holes == holes[k]) << c.name << " piece " << k;
        }
        EXPECT_GT(*std::max_element(depth.begin(), depth.end()), 50) << c.name;
    }
}

// A clear box is inside a hole and touches nothing of the region; moves within it measure 0.
// A round hole's own box holds material at its corners: the box inscribed in it is taken,
// when asked for that hole.
TEST(ClearBoxes, OnlyWhereTheHoleIsEmpty) {
    struct Case {
        const char* name;
        Polyline hole;
        bool occupied;  // other rings lie in the hole
        double min_side;  // of the clear box; 0: none
    };
    const Polyline notched{{10, 10}, {90, 10}, {90, 90}, {50, 90}, {50, 40}, {40, 90}, {10, 90}, {10, 10}};
    const std::vector<Case> cases{
        {"square hole", rect(10, 10, 90, 90), false, 79.9},
        {"round hole, empty", circle(50, 50, 40, 64), false, 0.0},
        {"round hole holding rings", circle(50, 50, 40, 64), true, 55.0},
        {"notched hole: an edge reaches in", notched, false, 0.0},
        {"notched hole holding rings: the inscribed box meets the notch", notched, true, 0.0},
    };
    for (const Case& c : cases) {
        const std::vector<Piece> ps = _build_pieces({rect(0, 0, 100, 100), c.hole});
        ASSERT_EQ(ps.size(), 1u) << c.name;
        const std::vector<char> occupied{c.occupied};
        const std::vector<Box> boxes = _clear_boxes(ps[0], &occupied);
        ASSERT_EQ(boxes.size(), c.min_side > 0 ? 1u : 0u) << c.name;
        for (const Box& b : boxes) {
            EXPECT_GE(std::min(b.maxx - b.minx, b.maxy - b.miny), c.min_side) << c.name;
            EXPECT_EQ(ps[0].material.inside_length({b.minx + 1e-6, b.miny + 1e-6}, {b.maxx - 1e-6, b.maxy - 1e-6}), 0.0);
            const double cy = (b.miny + b.maxy) / 2;
            EXPECT_GT(ps[0].material.inside_length({5, cy}, {b.maxx, cy}), 0.0) << c.name;
        }
    }
}

TEST(BuildPieces, RingWithoutAreaHasNoRegion) {
    const Polyline flat{{0, 0}, {10, 0}, {20, 0}, {0, 0}};
    const std::vector<Piece> ps = _build_pieces({flat});
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_FALSE(ps[0].poly);
    EXPECT_FALSE(ps[0].bounds);
    EXPECT_EQ(_inside_len({-5, 0}, {25, 0}, ps), 0.0);
}

TEST(BuildPieces, SelfCrossingRingIsCleaned) {
    // A bow tie: the region is what GEOS's zero-distance buffer keeps of it (one lobe), and
    // moves are measured against that region, not against the raw ring.
    const Polyline bow{{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}};
    const std::vector<Piece> ps = _build_pieces({bow});
    ASSERT_EQ(ps.size(), 1u);
    ASSERT_TRUE(ps[0].poly);
    const geos::Geom clean = geos::buffer(geos::polygon(bow).get(), 0.0);
    EXPECT_NEAR(geos::area(ps[0].poly.get()), geos::area(clean.get()), 1e-9);
    const geos::Geom seg = geos::line_string({{-1, 2}, {11, 2}});
    EXPECT_NEAR(_inside_len({-1, 2}, {11, 2}, ps), geos::intersection_length(seg.get(), clean.get()), 1e-9);
    EXPECT_NEAR(_inside_len({5, -1}, {5, 11}, ps), 0.0, 1e-9);  // touches the waist only
}

namespace {

// rings_are_simple by its definition: every pair of edges whose boxes overlap.
bool simple_by_all_pairs(const Polylines& rings) {
    const auto orient = [](const Point& a, const Point& b, const Point& c) {
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    };
    const auto on_seg = [](const Point& a, const Point& b, const Point& p) {
        return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
               p.y <= std::max(a.y, b.y);
    };
    struct E {
        std::size_t ring, i, n;
    };
    std::vector<E> es;
    for (std::size_t r = 0; r < rings.size(); ++r) {
        const Polyline& g = rings[r];
        double s = 0.0;
        for (std::size_t i = 0; i + 1 < g.size(); ++i) s += g[i].x * g[i + 1].y - g[i + 1].x * g[i].y;
        if (g.size() < 4 || s == 0.0) return false;
        for (std::size_t i = 0; i + 1 < g.size(); ++i) {
            if (g[i] == g[i + 1]) return false;
            es.push_back({r, i, g.size() - 1});
        }
    }
    for (std::size_t x = 0; x < es.size(); ++x)
        for (std::size_t y = x + 1; y < es.size(); ++y) {
            const E& e = es[x];
            const E& f = es[y];
            const Point &a = rings[e.ring][e.i], &b = rings[e.ring][e.i + 1];
            const Point &c = rings[f.ring][f.i], &d = rings[f.ring][f.i + 1];
            if (std::max(c.x, d.x) < std::min(a.x, b.x) || std::min(c.x, d.x) > std::max(a.x, b.x) ||
                std::max(c.y, d.y) < std::min(a.y, b.y) || std::min(c.y, d.y) > std::max(a.y, b.y))
                continue;
            if (e.ring == f.ring && (f.i == e.i + 1 || (e.i == 0 && f.i == e.n - 1))) {
                const Point& s = f.i == e.i + 1 ? c : a;  // the shared corner
                const Point& u = f.i == e.i + 1 ? a : c;
                const Point& w = f.i == e.i + 1 ? d : b;
                if (orient(u, s, w) == 0.0 && (u.x - s.x) * (w.x - s.x) + (u.y - s.y) * (w.y - s.y) > 0.0) return false;
                continue;
            }
            const double o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
            if (((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0))) return false;
            if ((o1 == 0 && on_seg(a, b, c)) || (o2 == 0 && on_seg(a, b, d)) || (o3 == 0 && on_seg(c, d, a)) ||
                (o4 == 0 && on_seg(c, d, b)))
                return false;
        }
    return true;
}

}  // namespace

TEST(RingsAreSimple, TouchingRingsAreNot) {
    struct Case {
        const char* name;
        Polylines rings;
        bool simple;
    };
    const Case cases[] = {
        {"square", {rect(0, 0, 1, 1)}, true},
        {"O with its hole", {circle(0, 0, 10, 32), circle(0, 0, 6, 32)}, true},
        {"squares apart", {rect(0, 0, 1, 1), rect(1.5, 0, 2, 1)}, true},
        {"squares sharing a corner", {rect(0, 0, 1, 1), rect(1, 1, 2, 2)}, false},
        {"squares sharing a side", {rect(0, 0, 1, 1), rect(1, 0, 2, 1)}, false},
        {"hole touching the outer ring", {rect(0, 0, 4, 4), rect(1, 0, 2, 1)}, false},
        {"spike folding back", {{{0, 0}, {2, 0}, {2, 2}, {2, 1}, {0, 2}, {0, 0}}}, false},
        {"bow tie", {{{0, 0}, {2, 2}, {2, 0}, {0, 2}, {0, 0}}}, false},
        {"spike turning back across itself", {{{0, 0}, {1, 1}, {2, 2}, {1.5, 1.4}, {0.5, 0.6}, {-1, 1}, {0, 0}}}, false},
        {"spike turning back beside itself", {{{0, 0}, {1, 1}, {2, 2}, {1.5, 1.4}, {1, 0.6}, {3, 0}, {0, 0}}}, true},
        {"repeated corner", {{{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 0}}}, false},
        {"no area", {{{0, 0}, {1, 0}, {2, 0}, {0, 0}}}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(rings_are_simple(c.rings), c.simple) << c.name;
}

TEST(RingsAreSimple, AgreesWithTestingAllPairs) {
    // Star-shaped rings on a coarse grid: they touch, run along each other, fold back and
    // repeat corners often, and are clean about as often. Some are left open by a little.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> count(3, 40), grid(0, 12), kind(0, 9);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int simple = 0, runs = 0;
    for (int round = 0; round < 3000; ++round) {
        Polylines rings;
        const int n_rings = 1 + round % 3;
        for (int k = 0; k < n_rings; ++k) {
            const double cx = grid(rng), cy = grid(rng), step = kind(rng) < 5 ? 1.0 : 0.25;
            const int n = count(rng);
            Polyline ring;
            const bool walk = kind(rng) < 2;  // a random walk: cusps, spikes, crossings
            for (int i = 0; i < n; ++i) {
                const double a = walk ? 2 * M_PI * u(rng) : 2 * M_PI * (i + 0.8 * u(rng)) / n;
                const double r = walk ? 2.0 * u(rng) : 1.0 + 5.0 * u(rng);
                const Point o = walk && i > 0 ? ring.back() : Point{cx, cy};
                ring.push_back({std::round((o.x + r * std::cos(a)) / step) * step,
                                std::round((o.y + r * std::sin(a)) / step) * step});
            }
            if (kind(rng) == 0) std::reverse(ring.begin(), ring.end());
            ring.push_back(kind(rng) == 0 ? Point{ring[0].x + step, ring[0].y} : ring[0]);
            rings.push_back(std::move(ring));
        }
        const bool want = simple_by_all_pairs(rings);
        EXPECT_EQ(rings_are_simple(rings), want) << "round " << round;
        simple += want;
        ++runs;
    }
    // Both answers must be common, or the comparison proves little.
    EXPECT_GT(simple, runs / 10);
    EXPECT_LT(simple, runs - runs / 10);
}

TEST(InsideLen, CountsOnlyMaterial) {
    const std::vector<Piece> ps = _build_pieces({rect(0, 0, 10, 10), rect(3, 3, 7, 7), rect(20, 0, 30, 10)});
    struct Case {
        const char* name;
        Point a, b;
        double len, tol;
    };
    const Case cases[] = {
        {"across a square with a hole", {-5, 5}, {15, 5}, 6.0, 1e-9},
        {"through two pieces", {-5, 1}, {35, 1}, 20.0, 1e-9},
        {"along the boundary counts", {-5, 0}, {15, 0}, 10.0, 1e-9},
        {"along a hole's edge counts", {3, 5}, {3, 20}, 2.0 + 3.0, 1e-9},
        {"outside", {-5, -5}, {15, -5}, 0.0, 0.0},
        {"inside the hole", {4, 4}, {6, 6}, 0.0, 1e-12},
        {"zero length", {5, 1}, {5, 1}, 0.0, 0.0},
        {"diagonal", {0, 0}, {10, 10}, std::sqrt(2.0) * 6.0, 1e-9},
    };
    for (const Case& c : cases) EXPECT_NEAR(_inside_len(c.a, c.b, ps), c.len, c.tol) << c.name;
}

TEST(InsideLen, AgreesWithGeosIntersection) {
    // Letters-like shapes (rings with holes, touching and crossing moves) against GEOS's own
    // intersection length, including moves that start and end on the contours.
    const std::vector<Piece> ps = _build_pieces({circle(0, 0, 20, 40, 0.1), circle(0, 0, 12, 24, 0.3),
                                                 rect(30, -20, 40, 20), circle(60, 0, 15, 7)});
    const BoxGrid grid = material_grid(ps);
    std::vector<Piece> columns = _build_pieces({circle(0, 0, 20, 40, 0.1), circle(0, 0, 12, 24, 0.3),
                                                rect(30, -20, 40, 20), circle(60, 0, 15, 7)});
    for (Piece& p : columns) p.material.index_columns();  // the traverse modes' fast vertical path
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> x(-30, 80), y(-30, 30);
    for (int i = 0; i < 400; ++i) {
        Point a{x(rng), y(rng)}, b{x(rng), y(rng)};
        if (i % 3 == 0) a = ps[0].outer[static_cast<std::size_t>(i) % ps[0].outer.size()];
        if (i % 5 == 0) b = ps[2].outer[static_cast<std::size_t>(i) % 4];
        if (i % 13 == 0 || i % 26 == 1) a = {30, y(rng)};  // along an edge
        if (i % 7 == 0 || i % 11 == 0) b = {a.x, i % 11 == 0 ? -40.0 : 40.0};  // vertical, as in the traverse modes
        double want = 0;
        const geos::Geom seg = geos::line_string({a, b});
        for (const Piece& p : ps) want += geos::intersection_length(seg.get(), p.poly.get());
        EXPECT_NEAR(_inside_len(a, b, ps), want, 1e-7) << "move " << i;
        EXPECT_NEAR(_inside_len(a, b, ps, grid), want, 1e-7) << "move " << i;
        EXPECT_NEAR(_inside_len(a, b, columns), want, 1e-7) << "move " << i;
    }
}

TEST(InsideLen, AgreesWithGeosAlongNearlyCollinearEdges) {
    // Moves that start on an edge (or near it) and run along it past its end: with rounded
    // coordinates the line through the move is almost, but not exactly, the edge's line, so
    // the crossing with that edge is ill-conditioned. GEOS itself is off by up to some 8e-5 mm
    // on these (against exact rational arithmetic); a crossing put on the wrong side of the
    // move's end is off by far more. A move on the edge's line to rounding only is GEOS's
    // guess as much as ours (its overlay snaps), so there the measure must at least not
    // depend on the direction of the move.
    Polyline round = circle(3, -2, 20, 40, 0.1);
    for (Point& p : round) p = {std::round(p.x * 1000) / 1000, std::round(p.y * 1000) / 1000};
    round.back() = round.front();
    const std::vector<Piece> ps = _build_pieces({round, rect(30, -20, 40, 20), circle(60, 0, 15, 7)});
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> on(0.05, 0.95), past(1.05, 6.0), before(-5.0, -0.05), jitter(-1e-9, 1e-9);
    std::uniform_int_distribution<std::size_t> pick(0, 1000);
    auto rounded = [](Point p, double unit) { return Point{std::round(p.x / unit) * unit, std::round(p.y / unit) * unit}; };
    int differ = 0;
    for (int i = 0; i < 1000; ++i) {
        const Piece& piece = ps[static_cast<std::size_t>(i) % ps.size()];
        const Polyline& ring = piece.outer;
        const std::size_t k = pick(rng) % (ring.size() - 1);
        const Point p = ring[k], q = ring[k + 1];
        auto along = [&](double s) { return Point{p.x + s * (q.x - p.x), p.y + s * (q.y - p.y)}; };
        Point a = along(on(rng)), b = along(i % 2 ? past(rng) : before(rng));
        if (i % 3 == 0) std::swap(a, b);
        // on the edge's line to rounding, a nanometre off it, or rounded to a grid
        const double unit = i % 4 == 0 ? 1e-3 : i % 4 == 1 ? 1e-6 : 0.0;
        if (unit > 0) {
            a = rounded(a, unit);
            b = rounded(b, unit);
        } else if (i % 4 == 2) {
            a = {a.x + jitter(rng), a.y + jitter(rng)};
        } else {
            const double there = _inside_len(a, b, ps), back = _inside_len(b, a, ps);
            differ += std::abs(there - back) > 1e-7;
            EXPECT_NEAR(there, back, 1e-7) << "move " << i << " forth and back";
            continue;
        }
        double want = 0;
        const geos::Geom seg = geos::line_string({a, b});
        for (const Piece& x : ps) want += geos::intersection_length(seg.get(), x.poly.get());
        const double got = _inside_len(a, b, ps);
        differ += std::abs(got - want) > 1e-4;
        EXPECT_NEAR(got, want, 1e-4) << "move " << i << std::setprecision(17) << " from " << a.x << " " << a.y << " to " << b.x << " " << b.y << " piece " << i % 3;
    }
    EXPECT_EQ(differ, 0);
}

TEST(RingStartAt, SameContourFromTheGivenLength) {
    const Polyline sq = rect(0, 0, 10, 10);
    struct Case {
        const char* name;
        double d;
        Point start;
    };
    const Case cases[] = {
        {"at 0", 0, {0, 0}},       {"at the full length", 40, {0, 0}}, {"at a vertex", 10, {10, 0}},
        {"inside an edge", 25, {5, 10}}, {"beyond one turn", 45, {5, 0}},
    };
    for (const Case& c : cases) {
        const Polyline r = _ring_start_at(sq, c.d);
        expect_point(r.front(), c.start, 1e-12, c.name);
        expect_point(r.back(), c.start, 1e-12, c.name);
        EXPECT_NEAR(length_of(r), 40.0, 1e-9) << c.name;
        EXPECT_EQ(dedupe(r), r) << c.name << ": no repeated points";
        EXPECT_TRUE(is_closed(r)) << c.name;
    }
}

TEST(RingPathTo, TakesTheShorterWayTiesForward) {
    const Polyline sq = rect(0, 0, 10, 10);
    struct Case {
        const char* name;
        double d;
        Polyline path;
    };
    const Case cases[] = {
        {"already there", 0.5e-6, {{0, 0}}},
        {"almost all the way round", 40 - 0.5e-6, {{0, 0}}},
        {"forward", 15, {{0, 0}, {10, 0}, {10, 5}}},
        {"half way goes forward", 20, {{0, 0}, {10, 0}, {10, 10}}},
        {"backward", 35, {{0, 0}, {0, 5}}},
    };
    for (const Case& c : cases) {
        const Polyline p = _ring_path_to(sq, c.d);
        ASSERT_EQ(p.size(), c.path.size()) << c.name;
        for (std::size_t i = 0; i < p.size(); ++i) expect_point(p[i], c.path[i], 1e-9, c.name);
    }
}

TEST(SplitPath, PartsMeetAtTheCuts) {
    const Polyline line{{0, 0}, {10, 0}, {10, 10}};
    struct Case {
        const char* name;
        std::vector<double> ds;
        std::vector<std::size_t> sizes;
    };
    const Case cases[] = {
        {"one cut inside an edge", {5}, {2, 3}},
        {"cut at a vertex", {10}, {2, 2}},
        {"two equal cuts give a one-point part", {5, 5}, {2, 1, 3}},
        {"cut beyond the end", {25}, {3, 1}},
    };
    for (const Case& c : cases) {
        const Polylines parts = _split_path(line, c.ds);
        ASSERT_EQ(parts.size(), c.ds.size() + 1) << c.name;
        for (std::size_t k = 0; k < parts.size(); ++k) EXPECT_EQ(parts[k].size(), c.sizes[k]) << c.name << " part " << k;
        for (std::size_t k = 0; k + 1 < parts.size(); ++k) EXPECT_EQ(parts[k].back(), parts[k + 1].front()) << c.name;
        expect_point(parts.front().front(), {0, 0}, 0, c.name);
        expect_point(parts.back().back(), {10, 10}, 0, c.name);
    }
}

namespace {

std::string kinds(const CutPath& segs) {
    std::string k;
    for (const PathSegment& s : segs) k += s.kind == SegKind::cut ? 'c' : s.kind == SegKind::lead ? 'l' : 'r';
    return k;
}

}  // namespace

TEST(CutPiece, HoleChannels) {
    struct Case {
        const char* name;
        Polylines rings;
        double where;
        std::string kinds;
        double first_cut_len, tol;  // length of the first "cut" part
    };
    const Case cases[] = {
        {"no hole: the ring alone", {rect(0, 0, 10, 10)}, 3, "c", 40, 1e-9},
        // The hole's nearest outer point is the entry point (0, 5) on the left edge.
        {"channel clamped 0.001 mm after the entry", {rect(0, 0, 30, 10), {{1, 5}, {3, 4}, {3, 6}, {1, 5}}}, 75,
         "clclc", 0.001, 1e-9},
        {"two holes, outer parts between",
         {rect(0, 0, 40, 10), {{6, 1}, {8, 3}, {4, 3}, {6, 1}}, {{31, 1}, {33, 3}, {29, 3}, {31, 1}}}, 0,
         "clclclclc", 6, 1e-9},
        // Both holes are nearest to the same outer point (20, 0): no cut between the channels.
        {"coinciding channels",
         {rect(0, 0, 40, 10), {{20, 1}, {18, 3}, {16, 2}, {20, 1}}, {{20, 1.5}, {22, 3}, {24, 2}, {20, 1.5}}}, 0,
         "clcllclc", 20, 1e-9},
    };
    for (const Case& c : cases) {
        const std::vector<Piece> ps = _build_pieces(c.rings);
        ASSERT_EQ(ps.size(), 1u) << c.name;
        const PieceCut pc = _cut_piece(ps[0], c.where);
        EXPECT_EQ(kinds(pc.segments), c.kinds) << c.name;
        EXPECT_NEAR(length_of(pc.segments[0].points), c.first_cut_len, c.tol) << c.name;
        EXPECT_EQ(pc.segments.front().points.front(), pc.entry) << c.name;
        EXPECT_EQ(pc.segments.back().points.back(), pc.entry) << c.name;
        EXPECT_EQ(pc.ring.front(), pc.entry) << c.name;
        for (std::size_t i = 1; i < pc.segments.size(); ++i)
            EXPECT_EQ(pc.segments[i].points.front(), pc.segments[i - 1].points.back()) << c.name << " joint " << i;
        // Each channel: in and out through the same two points.
        for (std::size_t i = 0; i + 2 < pc.segments.size(); ++i) {
            if (pc.segments[i].kind != SegKind::lead) continue;
            const Polyline& in = pc.segments[i].points;
            const Polyline& out = pc.segments[i + 2].points;
            ASSERT_EQ(in.size(), 2u) << c.name;
            EXPECT_EQ(out, Polyline(in.rbegin(), in.rend())) << c.name;
            i += 2;
        }
        double outer_cut = 0;  // the outer contour is cut completely
        for (std::size_t i = 0; i < pc.segments.size(); ++i) {
            const auto& sg = pc.segments;
            const bool hole = i > 0 && i + 1 < sg.size() && sg[i - 1].kind == SegKind::lead &&
                              sg[i + 1].points == Polyline(sg[i - 1].points.rbegin(), sg[i - 1].points.rend());
            if (sg[i].kind == SegKind::cut && !hole) outer_cut += length_of(sg[i].points);
        }
        EXPECT_NEAR(outer_cut, length_of(ps[0].outer), 1e-9) << c.name;
    }
}

TEST(LineIndex, AgreesWithGeosProjectionAndNearestPoints) {
    const Polyline outer = circle(0, 0, 30, 90, 0.05);
    const Polyline hole = circle(3, -2, 18, 41, 0.2);
    const LineIndex ox(outer), hx(hole);
    const geos::Geom ol = geos::line_string(outer), hl = geos::line_string(hole);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-60, 60);
    for (int i = 0; i < 300; ++i) {
        const Point p{u(rng), u(rng)};
        EXPECT_NEAR(ox.project(p), geos::project(ol.get(), p), 1e-9) << "point " << i;
        const Point q = ox.point_at(ox.project(p));
        const Point g = geos::interpolate(ol.get(), geos::project(ol.get(), p));
        expect_point(q, g, 1e-9, "interpolation");
    }
    const auto [a, h] = nearest_points(ox, hx);
    const auto [ga, gh] = geos::nearest_points(ol.get(), hl.get());
    EXPECT_NEAR(dist(a, h), dist(ga, gh), 1e-12);
    expect_point(a, ga, 1e-9, "outer point");
    expect_point(h, gh, 1e-9, "hole point");
}

namespace {

// The closest pair by its definition: each vertex against every segment of the other line (first
// nearest segment), the least distance winning; a tie goes to the first of every 8th vertex of a,
// every 8th of b, all of a, all of b.
std::pair<Point, Point> nearest_points_brute(const Polyline& A, const Polyline& B) {
    const auto near_on = [](const Point& p, const Polyline& L, Point& at) {
        if (L.size() == 1) {
            at = L[0];
            return (L[0].x - p.x) * (L[0].x - p.x) + (L[0].y - p.y) * (L[0].y - p.y);
        }
        double best = INFINITY;
        for (std::size_t i = 0; i + 1 < L.size(); ++i) {
            const Point& a = L[i];
            const Point& b = L[i + 1];
            const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
            const double r = len2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 1.0;
            const Point q = r <= 0.0 ? a : r >= 1.0 ? b : Point{a.x + r * dx, a.y + r * dy};
            const double d2 = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
            if (d2 < best) {
                best = d2;
                at = q;
            }
        }
        return best;
    };
    double best = INFINITY;
    std::pair<Point, Point> out{A[0], B[0]};
    for (std::size_t step : {8, 1})
        for (int side = 0; side < 2; ++side) {
            const Polyline& from = side == 0 ? A : B;
            for (std::size_t i = 0; i < from.size(); i += step) {
                Point at;
                const double d2 = near_on(from[i], side == 0 ? B : A, at);
                if (d2 < best) {
                    best = d2;
                    out = side == 0 ? std::pair{from[i], at} : std::pair{at, from[i]};
                }
            }
        }
    return out;
}

}  // namespace

TEST(LineIndex, NearestPairAgreesWithBruteForce) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0, 1);
    const auto wobbly = [&](double cx, double cy, double r, int n, double noise) {
        Polyline p;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * i / n, rr = r * (1 + noise * (u(rng) - 0.5));
            p.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
        }
        p.push_back(p.front());
        return p;
    };
    // A grid ring: many vertices at exactly the same distance from the other ring.
    const auto grid_ring = [](double x0, double y0, double x1, double y1, int per_side) {
        Polyline p;
        const Polyline c = rect(x0, y0, x1, y1);
        for (int s = 0; s < 4; ++s)
            for (int k = 0; k < per_side; ++k) {
                const double t = static_cast<double>(k) / per_side;
                p.push_back({c[s].x + (c[s + 1].x - c[s].x) * t, c[s].y + (c[s + 1].y - c[s].y) * t});
            }
        p.push_back(p.front());
        return p;
    };
    struct Case {
        std::string name;
        Polyline a, b;
    };
    std::vector<Case> cases;
    for (int k = 0; k < 60; ++k) {
        const double off = k % 3 == 0 ? 30000.0 : 0.0;  // far from the origin, as at the end of a long sign
        const int na = 3 + static_cast<int>(u(rng) * 300), nb = 3 + static_cast<int>(u(rng) * 250);
        cases.push_back({"wobbly " + std::to_string(k), wobbly(off, 0, 30, na, 0.3 * u(rng)),
                         wobbly(off + 4 * u(rng), 3 * u(rng), 14 + 6 * u(rng), nb, 0.3 * u(rng))});
    }
    for (int per : {1, 2, 3, 5, 8, 13, 40})
        for (int per_b : {1, 4, 9, 33}) {
            cases.push_back({"grid " + std::to_string(per) + "/" + std::to_string(per_b), grid_ring(0, 0, 40, 24, per),
                             grid_ring(10, 6, 30, 18, per_b)});
            cases.push_back({"grid off " + std::to_string(per) + "/" + std::to_string(per_b),
                             grid_ring(0, 0, 40, 24, per), grid_ring(7, 6, 33, 18, per_b)});
        }
    cases.push_back({"open lines", {{0, 0}, {10, 0}, {20, 5}}, {{0, 3}, {5, 3}, {10, 3}, {15, 8}, {25, 8}}});
    cases.push_back({"a point", {{3, 4}}, circle(0, 0, 10, 37)});
    cases.push_back({"repeated points", {{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 10}}, rect(2, 2, 8, 8)});
    for (const Case& c : cases) {
        const LineIndex ai(c.a), bi(c.b);
        const LineIndex::NearestPair n = nearest_pair(ai, bi);
        const auto [ra, rb] = nearest_points_brute(c.a, c.b);
        EXPECT_EQ(n.a.x, ra.x) << c.name;
        EXPECT_EQ(n.a.y, ra.y) << c.name;
        EXPECT_EQ(n.b.x, rb.x) << c.name;
        EXPECT_EQ(n.b.y, rb.y) << c.name;
        // The segments named are hints that do not change a projection.
        std::size_t sa = n.seg_a, sb = n.seg_b;
        EXPECT_EQ(ai.project(n.a, &sa), ai.project(n.a)) << c.name;
        EXPECT_EQ(bi.project(n.b, &sb), bi.project(n.b)) << c.name;
    }
}
