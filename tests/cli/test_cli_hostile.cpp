// kolvena-cli on hostile inputs generated here: a text record nested far beyond the reader's
// limit, a project placed absurdly far out, and start code or stream files that would
// reconfigure the machine. Each is refused with its message and a plain exit code 1.
#include "cli_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace kv::test {
namespace {

// Writes each input to a temporary file, runs the tool on it and looks for a fragment of the
// expected message on the error stream. The exit code is checked too, since a crash would not end
// in a plain 1. The project and stream tables also hold input that passes the check, so refusing
// everything would fail the tests as well.
const std::string TEXT_KEYS = "\"text\": \"A\", \"family\": \"DejaVu Sans\", \"bold\": false, \"italic\": false, "
                              "\"height\": 100, \"spacing\": 0, \"line\": 120, \"align\": 0";
const std::string SQUARE = "[[[0, 0], [50, 0], [50, 50], [0, 50], [0, 0]]]";

// The brackets balance, deep(3) being [[[]]], so the text is well-formed JSON and only its depth
// can be the reason for a refusal.
std::string deep(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

std::string project(const std::string& object_keys, const std::string& cut) {
    // The object keys must bring x, y and sx without a comma at either end. The cut keys may be
    // empty, which leaves an empty cut object.
    return "{\"objects\": [{\"name\": \"a\", \"base\": " + SQUARE + ", \"sy\": 1, \"rot\": 0, " + object_keys +
           "}], \"cut\": {" + cut + "}}";
}

TEST(CliHostile, DeepTextRecordsAreRefusedNotCrashed) {
    const std::string levels = deep(140000);
    struct Case {
        const char* name;
        std::string record;
    };
    const Case cases[] = {
        {"under text", "{\"text\": {\"x\": " + levels + "}}"},
        {"inside an insert", "{" + TEXT_KEYS + ", \"inserts\": {\"\xee\x80\x80\": {\"name\": \"a\", \"polys\": [], \"x\": " + levels + "}}}"},
    };
    for (const Case& c : cases) {
        const std::string path = write_temp("deep.json", c.record);
        for (const char* cmd : {"text", "gcode"}) {
            // Both commands read the same record, one as its main argument and the other through
            // --text, and both must give the depth message.
            const CliResult r = std::string(cmd) == "text" ? run_cli({"text", path}) : run_cli({"gcode", "--text", path});
            EXPECT_EQ(r.code, 1) << c.name << ", " << cmd << ": " << r.err;
            EXPECT_NE(r.err.find("premnogu dlaboko vgnezden"), std::string::npos) << c.name << ", " << cmd << ": " << r.err;
        }
        std::remove(path.c_str());
    }
}

TEST(CliHostile, ProjectsThatCannotBeCutAsTheySay) {
    struct Case {
        const char* name;
        std::string text;
        const char* says;  // nullptr: a program is written
    };
    // The row scaled far out sits at 0, 0, but its 50 mm square times 900000 is 45000000 mm wide,
    // so checking the position alone would miss it. The expected texts show commands tidied before
    // they are reported: "$110 = 500" loses its spaces and "$slp" becomes "$SLP".
    const Case cases[] = {
        {"sound", project("\"x\": 10, \"y\": 10, \"sx\": 1", "\"start_code\": \"$H\\nG21\", \"end_code\": \"$X\""), nullptr},
        {"far out", project("\"x\": 9000000, \"y\": 0, \"sx\": 1", ""), "\"a\": Objektot e predaleku od rabotnata povrsina."},
        {"scaled far out", project("\"x\": 0, \"y\": 0, \"sx\": 900000", ""), "Objektot e predaleku od rabotnata povrsina."},
        {"reset in the start code", project("\"x\": 10, \"y\": 10, \"sx\": 1", "\"start_code\": \"G21\\n$RST=*\""),
         "Start kodot: Linija 2: sistemskata komanda $RST=* ne se prakja vo rabota; prati ja so 'kolvena-cli send' ili od konzolata."},
        {"setting in the end code", project("\"x\": 10, \"y\": 10, \"sx\": 1", "\"end_code\": \"$110 = 500\""),
         "Krajniot kod: Linija 1: sistemskata komanda $110=500"},
        {"sleep in the start code", project("\"x\": 10, \"y\": 10, \"sx\": 1", "\"start_code\": \"$slp\""), "sistemskata komanda $SLP"},
    };
    for (const Case& c : cases) {
        const std::string path = write_temp("p.kvn", c.text);
        const std::string out = "/tmp/kolvena-cli-test-hostile.nc";
        // A program left by an earlier row or run would make the check below believe that a
        // refused project had been written.
        std::remove(out.c_str());
        const CliResult r = run_cli({"gcode", path, "-o", out});
        if (!c.says) {
            EXPECT_EQ(r.code, 0) << c.name << ": " << r.err;
        } else {
            EXPECT_EQ(r.code, 1) << c.name << ": " << r.err;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
            // Opening for reading does not create the file, so a null result shows that no program
            // was left behind, not even an empty one.
            EXPECT_EQ(std::fopen(out.c_str(), "r"), nullptr) << c.name << ": no program is written";
        }
        std::remove(out.c_str());
        std::remove(path.c_str());
    }
}

TEST(CliHostile, StreamRefusesSystemCommandsBeforeAnyPort) {
    // A port that does not exist: a file that passes its check gets as far as connecting.
    struct Case {
        const char* name;
        const char* file;
        const char* says;
    };
    // The first row passes the check and then fails to connect, so it also ends with code 1. The
    // message alone tells it from the refused rows. Line numbers count from 1, and the carriage
    // return of the startup block must not upset the check.
    const Case cases[] = {
        {"homing and unlock pass", "$H\nG21\n$X\nG1 X1 F100\n", "Ne mozam da se povrzam"},
        {"a setting", "G21\nG90\n$110=500\n", "Linija 3: sistemskata komanda $110=500 ne se prakja vo rabota"},
        {"startup block", "$N0=G20\r\n", "Linija 1: sistemskata komanda $N0=G20"},
        {"check mode", "G21\n$C\n", "Linija 2: sistemskata komanda $C "},
        {"build info write", "$I=mine", "sistemskata komanda $I=MINE"},
    };
    for (const Case& c : cases) {
        const std::string path = write_temp("job.nc", c.file);
        const CliResult r = run_cli({"stream", path, "--port", "/dev/kolvena-no-such-port"});
        EXPECT_EQ(r.code, 1) << c.name;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
        std::remove(path.c_str());
    }
}

}  // namespace
}  // namespace kv::test
