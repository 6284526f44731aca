// The continuous wire path: entries, row order, islands first, the traverse modes, open
// strokes, the return along the spine, and properties over generated drawings.
#include "column_profile.h"
#include "planner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace kv;

namespace {

Polyline rect(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

Polyline circle(double cx, double cy, double r, int n) {
    Polyline p;
    for (int i = 0; i < n; ++i) p.push_back({cx + r * std::cos(2 * M_PI * i / n), cy + r * std::sin(2 * M_PI * i / n)});
    p.push_back(p.front());
    return p;
}

// The box centres' x of the outer contours in the order the path cuts them.
std::vector<double> cut_order_x(const CutPath& path) {
    std::vector<double> xs;
    for (const PathSegment& s : path) {
        if (s.kind != SegKind::cut) continue;
        const Box b = bbox({s.points});
        xs.push_back(std::round((b.minx + b.maxx) / 2));
    }
    return xs;
}

void expect_continuous(const CutPath& path, const Point& start, const std::string& what) {
    ASSERT_FALSE(path.empty()) << what;
    EXPECT_LT(dist(path.front().points.front(), start), 1e-9) << what;
    for (std::size_t i = 0; i < path.size(); ++i) {
        EXPECT_GE(path[i].points.size(), 2u) << what << " segment " << i;
        if (i > 0) {
            EXPECT_LT(dist(path[i].points.front(), path[i - 1].points.back()), 1e-6) << what << " joint " << i;
        }
    }
}

}  // namespace

TEST(PlanPath, NothingToCut) {
    EXPECT_TRUE(plan_path({}, {0, 0}).empty());
    EXPECT_TRUE(plan_path({{{1, 1}}, {{2, 2}, {2, 2 + 1e-7}}}, {0, 0}).empty());
    EXPECT_TRUE(plan_path({{{1, 1}, {1, 1}}}, {0, 0}, true, "top").empty());
}

TEST(PlanPath, SingleSquareAuto) {
    const CutPath p = plan_path({rect(10, 10, 110, 60)}, {0, 0});
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0], (PathSegment{SegKind::lead, {{0, 0}, {10, 10}}}));
    EXPECT_EQ(p[1].kind, SegKind::cut);
    EXPECT_EQ(p[1].points.front(), (Point{10, 10}));
    EXPECT_EQ(p[1].points.back(), (Point{10, 10}));
    EXPECT_NEAR(path_length({p[1]}), 300, 1e-9);
    EXPECT_EQ(p[2], (PathSegment{SegKind::return_, {{10, 10}, {0, 0}}}));
}

TEST(PlanPath, StartOnTheEntryPointMakesNoFirstLead) {
    const CutPath p = plan_path({rect(10, 10, 110, 60)}, {10, 10});
    ASSERT_EQ(p.size(), 1u);  // and nothing to return over
    EXPECT_EQ(p[0].kind, SegKind::cut);
}

TEST(PlanPath, ReturnHomeOff) {
    const Polylines two = {rect(10, 10, 30, 30), rect(50, 10, 70, 30)};
    const CutPath a = plan_path(two, {0, 0}, false, "auto");
    EXPECT_NE(a.back().kind, SegKind::return_);
    EXPECT_EQ(a.back().points.back(), (Point{50, 10}));  // the last piece's entry
    const CutPath t = plan_path(two, {0, 0}, false, "top");
    EXPECT_NE(t.back().kind, SegKind::return_);
    EXPECT_DOUBLE_EQ(t.back().points.back().y, 40.0);  // on the traverse line
}

TEST(PlanPath, RowsAreCutLikeAPlough) {
    const Polylines row = {rect(10, 10, 30, 40), rect(40, 10, 60, 40), rect(70, 10, 90, 40)};
    Polylines two_rows = row;
    for (const Polyline& r : row) {
        Polyline up = r;
        for (Point& q : up) q.y += 50;
        two_rows.push_back(up);
    }
    struct Case {
        const char* name;
        Polylines polys;
        Point start;
        std::vector<double> order;
    };
    const Case cases[] = {
        {"lower left: left to right", row, {0, 0}, {20, 50, 80}},
        {"lower right: right to left", row, {100, 0}, {80, 50, 20}},
        {"two rows from the lower left", two_rows, {0, 0}, {20, 50, 80, 80, 50, 20}},
        {"start above the mean height: upper row first", two_rows, {0, 100}, {20, 50, 80, 80, 50, 20}},
        {"start at the upper right", two_rows, {100, 100}, {80, 50, 20, 20, 50, 80}},
    };
    for (const Case& c : cases) {
        const CutPath p = plan_path(c.polys, c.start);
        EXPECT_EQ(cut_order_x(p), c.order) << c.name;
        expect_continuous(p, c.start, c.name);
    }
    // Which row came first: the first cut's height.
    const CutPath up = plan_path(two_rows, {0, 100});
    EXPECT_GT(bbox({up[1].points}).miny, 50);
}

TEST(PlanPath, IslandsBeforeThePieceAroundThem) {
    // An "O" holding a dot in its hole.
    const Polylines polys = {circle(50, 50, 30, 64), circle(50, 50, 20, 64), circle(50, 50, 5, 32)};
    const CutPath p = plan_path(polys, {0, 0});
    ASSERT_GE(p.size(), 2u);
    EXPECT_EQ(p[1].kind, SegKind::cut);
    EXPECT_LT(bbox({p[1].points}).maxx - bbox({p[1].points}).minx, 11);  // the dot comes first
    double widest = 0;
    for (std::size_t i = 2; i < p.size(); ++i)
        if (p[i].kind == SegKind::cut) widest = std::max(widest, bbox({p[i].points}).maxx - bbox({p[i].points}).minx);
    EXPECT_NEAR(widest, 60, 1e-9);  // then the O
    expect_continuous(p, {0, 0}, "island");
}

TEST(PlanPath, TraverseModes) {
    const Polylines row = {rect(10, 10, 30, 40), rect(40, 20, 60, 50)};
    struct Case {
        const char* name;
        std::string mode;
        double ty;
    };
    const Case cases[] = {{"top", "top", 60}, {"bottom", "bottom", 0}};
    for (const Case& c : cases) {
        const CutPath p = plan_path(row, {0, -20}, true, c.mode, 10.0);
        expect_continuous(p, {0, -20}, c.name);
        EXPECT_EQ(p[0], (PathSegment{SegKind::lead, {{0, -20}, {0, c.ty}}})) << c.name;
        // Every lead is vertical (entry and exit) or runs along the traverse line.
        for (const PathSegment& s : p) {
            if (s.kind != SegKind::lead || s.points.size() != 2) continue;
            const Point& a = s.points[0];
            const Point& b = s.points[1];
            EXPECT_TRUE(a.x == b.x || (a.y == c.ty && b.y == c.ty)) << c.name;
        }
        // Back along the traverse line through every point it stood on, then down to the start.
        const PathSegment& r = p.back();
        EXPECT_EQ(r.kind, SegKind::return_) << c.name;
        for (std::size_t i = 0; i + 1 < r.points.size(); ++i) EXPECT_DOUBLE_EQ(r.points[i].y, c.ty) << c.name;
        EXPECT_EQ(r.points.back(), (Point{0, -20})) << c.name;
        EXPECT_EQ(r.points[r.points.size() - 2], (Point{0, c.ty})) << c.name;
    }
}

TEST(PlanPath, TopEntersALetterFromItsUpperEdge) {
    // A "U"-like piece: a vertical move to the lower edge would cross it.
    const Polyline u{{0, 0}, {30, 0}, {30, 40}, {20, 40}, {20, 10}, {10, 10}, {10, 40}, {0, 40}, {0, 0}};
    const CutPath p = plan_path({u}, {0, 0}, true, "top");
    std::size_t cut = 0;
    while (cut < p.size() && p[cut].kind != SegKind::cut) ++cut;
    ASSERT_TRUE(cut > 0 && cut < p.size());
    const PathSegment& drop = p[cut - 1];  // the vertical move down to the entry
    EXPECT_DOUBLE_EQ(drop.points.back().y, 40.0);
    EXPECT_EQ(_inside_len(drop.points[0], drop.points[1], _build_pieces({u})), 0.0);
}

TEST(PlanPath, OpenStrokes) {
    struct Case {
        const char* name;
        Polyline stroke;
        Point first_cut_start;
    };
    const Case cases[] = {
        {"nearer end first", {{50, 10}, {20, 10}}, {20, 10}},
        {"tie: the first end", {{10, 10}, {10, -10}}, {10, 10}},
    };
    for (const Case& c : cases) {
        const CutPath p = plan_path({c.stroke}, {0, 0});
        ASSERT_EQ(p.size(), 3u) << c.name;
        EXPECT_EQ(p[1].kind, SegKind::cut) << c.name;
        EXPECT_EQ(p[1].points.front(), c.first_cut_start) << c.name;
        // The return runs back over the stroke and the entry lead.
        Polyline back = p[1].points;
        std::reverse(back.begin(), back.end());
        back.push_back({0, 0});
        EXPECT_EQ(p[2], (PathSegment{SegKind::return_, back})) << c.name;
    }
}

TEST(PlanPath, UnknownModePlansAsAuto) {
    const Polylines polys = {rect(10, 10, 30, 30), rect(50, 10, 70, 30)};
    EXPECT_EQ(plan_path(polys, {0, 0}, true, "sideways"), plan_path(polys, {0, 0}, true, "auto"));
}

TEST(PlanPath, EqualBaseCostsAreExaminedLowerSampleFirst) {
    // From far below the middle, the whole bottom edge of a wide square lies at nearly equal
    // distance; the same input must always give the same path.
    const Polylines polys = {rect(10, 100, 90, 120), rect(20, 200, 80, 210)};
    const CutPath a = plan_path(polys, {50, 0});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(plan_path(polys, {50, 0}), a);
}

namespace {

// A varied drawing: rings (some with holes and islands), open strokes, on a jittered grid
// with room between the cells. islands tells whether an island inside a hole was made.
Polylines generated(std::mt19937& rng, bool& islands) {
    islands = false;
    std::uniform_real_distribution<double> u(0, 1);
    Polylines out;
    const int n = 2 + static_cast<int>(u(rng) * 12);
    for (int i = 0; i < n; ++i) {
        const double cx = 40 + (i % 4) * 70 + u(rng) * 10, cy = 40 + (i / 4) * 80 + u(rng) * 10;
        const double r = 15 + u(rng) * 12;
        const double kind = u(rng);
        if (kind < 0.2) {
            out.push_back({{cx - r, cy}, {cx, cy + r * u(rng)}, {cx + r, cy - r * u(rng)}});
            continue;
        }
        out.push_back(circle(cx, cy, r, 12 + static_cast<int>(u(rng) * 40)));
        if (kind > 0.4) out.push_back(rect(cx - r * 0.5, cy - r * 0.3, cx - r * 0.1, cy + r * 0.3));
        if (kind > 0.6) out.push_back(circle(cx + r * 0.35, cy, r * 0.25, 16));
        if (kind > 0.85) {
            out.push_back(circle(cx + r * 0.35, cy, r * 0.1, 8));  // island in a hole
            islands = true;
        }
    }
    return out;
}

}  // namespace

TEST(PlanPathProperty, ContinuousAndReturnsOverTheSpine) {
    std::mt19937 rng(2024);
    const char* modes[] = {"auto", "top", "bottom"};
    for (int round = 0; round < 60; ++round) {
        bool islands = false;
        const Polylines polys = generated(rng, islands);
        const Point start{(round % 3) * 150.0 - 10, (round % 2) * 400.0 - 10};
        const std::string mode = modes[round % 3];
        const std::string what = "round " + std::to_string(round) + " " + mode;
        const CutPath p = plan_path(polys, start, round % 4 != 0, mode);
        expect_continuous(p, start, what);
        const std::vector<Piece> pieces = _build_pieces([&] {
            Polylines closed;
            for (const Polyline& q : polys)
                if (is_closed(q)) closed.push_back(q);
            return closed;
        }());
        bool returned = false;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const PathSegment& s = p[i];
            if (s.kind == SegKind::return_) {
                EXPECT_EQ(i, p.size() - 1) << what;
                returned = true;
                EXPECT_LT(dist(s.points.back(), start), 1e-9) << what;
                // Every point of the way home is a point the wire has already passed.
                for (const Point& q : s.points) {
                    bool seen = dist(q, start) < 1e-9;
                    for (std::size_t j = 0; j < i && !seen; ++j)
                        for (const Point& r : p[j].points)
                            if (dist(q, r) < 1e-9) {
                                seen = true;
                                break;
                            }
                    EXPECT_TRUE(seen) << what << ": return point (" << q.x << ", " << q.y << ")";
                }
            }
            // Between separate pieces, a straight lead through material is a hole channel (it goes
            // back out reversed); an island must be reached through its parent, and a vertical
            // drop may have to cross a row above.
            if (mode == "auto" && !islands && s.kind == SegKind::lead && s.points.size() == 2 &&
                _inside_len(s.points[0], s.points[1], pieces) > 1e-9) {
                bool channel = false;
                for (std::size_t j = 0; j < p.size() && !channel; ++j)
                    channel = p[j].kind == SegKind::lead && p[j].points == Polyline{s.points[1], s.points[0]};
                EXPECT_TRUE(channel) << what << ": lead " << i << " cuts material";
            }
        }
        EXPECT_EQ(returned, round % 4 != 0) << what;
    }
}

namespace {

// Rows of rings with holes, stacked so that every drop from the traverse line crosses the rows
// above (below) it: the case the planner bounds through its column profile.
Polylines stacked_rows(std::mt19937& rng, int rows, int per_row) {
    std::uniform_real_distribution<double> u(0, 1);
    Polylines out;
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < per_row; ++i) {
            const double cx = 30 + i * 45 + u(rng) * 20, cy = 30 + r * 60 + u(rng) * 5, rad = 12 + u(rng) * 8;
            out.push_back(circle(cx, cy, rad, 24 + static_cast<int>(u(rng) * 40)));
            if (u(rng) < 0.6) out.push_back(rect(cx - rad * 0.4, cy - rad * 0.4, cx + rad * 0.3, cy + rad * 0.2));
            if (u(rng) < 0.3) out.push_back(rect(cx - 2, cy - rad - 6, cx + 3 + u(rng) * 20, cy - rad - 2));
        }
    return out;
}

}  // namespace

TEST(PlanPathProperty, TraverseDropsMatchThePlainExamination) {
    // Every drop of the plan is the entry the plain cheapest-first examination picks.
    std::mt19937 rng(77);
    for (int round = 0; round < 6; ++round) {
        const Polylines polys = stacked_rows(rng, 2 + round, 3 + round % 3);
        std::vector<Piece> work = _build_pieces(polys);
        for (Piece& p : work) {
            p.ls = geos::line_string(p.outer);
            p.material.index_columns();
        }
        const BoxGrid grid = material_grid(work);
        for (const bool from_top : {true, false}) {
            const std::string what = "round " + std::to_string(round) + (from_top ? " top" : " bottom");
            const CutPath path = plan_path(polys, {0, 0}, true, from_top ? "top" : "bottom");
            double ty = from_top ? -1e300 : 1e300;
            for (const Piece& p : work) {
                const Box b = geos::bounds(p.geom());
                ty = from_top ? std::max(ty, b.maxy + 10.0) : std::min(ty, b.miny - 10.0);
            }
            for (const Piece& p : work) {
                const Point P = _best_vertical_entry(p, ty, work, grid).P;
                bool dropped = false;
                for (const PathSegment& s : path)
                    dropped = dropped || (s.kind == SegKind::lead && s.points == Polyline{{P.x, ty}, P});
                EXPECT_TRUE(dropped) << what << ": no drop to (" << P.x << ", " << P.y << ")";
            }
        }
    }
}

namespace {

Polyline rotated(Polyline ring, double angle, const Point& c) {
    for (Point& p : ring) {
        const double dx = p.x - c.x, dy = p.y - c.y;
        p = {c.x + dx * std::cos(angle) - dy * std::sin(angle), c.y + dx * std::sin(angle) + dy * std::cos(angle)};
    }
    return ring;
}

}  // namespace

TEST(ColumnProfile, BoundsHoldTheMaterialAlongEveryVerticalLine) {
    // Regions of many shapes, some with edges level with each other along a stretch (rings that
    // share an edge, a ring given twice), each checked against the walked chord length.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<RegionRings> regions;
    for (int i = 0; i < 12; ++i) {
        const Point c{20 + i * 17 + u(rng) * 5, 10 + u(rng) * 30};
        const double r = 6 + u(rng) * 6;
        Polylines rings{rotated(circle(c.x, c.y, r, 5 + static_cast<int>(u(rng) * 40)), u(rng), c)};
        if (i % 2 == 0) rings.push_back(rotated(rect(c.x - r / 3, c.y - r / 4, c.x + r / 4, c.y + r / 3), u(rng) * (i % 4), c));
        regions.emplace_back(std::move(rings));
    }
    regions.emplace_back(Polylines{rect(40, 50, 50, 60), rect(50, 50, 60, 60)});  // sharing an edge
    regions.emplace_back(Polylines{rect(70, 50, 80, 55), rect(70, 55, 80, 60)});  // sharing a level edge
    regions.emplace_back(Polylines{circle(100, 55, 5, 9), circle(100, 55, 5, 9)});  // twice: no material
    regions.emplace_back(Polylines{rect(120, 50, 130, 60), rotated(rect(122, 52, 128, 58), 0.3, {125, 55})});
    regions.emplace_back(Polylines{  // two rings sharing a zigzag
        {{140, 50}, {160, 50}, {160, 53}, {155, 55}, {150, 54}, {145, 57}, {140, 56}, {140, 50}},
        {{140, 56}, {145, 57}, {150, 54}, {155, 55}, {160, 53}, {160, 62}, {140, 62}, {140, 56}}});
    // Rows that share the x of their vertical edges, and more such x's in one 0.25 mm column
    // than the column keeps apart.
    for (int k = 0; k < 3; ++k) regions.emplace_back(Polylines{rect(180.1, 70 + 12 * k, 190.3, 80 + 12 * k)});
    for (int k = 0; k < 3; ++k) regions.emplace_back(Polylines{rect(200.05 + 0.05 * k, 70 + 12 * k, 210, 80 + 12 * k)});
    ColumnProfile profile(0.0, 260.0);
    std::vector<std::size_t> added;
    std::uniform_real_distribution<double> x(-5, 265);
    const auto check_at = [&](double at_x, const std::string& what) {
        double want = 0.0;
        for (std::size_t i : added) want += regions[i].inside_length({at_x, -100}, {at_x, 200});
        const ColumnProfile::Bounds b = profile.at(at_x);
        if (b.none) {
            EXPECT_EQ(want, 0.0) << what << " x " << at_x;
            return;
        }
        EXPECT_LE(b.lo, want + 1e-9) << what << " x " << at_x;
        EXPECT_GE(b.hi, want - 1e-9) << what << " x " << at_x;
        double bent = 0.0;
        profile.for_each_bend(at_x, [&](std::uint32_t j) { bent += regions[j].inside_length({at_x, -100}, {at_x, 200}); });
        EXPECT_NEAR(b.linear + bent, want, b.slack + 1e-9) << what << " x " << at_x;
        // The kept chords bound the bending regions as their walked lengths do, at a vertex
        // x (where a vertical edge makes the chord step) too.
        const ColumnProfile::Chord bc = profile.bent_chords(at_x);
        EXPECT_LE(bc.lo, bc.hi) << what << " x " << at_x;
        EXPECT_LE(b.linear + bc.lo - b.slack, want + 1e-9) << what << " x " << at_x;
        EXPECT_GE(b.linear + bc.hi + b.slack, want - 1e-9) << what << " x " << at_x;
    };
    const auto check = [&](const std::string& what) {
        for (int t = 0; t < 3000; ++t)
            check_at(t < 400 ? 140.0 + t * 0.05 : t < 600 ? 199.9 + (t - 400) * 0.002 : x(rng), what);  // through the shared edges too
        for (std::size_t i : added)
            for (const Polyline& ring : regions[i].rings())
                for (const Point& p : ring) check_at(p.x, what + " at a vertex");
    };
    for (std::size_t i = 0; i < regions.size(); ++i) {
        ASSERT_TRUE(profile.add(regions[i], static_cast<std::uint32_t>(i))) << "region " << i;
        added.push_back(i);
        if (i % 4 == 3 || i + 1 == regions.size()) check("after region " + std::to_string(i));
    }
}

TEST(ColumnProfile, BentChordsAskedAgainAsRowsJoinMatchAFreshProfile) {
    // Rows of the same two shapes, one above the other, joining one row at a time; drops at the
    // same x's are asked about after every row, as the traverse search asks along lined-up rows.
    // The answers must be those of a profile that holds the same rows from the start.
    std::vector<RegionRings> rows;
    for (int k = 0; k < 12; ++k)
        rows.emplace_back(Polylines{circle(20.0, 12.0 * k + 5.0, 4.0, 9), rect(30.1, 12.0 * k, 34.3, 12.0 * k + 10.0)});
    std::vector<double> xs{16.0, 17.3, 20.0, 22.2, 23.9, 30.05, 30.1, 30.2, 32.0, 34.3, 34.35};
    for (const Polyline& ring : rows[0].rings())
        for (const Point& p : ring) xs.push_back(p.x);  // at the vertex x's, where the chords step
    ColumnProfile grown(0.0, 50.0);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        ASSERT_TRUE(grown.add(rows[k], static_cast<std::uint32_t>(k)));
        ColumnProfile fresh(0.0, 50.0);
        for (std::size_t j = 0; j <= k; ++j) ASSERT_TRUE(fresh.add(rows[j], static_cast<std::uint32_t>(j)));
        for (double x : xs) {
            const ColumnProfile::Chord g = grown.bent_chords(x), f = fresh.bent_chords(x);
            const double tol = 1e-12 * (1.0 + f.hi);
            EXPECT_NEAR(g.lo, f.lo, tol) << "rows " << k + 1 << " x " << x;
            EXPECT_NEAR(g.hi, f.hi, tol) << "rows " << k + 1 << " x " << x;
            EXPECT_EQ(grown.bent_chords(x).hi, g.hi) << "asked twice, rows " << k + 1 << " x " << x;
        }
    }
}

TEST(ColumnProfile, RowsOfVerticalEdgesAreBoundedClosely) {
    // Twenty rows of one letter stem: beside an edge and along it the columns keep the chords'
    // jumps, so the bounds meet without walking through the rows.
    ColumnProfile profile(0.0, 100.0);
    std::vector<RegionRings> rows;
    for (int k = 0; k < 20; ++k) rows.emplace_back(Polylines{rect(30.1, 12 * k, 40.3, 12 * k + 10)});
    for (std::size_t k = 0; k < rows.size(); ++k) ASSERT_TRUE(profile.add(rows[k], static_cast<std::uint32_t>(k)));
    for (double at_x : {30.0, std::nextafter(30.1, 0.0), 30.1, std::nextafter(30.1, 50.0), 30.15, 35.0, 40.2,
                        std::nextafter(40.3, 0.0), 40.3, std::nextafter(40.3, 50.0), 40.4}) {
        double want = 0.0;
        for (const RegionRings& r : rows) want += r.inside_length({at_x, -100}, {at_x, 400});
        const ColumnProfile::Bounds b = profile.at(at_x);
        EXPECT_LE(b.lo, want + 1e-9) << "x " << at_x;
        EXPECT_GE(b.hi, want - 1e-9) << "x " << at_x;
        EXPECT_LT(b.hi - b.lo, 1e-4) << "x " << at_x << " material " << want;  // rounding allowance only
    }
}
