// libFuzzer target: any bytes as a G-code file for the stream's check. The whole-file check,
// the line check, and the splitter fed in pieces must agree with one another.
#include "gcode_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const auto fault = kv::check_gcode(bytes);
    const std::vector<std::string> whole = kv::split_gcode_lines(bytes);
    // Pieces of a size taken from the input, as a file arrives in reads.
    const std::size_t piece = size ? 1 + data[0] % 23 : 1;
    kv::GcodeLineSplitter split;
    std::vector<std::string> lines;
    const auto take = [&](std::string_view l) { lines.emplace_back(l); };
    for (std::size_t at = 0; at < size; at += piece) split.feed(std::string_view(bytes).substr(at, piece), take);
    split.finish(take);
    if (lines != whole) std::abort();
    // The first line the line check refuses is the fault of the whole file.
    int first = 0;
    for (std::size_t n = 0; n < lines.size() && !first; ++n)
        if (kv::check_gcode_line(lines[n])) first = static_cast<int>(n) + 1;
    if ((fault ? fault->line : 0) != first) std::abort();
    const auto sys = kv::find_machine_changing_command(bytes);
    if (sys && (sys->line < 1 || static_cast<std::size_t>(sys->line) > lines.size() || sys->command.empty() ||
                sys->command[0] != '$'))
        std::abort();
    return 0;
}
