// The G-code writer and its number formats; the time estimate and placement shared by the
// window's preview and kolvena-cli.
#include "cut_job.h"
#include "gcode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

using namespace kv;

namespace {

using Lines = std::vector<std::string>;
const Lines HEADER = {"(Kolvena)", "G21", "G90", "G17", "G94"};

Lines with_header(const Lines& rest) {
    Lines l = HEADER;
    l.insert(l.end(), rest.begin(), rest.end());
    return l;
}

}  // namespace

TEST(Gcode, SquareExample) {
    const CutPath p = {{SegKind::lead, {{0, 0}, {0, 0}}}, {SegKind::cut, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}}};
    EXPECT_EQ(make_gcode(p, 300).lines(),
              with_header({"G1 X0.000 Y0.000 F300", "G1 X10.000 Y0.000", "G1 X10.000 Y10.000", "G1 X0.000 Y10.000",
                           "G1 X0.000 Y0.000"}));
}

TEST(Gcode, Programs) {
    const CutPath line = {{SegKind::lead, {{1.0001, 2}, {1.0004, 2}, {5, 2}}}, {SegKind::return_, {{5, 2}, {1, 2}}}};
    struct Case {
        const char* name;
        CutPath path;
        double feed, dwell;
        std::string start, end;
        Lines lines;
    };
    const Case cases[] = {
        {"empty path: header and start code only", {}, 300, 2, "M3\n", "M5", with_header({"M3"})},
        {"code lines trimmed, blank ones dropped", {{SegKind::cut, {{0, 0}, {1, 1}}}}, 300, 0, "  \n\tG4 P1  \r\n\n",
         " M5 S0 \n \n", with_header({"G4 P1", "G1 X0.000 Y0.000 F300", "G1 X1.000 Y1.000", "M5 S0"})},
        {"same text once; feed without decimals; dwell", line, 299.6, 2.5, "", "",
         with_header({"G1 X1.000 Y2.000 F300", "G4 P2.5", "G1 X1.000 Y2.000", "G1 X5.000 Y2.000",
                      "G1 X1.000 Y2.000"})},
        {"no dwell line for 0", {{SegKind::cut, {{0, 0}, {1, 0}}}}, 1000, 0, "", "",
         with_header({"G1 X0.000 Y0.000 F1000", "G1 X1.000 Y0.000"})},
        {"a point 1e-6 from the first is a repeat, not the always written second line",
         {{SegKind::cut, {{0, 0}, {1e-6, 0}, {5, 0}}}}, 300, 0, "", "", with_header({"G1 X0.000 Y0.000 F300", "G1 X5.000 Y0.000"})},
    };
    for (const Case& c : cases) {
        const GcodeProgram prog = make_gcode(c.path, c.feed, c.dwell, c.start, c.end);
        EXPECT_EQ(prog.lines(), c.lines) << c.name;
        std::string joined;
        for (const std::string& l : c.lines) joined += l + "\n";
        EXPECT_EQ(prog.text(), joined) << c.name;
    }
}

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
        {-0.0004999999999999999, "0.000"},  // too near the tie for v * 1000 to decide
    };
    for (const Case& c : cases) EXPECT_EQ(_f(c.v), c.text) << c.v;
}

TEST(Gcode, ProgramIsAListOfLines) {
    GcodeProgram p{"G21", "", "G1 X1.000 Y2.000"};  // an empty line stays a line
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0], "G21");
    EXPECT_EQ(p[1], "");
    EXPECT_EQ(p.back(), "G1 X1.000 Y2.000");
    EXPECT_EQ(p.text(), "G21\n\nG1 X1.000 Y2.000\n");
    EXPECT_EQ(std::vector<std::string_view>(p.begin(), p.end()),
              (std::vector<std::string_view>{"G21", "", "G1 X1.000 Y2.000"}));
    EXPECT_EQ(GcodeProgram{}.text(), "");
    EXPECT_NE(p, (GcodeProgram{"G21", "G1 X1.000 Y2.000"}));
    p.push_back("M5");
    EXPECT_EQ(p, (GcodeProgram{"G21", "", "G1 X1.000 Y2.000", "M5"}));
}

namespace {

// The writer done the plain way: printf's correctly rounded "%.3f" (C locale) on path_points.
std::string reference_f(double v) {
    char b[512];
    std::snprintf(b, sizeof b, "%.3f", v);
    return std::string(b) == "-0.000" ? "0.000" : b;
}

Lines reference_gcode(const CutPath& path, double feed, double dwell) {
    Lines out = HEADER;
    const Polyline pts = path_points(path);
    if (pts.empty()) return out;
    const auto motion = [](const Point& p) { return "G1 X" + reference_f(p.x) + " Y" + reference_f(p.y); };
    char f[64];
    std::snprintf(f, sizeof f, " F%.0f", feed);
    out.push_back(motion(pts[0]) + f);
    if (dwell > 0) {
        std::snprintf(f, sizeof f, "G4 P%.1f", dwell);
        out.emplace_back(f);
    }
    std::string last;
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const std::string l = motion(pts[i]);
        if (i == 1 || l != last) out.push_back(l);
        last = l;
    }
    return out;
}

// Coordinates that make formatting hard: rounding ties in decimal (near) and in binary
// (odd sixteenths are exact ties), values about zero, and values too large for thousandths
// to fit an integer.
double hard_value(std::mt19937_64& rng) {
    std::uniform_int_distribution<int> kind(0, 7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<long long> k(-2000000, 2000000);
    switch (kind(rng)) {
        case 0: return 1000.0 * u(rng);
        case 1: return 0.002 * u(rng);
        case 2: {
            double v = (static_cast<double>(k(rng)) + 0.5) / 1000.0;
            for (int n = std::uniform_int_distribution<int>(-3, 3)(rng); n != 0; n += n > 0 ? -1 : 1)
                v = std::nextafter(v, n > 0 ? INFINITY : -INFINITY);
            return v;
        }
        case 3: return static_cast<double>(2 * k(rng) + 1) / 16.0;
        case 4: return 1e13 * u(rng);
        case 5: return 1e22 * u(rng);
        default: return std::round(1e6 * u(rng)) / 1000.0 + 0.0004 * u(rng);
    }
}

// Random paths whose next point often repeats the last one: exactly, within the 1e-6 that
// merges points, just beyond it, or within what three decimals show.
CutPath random_path(std::mt19937_64& rng) {
    std::uniform_int_distribution<int> segs(0, 4), len(0, 40), step(0, 5);
    CutPath path;
    Point last{hard_value(rng), hard_value(rng)};
    for (int s = segs(rng); s > 0; --s) {
        PathSegment seg{SegKind::cut, {}};
        for (int i = len(rng); i > 0; --i) {
            switch (step(rng)) {
                case 0: break;                                        // the same point
                case 1: last.x += 4e-7; break;                        // merged
                case 2: last.y += POINT_EPS; break;                   // either side of it
                case 3: last.x = std::nextafter(last.x, INFINITY); break;
                case 4: last.x += 0.0002; break;                      // often the same text
                default: last = {hard_value(rng), hard_value(rng)};
            }
            seg.points.push_back(last);
        }
        path.push_back(std::move(seg));
    }
    return path;
}

}  // namespace

TEST(Gcode, MatchesPlainFormattingOnHardPaths) {
    std::mt19937_64 rng(20261220);
    for (int n = 0; n < 3000; ++n) {
        const CutPath path = random_path(rng);
        const double dwell = n % 3 == 0 ? 1.5 : 0.0;
        const Lines want = reference_gcode(path, 300, dwell);
        const GcodeProgram got = make_gcode(path, 300, dwell);
        ASSERT_EQ(got.lines(), want) << "path " << n;
        std::string joined;
        for (const std::string& l : want) joined += l + "\n";
        ASSERT_EQ(got.text(), joined) << "path " << n;
    }
    for (int n = 0; n < 200000; ++n) {
        const double v = hard_value(rng);
        ASSERT_EQ(_f(v), reference_f(v)) << std::hexfloat << v;
    }
}

// A program streamed in pieces is the whole program byte for byte, cut only at line ends, on
// a path long enough for many pieces and with the hard values whose repeats are found by
// comparing texts (which must still work across a piece's end), written on one thread and in
// stretches on several.
TEST(Gcode, StreamedProgramIsTheWholeOneInPiecesOfLines) {
    std::mt19937_64 rng(20261221);
    CutPath path;
    std::size_t points = 0;
    while (points < 1500000)
        for (PathSegment& s : random_path(rng)) points += s.points.size(), path.push_back(std::move(s));
    for (const CornerDwell& corners : {CornerDwell{}, CornerDwell{0.5, 30.0}}) {
        const GcodeProgram whole = make_gcode(path, 300, 1.5, "M3\nG4 P1", "M5", corners);
        for (const int threads : {1, 4}) {
            std::string joined;
            std::size_t pieces = 0;
            const auto sink = [&](std::string_view piece) {
                ASSERT_FALSE(piece.empty());
                EXPECT_EQ(piece.back(), '\n');
                joined += piece;
                ++pieces;
            };
            const std::size_t lines = stream_gcode(path, 300, 1.5, "M3\nG4 P1", "M5", corners, sink, threads);
            EXPECT_GT(pieces, 2u);
            EXPECT_EQ(lines, whole.size());
            EXPECT_TRUE(joined == whole.text())
                << "the streamed program differs (pause " << corners.pause << ", " << threads << " threads)";
        }
    }
    // A first point with a NaN is kept, and every point after it is a repeat of it.
    CutPath poisoned{{SegKind::cut, {{std::nan(""), 0.0}}}};
    for (int i = 0; i < 200000; ++i) poisoned[0].points.push_back({i * 0.5, (i % 7) * 0.25});
    std::string joined;
    stream_gcode(poisoned, 300, 0, "", "", {}, [&](std::string_view piece) { joined += piece; }, 4);
    EXPECT_EQ(joined, make_gcode(poisoned, 300).text());
    std::string empty;
    EXPECT_EQ(stream_gcode({}, 300, 0, "", "", {}, [&](std::string_view piece) { empty += piece; }), 5u);
    EXPECT_EQ(empty, make_gcode({}, 300).text());
}

TEST(CutJob, TimeEstimate) {
    struct Case {
        double minutes;
        const char* text;
    };
    const Case cases[] = {{0.5, "0:30"}, {61.5, "1:01:30"}, {59.9999, "1:00:00"}, {0.0, "0:00"},
                          {2.5 / 60, "0:02"}, {3.5 / 60, "0:04"},  // halves to even
                          {-3.0, "0:00"}, {1e12, "10000:00:00"}, {std::numeric_limits<double>::infinity(), "10000:00:00"},
                          {std::numeric_limits<double>::quiet_NaN(), "0:00"}};
    for (const Case& c : cases) EXPECT_EQ(fmt_time(c.minutes), c.text) << c.minutes;
    // A 100 mm path at 300 mm/min with 5 s at the start: 25 s.
    const CutPath p = {{SegKind::cut, {{0, 0}, {100, 0}}}};
    EXPECT_EQ(fmt_time(estimate_minutes(p, 300, 5)), "0:25");
    EXPECT_DOUBLE_EQ(estimate_minutes(p, 0.5, 0), 100.0);  // feed below 1 counts as 1
}

TEST(CutJob, ObjectsFarBeyondTheAreaAreFound) {
    // A 600 x 400 area reaches 600 km sideways and 400 km up and down.
    struct Case {
        const char* name;
        double x, y, sx;
        bool too_far;
    };
    const Case cases[] = {
        {"on the area", 10, 10, 1, false},
        {"off the area, within reach", -500000, 390000, 1, false},
        {"past the reach in x", 600.0 * 1001, 0, 1, true},
        {"past the reach below", 0, -400.0 * 1001, 1, true},
        {"scaled out from the area", 0, 0, 1e6, true},  // 1e7 mm wide
        {"NaN position", std::nan(""), 0, 1, true},
    };
    for (const Case& c : cases) {
        CutObject o("o", {{{0, 0}, {10, 0}, {10, 10}, {0, 0}}});
        o.x = c.x;
        o.y = c.y;
        o.sx = c.sx;
        EXPECT_EQ(object_too_far({o}, 600, 400) != nullptr, c.too_far) << c.name;
    }
    CutObject weld("weld", {{{0, 0}, {10, 0}, {10, 10}, {0, 0}}});
    weld.parts = {CutObject("part", {{{0, 0}, {1, 0}, {1, 1}, {0, 0}}})};
    weld.parts[0].y = 1e9;
    const std::vector<CutObject> objs = {weld};
    EXPECT_EQ(object_too_far(objs, 600, 400), &objs[0].parts[0]) << "a part far out is found too";
}

TEST(CutJob, NewDrawingIsCentredAndKerfIsPerObject) {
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
    bad.base[0][1].x = std::nan("");
    const Polylines kept = kerfed_contours({bad}, 1.0, [&](const std::string& l) { log.push_back(l); });
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("Kerf ne uspea za bad: ", 0), 0u);
    EXPECT_EQ(kept.size(), 1u);  // planned without kerf
}
