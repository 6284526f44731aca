// The operating system's error codes in the program's words, for messages that say why a file
// could not be read or written. Plain C++, shared by the window and kolvena-cli.
#pragma once

#include <string>
#include <system_error>

namespace kv {

// A short Macedonian reason for an errno value ("nema takov fajl ili papka"); a code without
// its own text gives "sistemska greska N" with the system's own text in brackets.
std::string system_text(int errno_value);
// The same for a std::filesystem or iostream error code (its value is an errno on POSIX).
std::string system_text(const std::error_code& ec);

}  // namespace kv
