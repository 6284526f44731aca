// The command line that wrote a G-code program, kept beside the program rather than in it (an
// extended attribute of the file, where the file system has them), so that the program's bytes
// stay what the window would write. kolvena-cli gcode records it; kolvena-cli stream reads it
// back to print the command that continues a stopped cut.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kv::cli {

// Records args (gcode's arguments, input paths absolute, without -o, --from and --from-line) for
// the program file at path, whose content is text. Quietly does nothing where the file system
// keeps no attributes.
void record_origin(const std::string& path, const std::string& text, const std::vector<std::string>& args);

// The arguments recorded for the program file at path, when its content is still the recorded
// one (content is the file's bytes); nothing otherwise.
std::optional<std::vector<std::string>> read_origin(const std::string& path, const std::string& content);
// The same, the file read from disk in pieces (a long program is never held whole).
std::optional<std::vector<std::string>> read_origin(const std::string& path);

// One argument as a POSIX shell reads it back: unchanged when it is plain, in single quotes
// otherwise.
std::string shell_quote(const std::string& arg);

}  // namespace kv::cli
