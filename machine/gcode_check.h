// Checks a G-code file before any of it goes to the machine: GRBL takes plain ASCII lines of
// limited length, and some characters act on the machine at once, even inside a comment.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kv {

// GRBL 1.1 keeps at most this many characters of a line, not counting spaces, control
// characters and comments; a longer line is refused with error:11 and not run.
inline constexpr int GRBL_LINE_MAX = 79;

struct GcodeFault {
    int line = 0;         // 1-based
    std::string message;  // in the program's language, without the line number
};

// The first line that GRBL could not take as it is, or none. Refused: a NUL byte, a byte
// outside ASCII, a control character other than tab (a carriage return only at a line's end),
// GRBL's real-time characters "!" (feed hold) and "~" (cycle start), and a line longer than
// GRBL_LINE_MAX.
std::optional<GcodeFault> check_gcode(const std::string& bytes);

// The file's lines, without their line ends ("\n" or "\r\n"), for a text that passed
// check_gcode.
std::vector<std::string> split_gcode_lines(const std::string& bytes);

}  // namespace kv
