// The check of a G-code file before streaming: the first line GRBL could not take as it is,
// counted the way GRBL counts a line.
#include "gcode_check.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace kv {
namespace {

using namespace std::string_literals;

struct CheckCase {
    const char* name;
    std::string bytes;
    int line;          // 0: accepted
    const char* says;  // a piece of the message
};
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class MachineGcodeCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(MachineGcodeCheck, FirstBadLine) {
    const CheckCase& c = GetParam();
    auto fault = check_gcode(c.bytes);
    if (c.line == 0) {
        EXPECT_FALSE(fault.has_value()) << fault->message;
        return;
    }
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->line, c.line);
    EXPECT_NE(fault->message.find(c.says), std::string::npos) << fault->message;
}

const std::string LONGEST(GRBL_LINE_MAX, 'X');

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

TEST(MachineGcodeCheckSplit, LinesWithoutTheirEnds) {
    EXPECT_EQ(split_gcode_lines("a\r\nb\n\nc"), (std::vector<std::string>{"a", "b", "", "c"}));
    EXPECT_EQ(split_gcode_lines("a\n"), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(split_gcode_lines("").empty());
}

}  // namespace
}  // namespace kv
