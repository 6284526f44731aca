// What every kolvena-cli command shares when it reads its command line and its input files:
// "--option=value" spelling, numbers with a hint for a decimal comma, the serial port's
// standard rates, the reason a file cannot be read, and quiet Qt start-up notices.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv::cli {

// "--name=value" as the two arguments "--name" "value"; everything else unchanged. An argument
// with the equals sign is always the option's value: a value may itself begin with "--".
std::vector<std::string> split_option_values(const std::vector<std::string>& args);

// "OPT: 'TEXT' ne e broj", with "(koristi tocka: 0.3)" when TEXT is a number written with a
// decimal comma.
std::string not_a_number(const std::string& opt, const std::string& text);

// The rates a serial port offers (bits/s), as the window's list and the usual UART rates.
inline constexpr int STANDARD_BAUDS[] = {1200,  2400,  4800,   9600,   14400,  19200,  38400,
                                        57600, 115200, 230400, 250000, 460800, 500000, 921600, 1000000};
bool standard_baud(int baud);
// "1200, 2400, ..., 1000000"
std::string standard_bauds_text();

// True when the line, comments and blanks taken away, is G-code words (a letter and a number,
// such as "G1 X10 F300") or a GRBL system command ("$H"). Blank and comment lines are not.
bool is_gcode_line(std::string_view line);

// Throws std::runtime_error("ne mozam da go procitam PATH: REASON") unless PATH is a regular
// file this process may open for reading; REASON is in the program's words.
void check_input_file(const std::string& path);

// Keeps Qt's notices about the session (such as "QStandardPaths: XDG_RUNTIME_DIR not set")
// out of the output; every other Qt message still reaches standard error.
void quiet_qt_notices();

}  // namespace kv::cli
