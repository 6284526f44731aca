// Every command explains itself with --help and -h; the import summary is readable.
#include "cli_run.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kv::test {
namespace {

TEST(CliHelp, EveryCommandPrintsItsUsageAndExitsZero) {
    // The inner loop runs each of the seven commands twice, once per flag, so a command that knows
    // --help but not -h fails with its name and the flag in the message.
    for (const char* cmd : {"gcode", "import", "ports", "send", "stream", "text", "trace"})
        for (const char* flag : {"--help", "-h"}) {
            const CliResult r = run_cli({cmd, flag});
            EXPECT_EQ(r.code, 0) << cmd << " " << flag << ": " << r.err;
            // rfind with position 0 matches at the very start of the text, so nothing may be
            // printed before the usage line. The space after the command name keeps a longer name
            // with the same beginning from passing.
            EXPECT_EQ(r.out.rfind(std::string("Upotreba: kolvena-cli ") + cmd + " ", 0), 0u) << r.out;
        }
}

TEST(CliHelp, GcodeHelpNamesEveryOptionWithItsDefault) {
    const CliResult r = run_cli({"gcode", "--help"});
    // The last entry is a whole example rather than an option: each --at stands before the --text
    // it places, the order that the placement test below also relies on.
    for (const char* opt : {"-o OUT.nc", "--area W,H", "--kerf MM", "--mode", "--start X,Y", "--no-return",
                            "--margin MM", "--feed", "--dwell S", "--start-code", "--end-code", "--at X,Y",
                            "--at 20,150 --text gore.json --at 20,20 --text dolu.json"})
        EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
    EXPECT_NE(r.out.find("600,400"), std::string::npos);
    EXPECT_NE(r.out.find("standardno 300"), std::string::npos);
}

TEST(CliImport, BoundingBoxReadsAsRangesWithoutNegativeZero) {
    // 1 px = 0.2646 mm: the rect spans x 0 ... 13.229 and y -5.292 ... ~0 (Y flipped).
    const std::string svg = write_temp("box.svg",
                                       R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">)"
                                       R"(<rect x="0" y="-0.0001" width="50" height="20"/></svg>)");
    const CliResult r = run_cli({"import", svg});
    ASSERT_EQ(r.code, 0) << r.err;
    // 50 px * 25.4 / 96 = 13.229 mm and 20 px = 5.292 mm. The rect starts 0.0001 px above the
    // page, which is about 0.00003 mm after the flip and has to print as a plain 0.000.
    EXPECT_NE(r.out.find("x 0.000 ... 13.229, y -5.292 ... 0.000 mm (13.229 x 5.292 mm)"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("-0.000"), std::string::npos) << r.out;
    std::remove(svg.c_str());
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

TEST(CliGcode, WarnsOutsideTheAreaAndCountsDroppedOpenLines) {
    // A 100 mm square (in a 100 mm page at 1 mm per unit) and an open mark beside it.
    const std::string svg = write_temp("warn.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="120mm")"
                                                   R"( height="120mm" viewBox="0 0 120 120">)"
                                                   R"(<rect x="10" y="10" width="100" height="100"/>)"
                                                   R"(<path d="M0 0 L5 5"/></svg>)");
    // The drawing is the same in both cases and only the area changes: a 100 mm square fits the
    // default 600 x 400 but cannot fit 60 x 60.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool outside;
    } cases[] = {
        {"fits", {"gcode", svg}, false},
        {"area smaller than the drawing", {"gcode", svg, "--area", "60,60"}, true},
    };
    for (const Case& c : cases) {
        const CliResult r = run_cli(c.args);
        // Leaving the area is a warning and not a failure, so the exit code stays 0 and the G-code
        // must still be on stdout.
        EXPECT_EQ(r.code, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.err.find("Del od patot e nadvor od rabotnata povrsina!") != std::string::npos, c.outside)
            << c.name << ": " << r.err;
        // The open mark is dropped in both cases, so this count does not depend on the area
        // warning. The message starts with the path just as it was given on the command line.
        EXPECT_NE(r.err.find(svg + ": Ignorirani 1 otvoreni linii"), std::string::npos) << c.name << ": " << r.err;
        EXPECT_NE(r.out.find("G1 X"), std::string::npos) << "the program is still written";
    }
    std::remove(svg.c_str());
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// Splits at line feeds and keeps empty lines, but text after the last line feed is not returned:
// "a\n\nb" gives "a" and "". The clear() after the move is needed because a moved-from string has
// no specified content.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text)
        if (c == '\n') out.push_back(std::move(cur)), cur.clear();
        else cur += c;
    return out;
}

TEST(CliGcode, CornerPausesAndContinuingACut) {
    const std::string svg = write_temp("corners.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="120mm")"
                                                      R"( height="120mm" viewBox="0 0 120 120">)"
                                                      R"(<rect x="10" y="10" width="100" height="100"/></svg>)");
    // Centred on 600 x 400, the square's left side is at x 250, so a start at (0, 200) reaches it
    // halfway up, away from the corners. The cut is then 250 in + 400 around + 250 back = 900 mm.
    const CliResult plain = run_cli({"gcode", svg, "--start", "0,200"});
    ASSERT_EQ(plain.code, 0) << plain.err;
    EXPECT_EQ(run_cli({"gcode", svg, "--start", "0,200", "--corner-dwell", "0"}).out, plain.out) << "off is today's";
    const CliResult paused = run_cli({"gcode", svg, "--start", "0,200", "--corner-dwell", "0.5"});
    std::size_t pauses = 0;
    // The whole line has to equal the pause, so a G4 with another time or with extra words is not
    // counted. Four corners give four pauses, and the entry in mid-side adds none.
    for (const std::string& l : lines_of(paused.out)) pauses += l == "G4 P0.5";
    EXPECT_EQ(pauses, 4u) << paused.out;
    EXPECT_EQ(run_cli({"gcode", svg, "--corner-dwell", "9"}).code, 1) << "outside 0 ... 5";

    // The rest of the program from a point beside the square's bottom edge (it lies at 250 ... 350, 150 ... 250).
    const std::vector<std::string> whole = lines_of(plain.out);
    // The point is 0.5 mm above the bottom edge, near enough to be moved onto it: the first cut
    // below goes to Y150.000, not Y150.5.
    const CliResult rest = run_cli({"gcode", svg, "--start", "0,200", "--from", "300,150.5"});
    ASSERT_EQ(rest.code, 0) << rest.err;
    const std::vector<std::string> tail = lines_of(rest.out);
    // This has to hold before tail[5] is read, and it also makes sure that the loop below compares
    // at least one line.
    ASSERT_GT(tail.size(), 6u);
    EXPECT_EQ(tail[5].rfind("G1 X300.000 Y150.000 F300", 0), 0u) << tail[5];
    // The two programs are lined up by their ends, since only their beginnings differ. With 20
    // whole lines and 12 in the tail, tail[6] is compared with whole[14]. The tail must not be the
    // longer one, or the unsigned index would wrap.
    for (std::size_t k = 6; k < tail.size(); ++k) EXPECT_EQ(tail[k], whole[whole.size() - tail.size() + k]) << k;
    // The figures describe what is written: 50 + 50 mm of cut back to the entry at (250, 200) and
    // the 250 mm return, not the whole 900 mm (at 300 mm/min, 1:10 rather than 3:00).
    EXPECT_NE(plain.err.find("Dolzina na rez: 900 mm\nProceneto vreme: ~3:00\n"), std::string::npos) << plain.err;
    // 350 mm at 300 mm/min is 1.1667 minutes, or 70 seconds, hence 1:10.
    EXPECT_NE(rest.err.find("Dolzina na rez: 350 mm\nProceneto vreme: ~1:10\n"), std::string::npos) << rest.err;
    // (300, 153) is 3 mm from the bottom edge, past the 2 mm limit named in the message, so the
    // command refuses instead of picking a far-off place on the cut.
    const CliResult far = run_cli({"gcode", svg, "--start", "0,200", "--from", "300,153"});
    EXPECT_EQ(far.code, 1);
    EXPECT_NE(far.err.find("podaleku od 2 mm"), std::string::npos) << far.err;
    std::remove(svg.c_str());
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

TEST(CliGcode, WarnsOfLeadsThroughAnotherPiece) {
    // A 300 x 20 mm bar at y 100 ... 120 over a 50 x 50 mm square: from the top, the way down to
    // the square goes through the bar.
    const std::string stack = KOLVENA_PLAN_DATA "/stack.dxf";
    // The length in the warning is the material crossed: a straight way down passes through the
    // full 20 mm height of the bar.
    const std::string warning = "\u26a0 Vlezot sece niz drug del: 20 mm niz materijal.\n";
    struct Case {
        const char* mode;
        bool warned;
    } cases[] = {{"top", true}, {"bottom", false}, {"auto", false}};
    // Auto has to end up without the warning, like bottom, so it may not settle on the top entry
    // for this drawing. The exit code is 0 in all three modes.
    for (const Case& c : cases) {
        const CliResult r = run_cli({"gcode", stack, "--mode", c.mode});
        EXPECT_EQ(r.code, 0) << c.mode << ": " << r.err;
        EXPECT_EQ(r.err.find(warning) != std::string::npos, c.warned) << c.mode << ": " << r.err;
        EXPECT_NE(r.out.find("G1 X"), std::string::npos) << "the program is still written";
    }
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

TEST(CliGcode, AtPlacesAnInputAndCentredHeapsAreNamed) {
    const std::string a = write_temp("a.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="100mm")"
                                              R"( height="100mm" viewBox="0 0 100 100">)"
                                              R"(<rect x="0" y="0" width="100" height="100"/></svg>)");
    const std::string b = write_temp("b.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="50mm")"
                                              R"( height="50mm" viewBox="0 0 50 50">)"
                                              R"(<rect x="0" y="0" width="50" height="50"/></svg>)");
    // The overlap warning names the inputs by file name without the folder, in command-line order,
    // so the expected text is built from the names alone.
    const std::string na = std::filesystem::path(a).filename().string(), nb = std::filesystem::path(b).filename().string();
    const std::string heap = "\u26a0 Objektite " + na + " i " + nb + " se preklopuvaat.\n";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool overlap;
        std::vector<std::string> corners;  // motion lines the program must hold
    } cases[] = {
        {"both centred", {"gcode", a, b}, true, {"G1 X250.000 Y150.000", "G1 X275.000 Y175.000"}},
        {"both placed", {"gcode", "--at", "10,20", a, "--at", "200,20", b}, false,
         {"G1 X10.000 Y20.000", "G1 X110.000 Y120.000", "G1 X200.000 Y20.000", "G1 X250.000 Y70.000"}},
        {"one placed onto the centred one", {"gcode", a, "--at", "260,160", b}, true, {"G1 X260.000 Y160.000"}},
        {"one placed beside the centred one", {"gcode", "--at", "400,0", a, b}, false, {"G1 X400.000 Y0.000"}},
    };
    // An --at sets the lower left corner of the next input only; the others stay centred. Centred,
    // a covers 250 ... 350 by 150 ... 250 and b covers 275 ... 325 by 175 ... 225, so they
    // overlap. With a moved to (400, 0) it covers 400 ... 500 by 0 ... 100 and is clear of b.
    for (const Case& c : cases) {
        const CliResult r = run_cli(c.args);
        ASSERT_EQ(r.code, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.err.find(heap) != std::string::npos, c.overlap) << c.name << ": " << r.err;
        // The added line feed makes the coordinates end the line, so a move that carries a feed
        // word after them does not count as a match.
        for (const std::string& line : c.corners) EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << c.name << ": " << line;
    }
    // An --at with no input after it has nothing to place and must be an error, not be silently
    // ignored.
    const CliResult dangling = run_cli({"gcode", a, "--at", "1,1"});
    EXPECT_EQ(dangling.code, 1);
    EXPECT_NE(dangling.err.find("--at mora da stoi pred vlez"), std::string::npos) << dangling.err;
    std::remove(a.c_str());
    std::remove(b.c_str());
}

}  // namespace
}  // namespace kv::test
