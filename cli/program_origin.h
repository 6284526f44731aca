// The command line that wrote a G-code program, kept beside the program rather than in it (an
// extended attribute of the file, where the file system has them), so that the program's bytes
// stay what the window would write. kolvena-cli gcode records it; kolvena-cli stream reads it
// back to print the command that continues a stopped cut.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::cli {

// The content hash an origin record keeps, taken over the program's bytes piece by piece.
class ContentHash {
public:
    void add(std::string_view bytes);

private:
    friend void record_origin(const std::string&, const ContentHash&, const std::vector<std::string>&);
    std::uint64_t h_ = 1469598103934665603ull;  // FNV-1a's start
};

// Records args (gcode's arguments, input paths absolute, without -o, --from and --from-line) for
// the program file at path, whose content is text. Quietly does nothing where the file system
// keeps no attributes.
void record_origin(const std::string& path, const std::string& text, const std::vector<std::string>& args);
// The same for the content whose hash is content.
void record_origin(const std::string& path, const ContentHash& content, const std::vector<std::string>& args);

// The arguments recorded for the program file at path, when its content is still the recorded
// one (content is the file's bytes); nothing otherwise.
std::optional<std::vector<std::string>> read_origin(const std::string& path, const std::string& content);
// The same, the file read from disk in pieces (a long program is never held whole).
std::optional<std::vector<std::string>> read_origin(const std::string& path);

// One argument as a POSIX shell reads it back: unchanged when it is plain, in single quotes
// otherwise.
std::string shell_quote(const std::string& arg);

}  // namespace kv::cli
