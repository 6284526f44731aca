// Checks a G-code file before any of it goes to the machine: GRBL takes plain ASCII lines of
// limited length, some characters act on the machine at once, even inside a comment, and
// some system commands rewrite the machine's settings or modes and never belong in a job.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// GRBL 1.1 keeps at most this many characters of a line, not counting spaces, control
// characters and comments; a longer line is refused with error:11 and not run.
inline constexpr int GRBL_LINE_MAX = 79;

struct GcodeFault {
    int line = 0;         // 1-based
    std::string message;  // in the program's language, without the line number
};

// What is wrong with one line (without its line end) for GRBL, or none: a NUL byte, a byte
// outside ASCII, a control character other than tab, GRBL's real-time characters "!" (feed
// hold) and "~" (cycle start), or more than GRBL_LINE_MAX kept characters.
std::optional<std::string> check_gcode_line(std::string_view line);
// The first line of a whole file that check_gcode_line refuses (a carriage return is taken
// only at a line's end), or none.
std::optional<GcodeFault> check_gcode(std::string_view bytes);

// The file's lines, without their line ends ("\n" or "\r\n"), for a text that passed
// check_gcode.
std::vector<std::string> split_gcode_lines(const std::string& bytes);

// Cuts bytes that arrive in pieces into the lines split_gcode_lines gives, holding no more
// than the line being read: a file of any size is checked in constant memory.
class GcodeLineSplitter {
public:
    // Calls on_line(std::string_view) for every line that the piece completes.
    template <typename F>
    void feed(std::string_view piece, F&& on_line) {
        std::size_t from = 0;
        for (std::size_t lf; (lf = piece.find('\n', from)) != std::string_view::npos; from = lf + 1) {
            if (partial_.empty()) {
                on_line(strip_cr(piece.substr(from, lf - from)));
            } else {
                partial_.append(piece.substr(from, lf - from));
                on_line(strip_cr(partial_));
                partial_.clear();
            }
        }
        partial_.append(piece.substr(from));
    }
    // The last line when the file does not end with a line end.
    template <typename F>
    void finish(F&& on_line) {
        if (!partial_.empty()) on_line(strip_cr(partial_));
        partial_.clear();
    }

private:
    static std::string_view strip_cr(std::string_view l) { return !l.empty() && l.back() == '\r' ? l.substr(0, l.size() - 1) : l; }
    std::string partial_;
};

// A GRBL system command that changes the machine instead of running a job: a settings write
// ("$<number>=", "$N<n>=", "$I=", "$RST=..."), sleep ("$SLP") or the check mode ("$C"). GRBL
// drops spaces, comments and case before it reads a line, and so does this. Homing ("$H"),
// unlock ("$X"), jogging and the views ("$$", "$#", "$G", "$I", "$N") are not such commands.
// Gives the command as GRBL reads it, or none.
std::optional<std::string> machine_changing_command(std::string_view line);

struct SystemCommandFault {
    int line = 0;         // 1-based within the text checked
    std::string command;  // as GRBL reads it, e.g. "$RST=*"
    // "Linija {line}: sistemskata komanda {command} ne se prakja vo rabota; ..."
    std::string message() const;
};

// The first line of G-code text (a job, or its start or end code) that holds a command that
// machine_changing_command names; such lines go only through the console or "send". Every
// job start calls this on the lines it is about to send.
std::optional<SystemCommandFault> find_machine_changing_command(std::string_view text);

}  // namespace kv
