// Corner pauses, continuing a stopped cut and the kerf test piece.
#include "corner_dwell.h"
#include "cut_job.h"
#include "gcode.h"
#include "kerf_calibration.h"
#include "planner.h"
#include "regions.h"
#include "resume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

using namespace kv;

namespace {

// Checks that the written G-code, the line numbers of its points, the corner counts and the time
// estimate all describe the same program. Paths come from the planner or are built by hand, go
// through make_gcode, and are compared with what point_lines and count_corners say about them. The
// resume tests then feed a wire position and an answered line number to find_resume and compare
// the continued program with the tail of the whole one. The last group covers the kerf test piece:
// its shape, its placement and the estimate from measured sizes.
Polyline ngon(int n, double r, double cx, double cy) {
    Polyline p;
    for (int i = 0; i <= n; ++i) {
        // The modulo makes the last point repeat the first exactly; computing it from a full turn
        // would leave a rounding error.
        const double a = 2 * std::numbers::pi * (i % n) / n;
        p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return p;
}

// Compares whole lines, so a pause of another length or a G4 with more text is not counted.
std::size_t pauses(const GcodeProgram& g, const std::string& line) {
    std::size_t n = 0;
    for (std::string_view l : g) n += l == line;
    return n;
}

const Polyline SQUARE = {{10, 10}, {60, 10}, {60, 60}, {10, 60}, {10, 10}};

}  // namespace

// The angle is the change of direction: 0 for straight on, 90 at a square's corner, 360 / 100 =
// 3.6 in the 100-gon. A corner pauses only when its turn is strictly above the limit, and only
// between two spans of cutting.
TEST(CornerDwell, PausesOnlyAtSharpCornersOfCuts) {
    struct Case {
        const char* name;
        CutPath path;
        double angle;
        std::size_t want;
    } cases[] = {
        // Entered mid-edge from the left, so all four corners lie inside the cut.
        {"square from outside", plan_path({SQUARE}, {0, 35}), 60, 4},
        // Entered at its corner (10, 10): the loop closes there, and that corner pauses too.
        {"square entered at a corner", plan_path({SQUARE}, {0, 0}), 60, 4},
        {"square with a hole, both entered at corners",
         plan_path({SQUARE, {{30, 30}, {40, 30}, {40, 40}, {30, 40}, {30, 30}}}, {0, 0}), 60, 8},
        {"square, corners at 90 are not above 90", plan_path({SQUARE}, {0, 35}), 90, 0},
        {"100-gon turns 3.6 degrees", plan_path({ngon(100, 30, 50, 50)}, {0, 50}), 60, 0},
        {"triangle, 120 degree turns", plan_path({ngon(3, 30, 50, 50)}, {0, 50}), 60, 3},
        {"a lead that turns sharply never pauses",
         {{SegKind::lead, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, {SegKind::return_, {{0, 10}, {0, 0}, {5, 5}}}}, 10, 0},
        {"a corner between a cut and a lead does not pause",
         {{SegKind::cut, {{0, 0}, {10, 0}}}, {SegKind::lead, {{10, 0}, {10, 10}}}}, 10, 0},
        {"repeated points do not hide a corner", {{SegKind::cut, {{0, 0}, {10, 0}, {10, 0}, {10, 10}}}}, 60, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(count_corners(c.path, c.angle), c.want) << c.name;
        // The start dwell is 0 and the start and end texts are empty, so each G4 line found here
        // comes from a corner.
        const GcodeProgram g = make_gcode(c.path, 300, 0, "", "", CornerDwell{0.5, c.angle});
        EXPECT_EQ(pauses(g, "G4 P0.5"), c.want) << c.name;
    }
}

// The pause stands after the move that reaches (10, 0) and before the move that leaves it. Seconds
// are written with one decimal, so 1.25, an exact tie, is expected as 1.2.
TEST(CornerDwell, PauseFollowsTheCornersMotionLine) {
    const CutPath p = {{SegKind::cut, {{0, 0}, {10, 0}, {10, 10}}}};
    EXPECT_EQ(make_gcode(p, 300, 0, "", "", CornerDwell{1.25, 60}).lines(),
              (std::vector<std::string>{"(Kolvena)", "G21", "G90", "G17", "G94", "G1 X0.000 Y0.000 F300",
                                        "G1 X10.000 Y0.000", "G4 P1.2", "G1 X10.000 Y10.000"}));
}

// A pause of 0 means off, whatever the angle. The estimate is in minutes and the pause in seconds,
// hence the division by 60: four corners of 2 s add 8 / 60 of a minute.
TEST(CornerDwell, OffGivesTheSameProgramAndEstimate) {
    const CutPath p = plan_path({SQUARE, ngon(7, 5, 35, 35)}, {0, 0});
    const GcodeProgram plain = make_gcode(p, 400, 2.5, "M3", "M5");
    EXPECT_EQ(make_gcode(p, 400, 2.5, "M3", "M5", CornerDwell{}), plain);
    EXPECT_EQ(make_gcode(p, 400, 2.5, "M3", "M5", CornerDwell{0.0, 10}), plain);
    EXPECT_EQ(estimate_minutes(p, 400, 2.5, CornerDwell{}), estimate_minutes(p, 400, 2.5));
    const std::size_t n = count_corners(p, 60);
    EXPECT_NEAR(estimate_minutes(p, 400, 2.5, CornerDwell{2, 60}), estimate_minutes(p, 400, 2.5) + n * 2.0 / 60, 1e-12);
}

namespace {

// Along y = 0 to x = 100 in 1 mm steps, up, and back along the same line: a place passed twice,
// more than the search slack of lines apart.
CutPath there_and_back() {
    // Gives 101 points out, 3 for the spur and 101 back, so the return starts at raw point index
    // 104. Tests below index point_lines by these numbers.
    Polyline out, back;
    for (int x = 0; x <= 100; ++x) out.push_back({double(x), 0});
    for (int x = 100; x >= 0; --x) back.push_back({double(x), 0});
    return {{SegKind::cut, out}, {SegKind::cut, {{100, 0}, {100, 20}, {100, 0}}}, {SegKind::return_, back}};
}

}  // namespace

// The start text holds a blank line and a G4 of its own, so line numbers that assume a one-line
// start or count pauses by their text would drift.
TEST(Resume, PointLinesMatchTheWrittenProgram) {
    const CutPath p = plan_path({SQUARE, ngon(9, 8, 35, 35)}, {0, 0});
    for (const auto& [dwell, corners] : {std::pair{0.0, CornerDwell{}}, std::pair{3.0, CornerDwell{0.5, 30}}}) {
        const GcodeProgram g = make_gcode(p, 300, dwell, "M3 S1000\n\nG4 P1", "M5", corners);
        const std::vector<std::size_t> lines = point_lines(p, "M3 S1000\n\nG4 P1", dwell, corners);
        std::size_t raw = 0, written = 0;
        for (const PathSegment& s : p)
            for (const Point& pt : s.points) {
                // There is one entry per stored point, joints included, so the index runs on
                // across segments.
                const std::size_t l = lines[raw++];
                // Zero marks a point that wrote no line, such as a joint repeating the previous
                // point. Real line numbers start at 1, hence g[l - 1] below.
                if (l == 0) continue;
                ++written;
                ASSERT_LE(l, g.size());
                EXPECT_EQ(std::string(g[l - 1]).rfind("G1 X" + _f(pt.x) + " Y" + _f(pt.y), 0), 0u) << l;
            }
        // Keeps the test from passing emptily if all entries came back as 0.
        EXPECT_GT(written, 10u);
    }
}

// The wire is 0.8 mm from both passes, so distance cannot choose between them; the last answered
// line has to.
TEST(Resume, FindsThePassTheJobHadReached) {
    const CutPath p = there_and_back();
    const std::vector<std::size_t> lines = point_lines(p, "");
    const Point wire{40.3, 0.8};
    const auto first = find_resume(p, wire, lines, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->seg, 0u);
    EXPECT_NEAR(first->at.x, 40.3, 1e-9);
    EXPECT_NEAR(first->distance, 0.8, 1e-9);
    // Answered up to the first line of the way back: the wire stands on the second pass.
    const std::size_t back_line = lines[101 + 3 + 1];  // the return's first point repeats the last
    ASSERT_NE(back_line, 0u);
    const auto second = find_resume(p, wire, lines, back_line);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->seg, 2u);
    // Answered a few lines past the wire on the first pass (GRBL's buffer runs ahead): still
    // the first pass, thanks to the slack.
    const auto buffered = find_resume(p, wire, lines, lines[40 + 10]);
    ASSERT_TRUE(buffered);
    EXPECT_EQ(buffered->seg, 0u);
}

// Pins the reach to between 1.99 and 2.01 mm. A NaN position needs its own refusal, since
// comparisons such as distance > limit are false for NaN.
TEST(Resume, RefusesAMachineFarFromThePath) {
    const CutPath p = there_and_back();
    const std::vector<std::size_t> lines = point_lines(p, "");
    EXPECT_FALSE(find_resume(p, {50, 2.01}, lines));
    EXPECT_TRUE(find_resume(p, {50, 1.99}, lines));
    EXPECT_FALSE(find_resume(p, {NAN, 0}, lines));
    EXPECT_FALSE(find_resume({}, {0, 0}, {}));
}

TEST(Resume, RestOfTheProgramIsTheTailOfTheWhole) {
    // Entered at corners, so every loop closes at a corner: a wire stopped part-way round a
    // loop must still pause where that loop closes, as the whole program does.
    const CutPath p = plan_path({SQUARE, {{30, 30}, {40, 30}, {40, 40}, {30, 40}, {30, 30}}, ngon(9, 8, 35, 35)}, {0, 0});
    for (const CornerDwell& corners : {CornerDwell{}, CornerDwell{0.5, 30}}) {
        const GcodeProgram whole = make_gcode(p, 350, 2, "M3", "M5", corners);
        const std::vector<std::size_t> lines = point_lines(p, "M3", 2, corners);
        // A wire standing beside the middle of each span of the cut in turn.
        for (std::size_t seg = 0; seg < p.size(); ++seg) {
            if (p[seg].kind != SegKind::cut) continue;
            const Polyline& pts = p[seg].points;
            for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
                const std::string where = "pause " + std::to_string(corners.pause) + " segment " +
                                          std::to_string(seg) + " span " + std::to_string(i);
                // The 0.3 shift puts the wire off the path beside upright spans, so the resume
                // point must be projected back onto the path.
                const Point mid{(pts[i].x + pts[i + 1].x) / 2 + 0.3, (pts[i].y + pts[i + 1].y) / 2};
                const auto r = find_resume(p, mid, lines, lines[0]);
                ASSERT_TRUE(r) << where;
                if (r->seg != seg || r->index != i) continue;  // nearer to another pass
                const GcodeProgram rest = resume_gcode(p, *r, 350, "M5", corners);
                // Five header lines and the move to the wire make six; at least one more line must
                // follow.
                ASSERT_GT(rest.size(), 6u) << where;
                EXPECT_EQ(std::string(rest[5]), "G1 X" + _f(r->at.x) + " Y" + _f(r->at.y) + " F350") << where;
                EXPECT_EQ(std::string(rest[4]), "G94");
                // Everything after the move to the wire is the whole program's last lines.
                const std::size_t tail = rest.size() - 6;
                for (std::size_t k = 0; k < tail; ++k)
                    ASSERT_EQ(rest[6 + k], whole[whole.size() - tail + k]) << where << " line " << k;
                EXPECT_EQ(std::string(rest.back()), "M5");
                // The whole program starts with a 2 s dwell, and corner pauses here are 0.5 s, so
                // the text tells the two apart.
                EXPECT_EQ(pauses(rest, "G4 P2.0"), 0u) << "no dwell when continuing";
                // The figures and the line numbers of the rest count the same pauses.
                const CutPath left = path_from(p, *r);
                // The shortened path no longer begins where its loop began, so the closing corner
                // cannot be recognised from the remaining points alone. Settings made for this
                // resume point go with it wherever pauses are counted.
                const CornerDwell left_corners = corners_from(p, *r, corners);
                if (corners.pause > 0.0) {
                    EXPECT_EQ(count_corners(left, left_corners), pauses(rest, "G4 P0.5")) << where;
                }
                const std::vector<std::size_t> rest_lines = point_lines(left, {}, 0.0, left_corners);
                // The largest entry is the last motion line, and M5 adds one more. The maximum is
                // taken because entries may be 0.
                EXPECT_EQ(*std::max_element(rest_lines.begin(), rest_lines.end()) + 1, rest.size()) << where;
            }
        }
    }
}

// The piece keeps 10 mm from the drawing's common box. Right is tried first: 300 + 10 = 310. With
// the box ending at 560, 560 + 10 + 50 = 620 exceeds 600, so it goes above at 200 + 10 = 210. A
// box starting at y = 370 is lowered to 400 - 50 = 350 to stay inside.
TEST(KerfCalibration, TestPieceLandsBesideTheDrawing) {
    // The shape is drawn from the origin and placed by x and y, as the constructor would remove an
    // offset in the points anyway.
    const auto object = [](double x0, double y0, double x1, double y1) {
        CutObject o("r", {{{0, 0}, {x1 - x0, 0}, {x1 - x0, y1 - y0}, {0, y1 - y0}, {0, 0}}});
        o.x = x0;
        o.y = y0;
        return o;
    };
    struct Case {
        const char* name;
        std::vector<CutObject> objects;
        Point want;  // lower-left corner of the 50 mm piece in a 600 x 400 mm area
    } cases[] = {
        {"nothing on the area: centred", {}, {275, 175}},
        {"room on the right", {object(100, 100, 300, 200)}, {310, 100}},
        {"right, slid down into the area", {object(100, 370, 300, 390)}, {310, 350}},
        {"no room on the right: above", {object(100, 100, 560, 200)}, {100, 210}},
        {"two objects: beside their common box", {object(0, 0, 100, 100), object(200, 50, 500, 300)}, {510, 0}},
        {"the area is full: right of it, outside", {object(0, 0, 580, 380)}, {590, 0}},
    };
    for (Case& c : cases) {
        CutObject piece("Kerf test 50 x 50", kerf_test_piece());
        std::vector<const CutObject*> objs;
        for (const CutObject& o : c.objects) objs.push_back(&o);
        place_kerf_piece(piece, objs, 600, 400);
        EXPECT_NEAR(piece.x, c.want.x, 1e-9) << c.name;
        EXPECT_NEAR(piece.y, c.want.y, 1e-9) << c.name;
        const Box p = bbox(piece.world());
        for (const CutObject& o : c.objects) {
            const Box b = bbox(o.world());
            // Boxes overlap only if they do so in both x and y; strict comparisons let touching
            // edges pass.
            EXPECT_FALSE(p.minx < b.maxx && b.minx < p.maxx && p.miny < b.maxy && b.miny < p.maxy) << c.name;
        }
    }
}

// The cut makes the outer square smaller and the hole larger, so the estimates are 50 - outer and
// hole - 20: 49.7 and 20.5 give 0.3 and 0.5, mean 0.4. One negative estimate is enough to refuse,
// even when the mean is positive, and the figures are still filled in.
TEST(KerfCalibration, EstimatesAndRefusals) {
    struct Case {
        const char* name;
        double outer, hole;
        double want_outer, want_hole, want_mean;
        bool refused;
    } cases[] = {
        {"both agree", 49.6, 20.4, 0.4, 0.4, 0.4, false},
        {"mean of two", 49.7, 20.5, 0.3, 0.5, 0.4, false},
        {"exact piece, no kerf", 50, 20, 0, 0, 0, false},
        {"outer larger than drawn", 50.2, 20.3, -0.2, 0.3, 0.05, true},
        {"hole smaller than drawn", 49.7, 19.9, 0.3, -0.1, 0.1, true},
        {"implausibly wide", 44, 26, 6, 6, 6, true},
    };
    for (const Case& c : cases) {
        const KerfEstimate k = estimate_kerf(c.outer, c.hole);
        EXPECT_NEAR(k.outer, c.want_outer, 1e-9) << c.name;
        EXPECT_NEAR(k.hole, c.want_hole, 1e-9) << c.name;
        EXPECT_NEAR(k.mean, c.want_mean, 1e-9) << c.name;
        EXPECT_EQ(!k.error.empty(), c.refused) << c.name;
    }
    EXPECT_FALSE(estimate_kerf(NAN, 20).error.empty());
}

TEST(KerfCalibration, TestPieceIsASquareWithACentredSquareHole) {
    const Polylines piece = kerf_test_piece();
    ASSERT_EQ(piece.size(), 2u);
    for (const Polyline& r : piece) EXPECT_TRUE(is_closed(r));
    EXPECT_EQ(bbox(piece), (Box{0, 0, 50, 50}));
    EXPECT_EQ(bbox({piece[1]}), (Box{15, 15, 35, 35}));
    const Polylines region = apply_kerf(piece, 0.0);
    double area = 0;
    // Absolute values keep rings of opposite direction from cancelling. The sum is 2500 + 400 =
    // 2900, not the 2100 of material left, and shows that zero kerf leaves both ring sizes
    // unchanged.
    for (const Polyline& r : region) area += std::abs(_ring_area(r));
    EXPECT_NEAR(area, 50 * 50 + 20 * 20, 1e-6) << "outer and hole rings";
}
