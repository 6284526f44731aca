// What kolvena-cli says when a newcomer makes the usual mistakes: every message in the
// program's words, options spelt --option=value, and the text record explained by the tool.
#include "cli_run.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

namespace kv::test {
namespace {

// English words that the C library, the JSON reader and the XML reader would put in a message.
bool has_foreign_text(const std::string& s) {
    // The search is for substrings and minds case. Messages quote paths and arguments, so the file
    // names and values used in the cases must not contain these words.
    for (const char* w : {"No such file", "Is a directory", "not valid", "must be", "expected", "Permission",
                          "JSON_", "json.exception", "too large"})
        if (s.find(w) != std::string::npos) return true;
    return false;
}

// The folder name depends only on the process id, so every Scratch in one process uses the same
// folder and the destructor deletes it with all its contents. Keep only one alive at a time, or
// the first to go takes the other's files along.
struct Scratch {
    std::string dir = "/tmp/kolvena-cli-msg-" + std::to_string(::getpid());
    Scratch() { ::mkdir(dir.c_str(), 0700); }
    ~Scratch() { std::system(("rm -rf '" + dir + "'").c_str()); }
    // Writing to a name that already exists replaces its content, which lets a loop reuse one
    // file.
    std::string file(const std::string& name, const std::string& text) const {
        const std::string p = dir + "/" + name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
};

// The view box matches the size in millimetres, so one drawing unit is 1 mm and the square is 40
// mm wide.
const char* const SQUARE_SVG = R"(<svg xmlns="http://www.w3.org/2000/svg" width="60mm" height="60mm")"
                               R"( viewBox="0 0 60 60"><rect x="10" y="10" width="40" height="40"/></svg>)";

TEST(CliMessages, MistakesAreToldInTheProgramsWords) {
    const Scratch s;
    const std::string notes = s.file("notes.txt", "kupi stiropor\n");
    // The length is given because the bytes include zeros: without it the string would end after
    // the first 8 bytes, before the IHDR part.
    const std::string png_as_svg = s.file("logo.svg", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    const std::string folder = s.dir;
    // This path is only named and never created, so opening it has to fail.
    const std::string missing = s.dir + "/nema.json";
    const std::string svg = s.file("kvadrat.svg", SQUARE_SVG);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {"text file that is no JSON", {"text", notes}, "notes.txt ne e JSON zapis (greska vo red 1, znak 1)"},
        {"missing text record", {"text", missing}, "ne mozam da go procitam " + missing + ": nema takov fajl ili papka"},
        {"folder as text record", {"text", folder}, "ova e papka, a ne fajl"},
        {"missing image", {"trace", s.dir + "/nema.png"}, "nema takov fajl ili papka"},
        {"folder as image", {"trace", folder}, "ova e papka, a ne fajl"},
        {"PNG named .svg", {"gcode", png_as_svg}, "Ova e PNG slika, a ne SVG ili DXF crtez. Preimenuvaj ja so nastavka .png"},
        {"missing project", {"gcode", s.dir + "/nema.kvn"}, "(nema takov fajl ili papka)"},
        {"start code not ASCII", {"gcode", svg, "--start-code", "M3 \u0436"}, "moze da imaat samo ASCII znaci"},
        {"output folder missing", {"gcode", svg, "-o", s.dir + "/nema/x.nc"}, "(nema takov fajl ili papka)"},
        {"missing G-code file", {"stream", s.dir + "/nema.nc", "--port", "SIM"}, "nema takov fajl ili papka"},
    };
    // The code and the fragment show that the right mistake was found. The last check then looks
    // at the whole error output, so a library's English text added after a correct message still
    // fails.
    for (const Case& c : cases) {
        const CliResult r = run_cli(c.args);
        EXPECT_EQ(r.code, 1) << c.name;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
        EXPECT_FALSE(has_foreign_text(r.err)) << c.name << ": " << r.err;
    }
}

TEST(CliOptions, EqualsSpellingMatchesTheSeparateValue) {
    const Scratch s;
    const std::string svg = s.file("kvadrat.svg", SQUARE_SVG);
    // The run with separate values is the yardstick and must succeed first, otherwise two equal
    // failures could pass for a match. The start code holds a space, so the joined form is also
    // tried with a value of two words.
    const CliResult apart = run_cli({"gcode", svg, "--feed", "400", "--area", "300,200", "--start-code", "M3 S1000"});
    ASSERT_EQ(apart.code, 0) << apart.err;
    const CliResult joined = run_cli({"gcode", svg, "--feed=400", "--area=300,200", "--start-code=M3 S1000"});
    EXPECT_EQ(joined.code, 0) << joined.err;
    EXPECT_EQ(joined.out, apart.out);
    // Equal output alone would also come from a tool that ignored the options in both spellings.
    // F400 shows that the feed reached the program.
    EXPECT_NE(joined.out.find("F400"), std::string::npos);
    // The image does not exist, yet the message about the range is expected, so the value has to
    // be checked whether or not the file can be read.
    const CliResult range = run_cli({"trace", s.dir + "/x.png", "--threshold=300"});
    EXPECT_NE(range.err.find("--threshold: 300 e nadvor od 1 ... 254"), std::string::npos) << range.err;
}

TEST(CliOptions, RefusedValuesSayWhatWouldDo) {
    const Scratch s;
    const std::string svg = s.file("kvadrat.svg", SQUARE_SVG);
    // This job is sound, so a refusal in the rows that use it comes from the option and not from
    // the file.
    const std::string job = s.file("kvadrat.nc", "G21\nG90\nG1 X10 Y0 F600\n");
    const std::string prose = s.file("beleska.nc", "Ova e beleska, ne programa.\n(samo komentar)\n\n");
    // The hint repeats the user's own number with a point for the comma, 300,5 becoming 300.5. In
    // the row with a plain word the expected text ends in a line break right after the message,
    // which proves that no hint follows.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"decimal comma", {"gcode", svg, "--kerf", "0,3"}, "--kerf: '0,3' ne e broj (koristi tocka: 0.3)"},
        {"decimal comma after =", {"gcode", svg, "--feed=300,5"}, "(koristi tocka: 300.5)"},
        {"trace option comma", {"trace", svg, "--speck", "0,5"}, "(koristi tocka: 0.5)"},
        {"plain word: no hint", {"gcode", svg, "--kerf", "tri"}, "--kerf: 'tri' ne e broj\n"},
        {"simulator at 0", {"stream", job, "--port", "SIM", "--sim-speed", "0"}, "--sim-speed mora da e pogolem od 0"},
        {"rate not standard", {"stream", job, "--port", "SIM", "--baud", "12"}, "--baud: 12 ne e standardna brzina"},
        {"rate not standard after =", {"stream", job, "--port=SIM", "--baud=115201"}, "ne e standardna brzina"},
        {"no line is G-code", {"stream", prose, "--port", "SIM"}, "nema nitu edna linija G-kod"},
    };
    for (const Case& c : cases) {
        const CliResult r = run_cli(c.args);
        EXPECT_EQ(r.code, 1) << c.name;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
        // Progress goes to the error stream and the connection notice to standard output, so both
        // streams are searched.
        EXPECT_EQ(r.err.find("Napredok"), std::string::npos) << c.name << ": refused before the port opens";
        EXPECT_EQ(r.out.find("Povrzano"), std::string::npos) << c.name << ": " << r.out;
    }
}

TEST(CliOptions, StandardRateStreamsToTheSimulator) {
    const Scratch s;
    const std::string job = s.file("kvadrat.nc", "; kvadrat\nG21\nG90\nG1 X10 Y0 F600\nG1 X0\n");
    // The rate differs from the 115200 that the simulator reports by default, so this covers a
    // second accepted rate, together with a file that opens with a comment.
    const CliResult r = run_cli({"stream", job, "--port=SIM", "--baud=250000", "--sim-speed=100"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
}

TEST(CliText, ExampleIsACompleteRecordAndHelpNamesEveryKey) {
    const Scratch s;
    const CliResult ex = run_cli({"text", "--example"});
    ASSERT_EQ(ex.code, 0) << ex.err;
    // The parser throws on anything besides the record, so the example must print pure JSON that a
    // user can redirect into a file.
    const nlohmann::json rec = nlohmann::json::parse(ex.out);
    const std::string path = s.file("zapis.json", ex.out);
    const CliResult outlined = run_cli({"text", path});
    EXPECT_EQ(outlined.code, 0) << outlined.err;
    EXPECT_NE(outlined.out.find("konturi: "), std::string::npos);

    const std::string help = run_cli({"text", "--help"}).out;
    // The keys come from the example itself, so a key added to the record but not to the help
    // fails here. The line break and two spaces before it and the space after it make the whole
    // key match, not a part of a longer one. Defaults are compared as JSON text, so strings keep
    // their quotes.
    for (const auto& [key, value] : rec.items()) {
        EXPECT_NE(help.find("\n  " + key + " "), std::string::npos) << key;
        EXPECT_NE(help.find("standardno " + value.dump()), std::string::npos) << key << " default " << value.dump();
    }
}

TEST(CliText, HelpRangesAreTheRangesTheRecordKeeps) {
    // Each bound from --help is taken and a step beyond it is refused.
    const Scratch s;
    // Each probe starts from a fresh copy of the example, so a refusal can only come from the key
    // under test.
    const nlohmann::json base = nlohmann::json::parse(run_cli({"text", "--example"}).out);
    const std::string help = run_cli({"text", "--help"}).out;
    // Every range stands here twice, as numbers to try and as the text expected in the help.
    // Change both together.
    struct Bound {
        const char* key;
        double lo, hi;
        const char* in_help;
    } bounds[] = {
        {"height", 1, 5000, "1 ... 5000 mm"},      {"spacing", -500, 1000, "-500 ... 1000 mm"},
        {"line", 50, 400, "50 ... 400 %"},        {"base_h", 1, 2000, "1 ... 2000 mm"},
        {"base_overlap", 0, 500, "0 ... 500 mm"}, {"base_margin", -500, 2000, "-500 ... 2000 mm"},
        {"sym_scale", 20, 400, "20 ... 400 %"},
    };
    for (const Bound& b : bounds) {
        // The help pads the key to 14 columns: "height" has 6 letters and gets 8 spaces. The
        // subtraction is unsigned, so a key added here must not be longer than 14 characters.
        EXPECT_NE(help.find(std::string(b.key) + std::string(14 - std::string(b.key).size(), ' ') + "broj, " + b.in_help),
                  std::string::npos)
            << b.key;
        // The step is a thousandth of the range, so it suits wide and narrow ranges alike. For
        // "line", 50 to 400, it is 0.35: 50 and 400 must be taken, 49.65 and 400.35 refused.
        const double step = (b.hi - b.lo) / 1000.0;
        for (const auto& [value, ok] : {std::pair{b.lo, true}, {b.hi, true}, {b.lo - step, false}, {b.hi + step, false}}) {
            nlohmann::json rec = base;
            rec[b.key] = value;
            rec["text"] = "I";
            const CliResult r = run_cli({"text", s.file("rec.json", rec.dump())});
            EXPECT_EQ(r.code == 0, ok) << b.key << " = " << value << ": " << r.err;
        }
    }
}

TEST(CliQuiet, NoQtRuntimeNoticeWithoutXdgRuntimeDir) {
    const Scratch s;
    const std::string rec = s.file("zapis.json", run_cli({"text", "--example"}).out);
    const std::string svg = s.file("kvadrat.svg", SQUARE_SVG);
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // The value is copied because the pointer from getenv may no longer be valid once the variable
    // is removed.
    const std::string keep = saved ? saved : "";
    ::unsetenv("XDG_RUNTIME_DIR");
    // The tool is started as a child process and inherits this environment, so removing the
    // variable here removes it there too.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"text", rec}, {"gcode", svg, "--text", rec}, {"trace", KOLVENA_IMAGE_DATA "/disc.png"}}) {
        const CliResult r = run_cli(args);
        EXPECT_EQ(r.code, 0) << args[0] << ": " << r.err;
        EXPECT_EQ(r.err.find("QStandardPaths"), std::string::npos) << args[0] << ": " << r.err;
        EXPECT_EQ(r.out.find("QStandardPaths"), std::string::npos) << args[0];
    }
    // The checks above do not end the test when they fail, so the variable is put back for later
    // tests in this process. If it was unset to begin with, it stays unset.
    if (saved) ::setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
}

}  // namespace
}  // namespace kv::test
