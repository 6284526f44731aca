// The check of a G-code file before streaming: the first line GRBL could not take as it is,
// counted the way GRBL counts a line.
#include "gcode_check.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace kv {
namespace {

using namespace std::string_literals;

// bytes is a std::string rather than a C string, so a NUL can sit in the middle of it; says is
// looked at only when line is not 0.
struct CheckCase {
    const char* name;
    std::string bytes;
    int line;          // 0: accepted
    const char* says;  // a piece of the message
};
// gtest finds this by argument-dependent lookup; without it a failure would show the parameter as
// a dump of its raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class MachineGcodeCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(MachineGcodeCheck, FirstBadLine) {
    const CheckCase& c = GetParam();
    auto fault = check_gcode(c.bytes);
    if (c.line == 0) {
        EXPECT_FALSE(fault.has_value()) << fault->message;
        return;
    }
    // ASSERT rather than EXPECT: the lines below dereference the optional, so the test has to end
    // here when it is empty.
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->line, c.line);
    EXPECT_NE(fault->message.find(c.says), std::string::npos) << fault->message;
}

// Exactly as long as a line may be; the OneTooMany row adds one X and is refused with 80 counted
// characters.
const std::string LONGEST(GRBL_LINE_MAX, 'X');

// NulByte needs the s suffix: a plain literal would end before the NUL and leave a file that is
// accepted. SpacesAndCommentsDoNotCount is over 400 bytes long but counts as G1X1, 4 characters;
// LongAfterAComment has 83, of which the 80 outside the comment count, one too many. A '!' is
// refused even in a comment, since GRBL acts on that byte wherever it arrives.
INSTANTIATE_TEST_SUITE_P(
    MachineGcodeCheck, MachineGcodeCheck,
    ::testing::Values(
        CheckCase{"PlainProgram", "G21\nG90\nG1 X10 Y0 F600\n", 0, ""},
        CheckCase{"CrLfAndNoLastLineEnd", "G21\r\nG1 X1 F100\r\nG1 X2", 0, ""},
        CheckCase{"EmptyFile", "", 0, ""},
        CheckCase{"TabsAndStatusQuery", "G1\tX1 F100 (ok?)\n", 0, ""},
        CheckCase{"NulByte", "G21\nG1 X1\0F100\n"s, 2, "NUL"},
        CheckCase{"BinaryAtTheStart", "\x89PNG\r\n\x1a\n", 1, "0x89"},
        CheckCase{"Utf8InAComment", "G21\nG90\n(\xc4\x8d)\n", 3, "0xC4"},
        CheckCase{"SoftResetByte", "G21\n\x18\n", 2, "0x18"},
        CheckCase{"LoneCarriageReturn", "G1 X1\rG1 X2\n", 1, "0x0D"},
        CheckCase{"FeedHoldInAComment", "G21\n(Pazi!)\n", 2, "'!'"},
        CheckCase{"CycleStart", "G21\n~\n", 2, "'~'"},
        CheckCase{"LongestLine", "G21\n" + LONGEST + "\n", 0, ""},
        CheckCase{"OneTooMany", "G21\n" + LONGEST + "X\n", 2, "80 znaci"},
        CheckCase{"SpacesAndCommentsDoNotCount",
                  "G1 " + std::string(100, ' ') + "X1 (" + std::string(200, 'c') + ") ; " + std::string(100, 'n') +
                      "\n",
                  0, ""},
        CheckCase{"LongAfterAComment", "(a)" + LONGEST + "Y\n", 1, "najmnogu 79"}),
    [](const auto& info) { return std::string(info.param.name); });

// A line end closes a line and does not open another, so "a\n" is one line; an empty line in the
// middle is kept, or the numbers of later lines would shift.
TEST(MachineGcodeCheckSplit, LinesWithoutTheirEnds) {
    EXPECT_EQ(split_gcode_lines("a\r\nb\n\nc"), (std::vector<std::string>{"a", "b", "", "c"}));
    EXPECT_EQ(split_gcode_lines("a\n"), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(split_gcode_lines("").empty());
}

TEST(MachineGcodeCheckSplit, PiecesGiveTheSameLinesAsTheWhole) {
    const std::string bytes = "G21\r\nG1 X1\n\n(long comment)\r\nG1 X2";
    // Pieces of 1, 2 and 3 bytes each part a CR from its LF somewhere; 100 takes all 33 bytes at
    // once.
    for (std::size_t piece : {1u, 2u, 3u, 7u, 100u}) {
        GcodeLineSplitter split;
        std::vector<std::string> got;
        const auto take = [&](std::string_view l) { got.emplace_back(l); };
        for (std::size_t at = 0; at < bytes.size(); at += piece) split.feed(std::string_view(bytes).substr(at, piece), take);
        // The last line has no line end, so only finish can tell that it is complete.
        split.finish(take);
        EXPECT_EQ(got, split_gcode_lines(bytes)) << "pieces of " << piece;
    }
}

struct SystemCase {
    const char* text;
    const char* command;  // as GRBL reads it; nullptr: may go in a job
};

TEST(MachineGcodeCheckSystem, CommandsThatChangeTheMachineAreNamed) {
    const SystemCase cases[] = {
        {"$RST=*", "$RST=*"},       {"$rst=$", "$RST=$"},        {"$110=500", "$110=500"},
        {"$ 1 1 0 = 5 (x)", "$110=5"}, {"(note)$22=1", "$22=1"},   {"$N0=G20", "$N0=G20"},
        {"$N1=", "$N1="},           {"$I=mine", "$I=MINE"},      {"$SLP", "$SLP"},
        {"$C", "$C"},               {"$c ; check mode", "$C"},   {"$H", nullptr},
        {"$X", nullptr},            {"$h", nullptr},             {"$J=G91 X10 F100", nullptr},
        {"$$", nullptr},            {"$#", nullptr},             {"$G", nullptr},
        {"$I", nullptr},            {"$N", nullptr},             {"G1 X1 ; $110=5", nullptr},
        {"(only $RST=* in a comment)", nullptr}, {"G10 L20 P1 X0", nullptr}, {"", nullptr},
    };
    for (const SystemCase& c : cases) {
        // value_or turns a missing result into a readable mismatch instead of reading an empty
        // optional.
        const auto got = machine_changing_command(c.text);
        if (!c.command)
            EXPECT_FALSE(got) << c.text << " -> " << *got;
        else
            EXPECT_EQ(got.value_or("(none)"), c.command) << c.text;
    }
}

TEST(MachineGcodeCheckSystem, TheFirstSuchLineIsReportedWithItsNumber) {
    const auto fault = find_machine_changing_command("G21\r\n$H\n$X\nG1 X1\n$110=500\n$SLP\n");
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->line, 5);
    EXPECT_EQ(fault->message(), "Linija 5: sistemskata komanda $110=500 ne se prakja vo rabota; prati ja so "
                                "'kolvena-cli send' ili od konzolata.");
    EXPECT_FALSE(find_machine_changing_command("G21\n$H\nG90\n"));
}

}  // namespace
}  // namespace kv
