// The check of a G-code file's bytes, mirroring how GRBL 1.1 reads a line: spaces, control
// characters and comments ("(...)" and from ";" on) are thrown away before the line limit
// counts, while the real-time characters are taken out of the stream wherever they stand.
#include "gcode_check.h"

#include <cstdio>

namespace kv {
namespace {

std::string hex(unsigned char b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", b);
    return buf;
}

std::optional<std::string> bad_byte(unsigned char b) {
    if (b == 0) return std::string("sodrzi bajt NUL: ova ne e tekstualen G-kod fajl");
    if (b >= 0x80)
        return "sodrzi bajt " + hex(b) + " sto ne e ASCII (bukva so kapa, binaren fajl?); GRBL prima samo ASCII";
    if (b == '!') return std::string("sodrzi '!', sto GRBL go izvrsuva vednas kako pauza (feed hold), duri i vo komentar");
    if (b == '~') return std::string("sodrzi '~', sto GRBL go izvrsuva vednas kako prodolzuvanje (cycle start), duri i vo komentar");
    if (b < 0x20 && b != '\t') return "sodrzi kontrolen znak " + hex(b) + ", a GRBL nekoi od niv gi izvrsuva vednas";
    if (b == 0x7F) return "sodrzi kontrolen znak " + hex(b);
    return std::nullopt;
}

}  // namespace

std::optional<GcodeFault> check_gcode(const std::string& bytes) {
    const auto lines = split_gcode_lines(bytes);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        int kept = 0;  // characters GRBL keeps of this line
        bool paren = false, semicolon = false;
        for (char ch : lines[n]) {
            auto b = static_cast<unsigned char>(ch);
            if (auto why = bad_byte(b)) return GcodeFault{static_cast<int>(n) + 1, *why};
            if (semicolon) continue;
            if (paren) {
                paren = b != ')';
                continue;
            }
            if (b <= ' ' || b == '/') continue;
            if (b == '(') paren = true;
            else if (b == ';') semicolon = true;
            else ++kept;
        }
        if (kept > GRBL_LINE_MAX)
            return GcodeFault{static_cast<int>(n) + 1, "e predolga za GRBL: " + std::to_string(kept) +
                                                           " znaci bez prazni mesta i komentari, a GRBL prima najmnogu " +
                                                           std::to_string(GRBL_LINE_MAX)};
    }
    return std::nullopt;
}

std::vector<std::string> split_gcode_lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < bytes.size()) {
        std::size_t lf = bytes.find('\n', from);
        std::size_t end = lf == std::string::npos ? bytes.size() : lf;
        std::string l = bytes.substr(from, end - from);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(std::move(l));
        if (lf == std::string::npos) break;
        from = lf + 1;
    }
    return lines;
}

}  // namespace kv
