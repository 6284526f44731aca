// Leads and returns that cut through a piece they neither enter nor leave.
#include "import.h"
#include "lead_crossing.h"
#include "planner.h"

#include <gtest/gtest.h>

#include <string>

using namespace kv;

namespace {

Polyline rect(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

// A 300 x 20 mm bar at y 100 ... 120 over a 50 x 50 mm square at x 100 ... 150, y 0 ... 50.
Polylines stack() { return load_file(KOLVENA_PLAN_DATA "/stack.dxf"); }

}  // namespace

TEST(LeadCrossing, MeasuresOnlyMaterialOfOtherPieces) {
    const Polylines frame = {rect(0, 100, 300, 140), rect(50, 120, 200, 130)};  // a bar with a 10 mm slot
    struct Case {
        const char* name;
        Polylines contours;
        std::string mode;
        double total;
        std::size_t crossings;
    } cases[] = {
        // Down through the bar to the square and back up the same way: the bar is cut once.
        {"square under a bar, from the top", stack(), "top", 20.0, 1},
        {"square under a bar, from below", stack(), "bottom", 0.0, 0},
        {"square under a bar, auto", stack(), "auto", 0.0, 0},
        // The slot is no material: 40 mm of bar less 10 mm of slot.
        {"square under a slotted bar", {frame[0], frame[1], rect(100, 0, 150, 50)}, "top", 30.0, 1},
        {"channels into a piece's own holes", {rect(0, 0, 100, 100), rect(20, 20, 40, 40), rect(60, 60, 80, 80)},
         "top", 0.0, 0},
        // The only way to an island goes through the piece whose hole holds it.
        {"island inside a hole", {rect(0, 0, 100, 100), rect(20, 20, 80, 80), rect(40, 40, 60, 60)}, "top", 0.0, 0},
        {"island inside a hole, auto", {rect(0, 0, 100, 100), rect(20, 20, 80, 80), rect(40, 40, 60, 60)}, "auto", 0.0,
         0},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.contours.empty()) << c.name;
        const CutPath path = plan_path(c.contours, {0, 0}, true, c.mode);
        const LeadCrossings got = lead_crossings(path, c.contours);
        EXPECT_NEAR(got.total, c.total, 1e-6) << c.name;
        ASSERT_EQ(got.crossings.size(), c.crossings) << c.name;
        if (c.crossings == 1) {
            // The crossing's middle lies halfway through the material it cut.
            const LeadCrossing& x = got.crossings[0];
            EXPECT_GE(x.middle.x, 100.0) << c.name;
            EXPECT_LE(x.middle.x, 150.0) << c.name;
            EXPECT_NEAR(x.middle.y, c.total == 20.0 ? 110.0 : 115.0, 1e-6) << c.name;
        }
    }
}

TEST(LeadCrossing, WarningLineAboveHalfAMillimetre) {
    struct Case {
        double total;
        std::string line;
    } cases[] = {
        {0.0, ""},
        {0.5, ""},
        {0.51, "\u26a0 Vlezot sece niz drug del: 1 mm niz materijal."},
        {20.4, "\u26a0 Vlezot sece niz drug del: 20 mm niz materijal."},
    };
    for (const Case& c : cases) EXPECT_EQ(lead_crossing_line({c.total, {}}), c.line) << c.total;
    const Polylines s = stack();
    EXPECT_EQ(lead_crossing_line(lead_crossings(plan_path(s, {0, 0}, true, "top"), s)),
              "\u26a0 Vlezot sece niz drug del: 20 mm niz materijal.");
}

// A lead drawn by hand from the top of one square (y 10) to the bottom of another (y 40) at
// x 5, with a third piece between them: its edges and vertices on the lead's line decide.
TEST(LeadCrossing, EdgesAndVerticesOnTheLeadsLine) {
    const Polyline diamond_right = {{5, 25}, {10, 20}, {15, 25}, {10, 30}, {5, 25}};  // left tip on the line
    const Polyline diamond_on = {{5, 20}, {10, 25}, {5, 30}, {0, 25}, {5, 20}};       // tips at both ends of a chord
    struct Case {
        const char* name;
        Polylines between;
        double total;
        double middle_y;  // of the one crossing, when there is one
    } cases[] = {
        {"through a piece", {rect(0, 20, 10, 30)}, 10.0, 25.0},
        {"along a piece's edge", {rect(5, 20, 15, 30)}, 0.0, 0.0},
        {"touching a piece's vertex", {diamond_right}, 0.0, 0.0},
        {"through two vertices", {diamond_on}, 10.0, 25.0},
        {"through a piece and its hole", {rect(0, 20, 10, 30), rect(2, 22, 8, 28)}, 4.0, 22.0},
    };
    for (const Case& c : cases) {
        Polylines contours = {rect(0, 0, 10, 10), rect(0, 40, 10, 50)};
        contours.insert(contours.end(), c.between.begin(), c.between.end());
        const CutPath path = {{SegKind::lead, {{5, 10}, {5, 40}}}};
        const LeadCrossings got = lead_crossings(path, contours);
        EXPECT_NEAR(got.total, c.total, 1e-9) << c.name;
        ASSERT_EQ(got.crossings.size(), c.total > 0.0 ? 1u : 0u) << c.name;
        if (c.total > 0.0) {
            EXPECT_NEAR(got.crossings[0].middle.x, 5.0, 1e-9) << c.name;
            EXPECT_NEAR(got.crossings[0].middle.y, c.middle_y, 1e-9) << c.name;
        }
    }
}
