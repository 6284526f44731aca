// kolvena-cli send and the end of a stopped stream on the virtual machine: replies printed line
// by line, the exit code of an error answer, and the command that continues a cut that ended
// early, run as printed.
#include "cli_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>

namespace kv::test {
namespace {

TEST(CliSend, PrintsEveryReplyInOrder) {
    const CliResult r = run_cli({"send", "--port", "SIM", "$X", "$$", "G10 L20 P1 X0 Y0"});
    EXPECT_EQ(r.code, 0) << r.err;
    const std::regex want("> \\$X\nok\n> \\$\\$\n\\$0=10\n(\\$[0-9]+=.*\n)+ok\n> G10 L20 P1 X0 Y0\nok\n");
    EXPECT_TRUE(std::regex_search(r.out, want)) << r.out;
}

// A move is answered when planned: the port stays open until it is done (closing would reset
// many boards mid-move), and the end says where the machine stands.
TEST(CliSend, WaitsForTheMoveBeforeClosing) {
    const CliResult r = run_cli({"send", "--port", "SIM", "--sim-speed", "10", "G1 X20 F600"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("> G1 X20 F600\nok\nMasinata: Podgotvena X 20.00 Y 0.00\n"), std::string::npos) << r.out;
}

TEST(CliSend, ErrorAnswerIsExplainedAndFailsButTheNextLineGoes) {
    const CliResult r = run_cli({"send", "--port", "SIM", "G2 X1 Y1 I1 J0", "G0 X1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("GRESKA: error:20\n  Znacenje: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("> G0 X1\nok\n"), std::string::npos) << r.out;
}

// --reset alone: one hold, the reset once the machine stands, its banner; then nothing is sent.
TEST(CliSend, ResetAloneStopsTheMachine) {
    const CliResult r = run_cli({"send", "--port", "SIM", "--reset"});
    EXPECT_EQ(r.code, 0) << r.err;
    // The settings the link reads at connect are summed up in one line before the reset.
    EXPECT_EQ(r.out, "Povrzano na SIM (115200)\nGrbl 1.1h ['$' for help]\n"
                     "Masinata: najmnogu X 500 Y 500 mm/min, zabrzuvanje X 10 Y 10 mm/s\u00b2, agli 0.01 mm "
                     "($110 $111 $120 $121 $11).\nGrbl 1.1h ['$' for help]\n"
                     "Masinata: Podgotvena X 0.00 Y 0.00\nVrskata e prekinata.\n");
}

TEST(CliSend, NeedsAPortAndLines) {
    EXPECT_EQ(run_cli({"send", "$X"}).code, 1);
    const CliResult none = run_cli({"send", "--port", "SIM"});
    EXPECT_EQ(none.code, 1);
    EXPECT_NE(none.err.find("nema linii"), std::string::npos) << none.err;
}

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// A program written by gcode -o that fails at its end code: stream names the inputs and options
// it was written with, and the printed command writes the rest of the cut. Once the program is
// edited the record no longer holds and the file is named instead.
TEST(CliStream, StoppedCutPrintsTheCommandThatContinuesIt) {
    const std::string svg = write_temp("stop.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="120mm")"
                                                   R"( height="120mm" viewBox="0 0 120 120">)"
                                                   R"(<rect x="10" y="10" width="100" height="100"/></svg>)");
    const std::string nc = write_temp("stop.nc", "");
    const CliResult made = run_cli({"gcode", svg, "--feed", "600", "--no-return", "--end-code", "G2 X1 Y1 I1 J0",
                                    "-o", nc});
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_EQ(slurp(nc), run_cli({"gcode", svg, "--feed", "600", "--no-return", "--end-code", "G2 X1 Y1 I1 J0"}).out)
        << "the record leaves the program as it is";

    const CliResult run = run_cli({"stream", nc, "--port", "SIM", "--sim-speed", "1000"});
    EXPECT_EQ(run.code, 1);
    std::smatch m;
    const std::regex stop("Zicata zastana kaj X ([-0-9.]+) Y ([-0-9.]+) \\(linija ([0-9]+)\\)\\.\n"
                          "Za da prodolzis: kolvena-cli (gcode [^\n]*)\n");
    ASSERT_TRUE(std::regex_search(run.out, m, stop)) << run.out;
    const std::string cmd = m[4];
    EXPECT_EQ(cmd.rfind("gcode " + svg + " --feed 600 --no-return --end-code 'G2 X1 Y1 I1 J0' --from " +
                            std::string(m[1]) + "," + std::string(m[2]) + " --from-line " + std::string(m[3]) + " -o ",
                        0),
              0u)
        << cmd;
    const std::string rest = nc.substr(0, nc.size() - 3) + "-prodolzi.nc";
    std::remove(rest.c_str());
    const int rc = std::system(("'" KOLVENA_CLI "' " + cmd + " 2>/dev/null").c_str());
    EXPECT_EQ(rc, 0);
    EXPECT_NE(slurp(rest).find("G2 X1 Y1 I1 J0"), std::string::npos) << "the rest of the program";

    std::ofstream(nc, std::ios::app) << "G4 P0\n";
    const CliResult edited = run_cli({"stream", nc, "--port", "SIM", "--sim-speed", "1000"});
    EXPECT_NE(edited.out.find("<vleznite fajlovi i opcii so koi e napraven " + nc + ">"), std::string::npos)
        << edited.out;
    for (const std::string& p : {svg, nc, rest}) std::remove(p.c_str());
}

}  // namespace
}  // namespace kv::test
