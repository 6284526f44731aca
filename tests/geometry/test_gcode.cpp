// The G-code writer and its number formats; the time estimate and placement shared by the
// window's preview and kolvena-cli.
#include "cut_job.h"
#include "gcode.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

using Lines = std::vector<std::string>;
// Checks whole G-code programs line by line, then the number and time formats, and last the
// placement and kerf of cut objects. Expected programs list only what follows the five fixed
// header lines, which with_header puts in front. make_gcode gives the lines and gcode_text the
// same lines each ended by a newline, so one table serves both.
const Lines HEADER = {"(Kolvena)", "G21", "G90", "G17", "G94"};

Lines with_header(const Lines& rest) {
    Lines l = HEADER;
    l.insert(l.end(), rest.begin(), rest.end());
    return l;
}

}  // namespace

TEST(Gcode, SquareExample) {
    // The point (0, 0) occurs three times in a row, across the end of the lead and the start of
    // the cut, yet gives one line. The closing point is written again because the tool has moved
    // in between. Only the first move carries the feed.
    const CutPath p = {{"lead", {{0, 0}, {0, 0}}}, {"cut", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}}};
    EXPECT_EQ(make_gcode(p, 300),
              with_header({"G1 X0.000 Y0.000 F300", "G1 X10.000 Y0.000", "G1 X10.000 Y10.000", "G1 X0.000 Y10.000",
                           "G1 X0.000 Y0.000"}));
}

TEST(Gcode, Programs) {
    const CutPath line = {{"lead", {{1.0001, 2}, {1.0004, 2}, {5, 2}}}, {"return", {{5, 2}, {1, 2}}}};
    struct Case {
        const char* name;
        CutPath path;
        double feed, dwell;
        std::string start, end;
        Lines lines;
    };
    // An empty path gets neither dwell nor end code. In the third case 1.0001 and 1.0004 both
    // print as X1.000, once with the feed before the dwell and once after it; the return then
    // starts where the lead ended and adds no line for that point.
    const Case cases[] = {
        {"empty path: header and start code only", {}, 300, 2, "M3\n", "M5", with_header({"M3"})},
        {"code lines trimmed, blank ones dropped", {{"cut", {{0, 0}, {1, 1}}}}, 300, 0, "  \n\tG4 P1  \r\n\n",
         " M5 S0 \n \n", with_header({"G4 P1", "G1 X0.000 Y0.000 F300", "G1 X1.000 Y1.000", "M5 S0"})},
        {"same text once; feed without decimals; dwell", line, 299.6, 2.5, "", "",
         with_header({"G1 X1.000 Y2.000 F300", "G4 P2.5", "G1 X1.000 Y2.000", "G1 X5.000 Y2.000",
                      "G1 X1.000 Y2.000"})},
        {"no dwell line for 0", {{"cut", {{0, 0}, {1, 0}}}}, 1000, 0, "", "",
         with_header({"G1 X0.000 Y0.000 F1000", "G1 X1.000 Y0.000"})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(make_gcode(c.path, c.feed, c.dwell, c.start, c.end), c.lines) << c.name;
        std::string joined;
        for (const std::string& l : c.lines) joined += l + "\n";
        EXPECT_EQ(gcode_text(c.path, c.feed, c.dwell, c.start, c.end), joined) << c.name;
    }
}

// A value that rounds to zero loses its minus sign. Ties depend on the stored double: 1.0005 lies
// just below the half and 2.0005 just above. Near 1e12 doubles are about 0.00012 apart, so the
// added 0.0005 is stored as about 0.000488 and rounds down.
TEST(Gcode, CoordinateFormat) {
    struct Case {
        double v;
        const char* text;
    };
    // Expected texts are those of correctly rounded decimal conversion (as printf's "%.3f").
    const Case cases[] = {
        {0.0, "0.000"},           {-0.0, "0.000"},       {-0.0004, "0.000"},  {-0.0006, "-0.001"},
        {1.0005, "1.000"},        {2.0005, "2.001"},     {0.0005, "0.001"},   {0.0015, "0.002"},
        {123456.78951, "123456.790"}, {-12.3455, "-12.345"}, {1e12 + 0.0005, "1000000000000.000"},
        {12.5, "12.500"},         {-599.9999, "-600.000"},
    };
    for (const Case& c : cases) EXPECT_EQ(_f(c.v), c.text) << c.v;
}

// Rounding to whole seconds comes before the split into hours and minutes: 59.9999 minutes is
// 3599.994 s, which must carry over to 1:00:00.
TEST(CutJob, TimeEstimate) {
    struct Case {
        double minutes;
        const char* text;
    };
    const Case cases[] = {{0.5, "0:30"}, {61.5, "1:01:30"}, {59.9999, "1:00:00"}, {0.0, "0:00"},
                          {2.5 / 60, "0:02"}, {3.5 / 60, "0:04"}};  // halves to even
    for (const Case& c : cases) EXPECT_EQ(fmt_time(c.minutes), c.text) << c.minutes;
    // A 100 mm path at 300 mm/min with 5 s at the start: 25 s.
    const CutPath p = {{"cut", {{0, 0}, {100, 0}}}};
    EXPECT_EQ(fmt_time(estimate_minutes(p, 300, 5)), "0:25");
    EXPECT_DOUBLE_EQ(estimate_minutes(p, 0.5, 0), 100.0);  // feed below 1 counts as 1
}

TEST(CutJob, NewDrawingIsCentredAndKerfIsPerObject) {
    // The drawing is 20 by 10, so centring gives (600 - 20) / 2 = 290 and (400 - 10) / 2 = 195,
    // whatever its own offset of 5. A kerf of 2 then widens 290..310 to 289..311.
    CutObject a("a.svg", {{{5, 5}, {25, 5}, {25, 15}, {5, 15}, {5, 5}}});
    place_new(a, 600, 400);
    EXPECT_DOUBLE_EQ(a.x, 290);
    EXPECT_DOUBLE_EQ(a.y, 195);
    CutObject b = a;  // the same square on the same spot: offset on its own, not merged
    const Polylines k = kerfed_contours({a, b}, 2.0, nullptr);
    ASSERT_EQ(k.size(), 2u);
    const Box bb = bbox({k[0]});
    EXPECT_NEAR(bb.minx, 289, 1e-9);
    EXPECT_NEAR(bb.maxx, 311, 1e-9);
    std::vector<std::string> log;
    CutObject bad("bad", {{{0, 0}, {1, 0}, {1, 1}, {0, 0}}});
    // One NaN coordinate makes the offset of this object fail. The failure must be logged once,
    // with the object's name, and must not escape as an exception.
    bad.base[0][1].x = std::nan("");
    const Polylines kept = kerfed_contours({bad}, 1.0, [&](const std::string& l) { log.push_back(l); });
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("Kerf ne uspea za bad: ", 0), 0u);
    EXPECT_EQ(kept.size(), 1u);  // planned without kerf
}
