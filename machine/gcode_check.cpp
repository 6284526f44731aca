// The check of a G-code file's bytes, mirroring how GRBL 1.1 reads a line: spaces, control
// characters and comments ("(...)" and from ";" on) are thrown away before the line limit
// counts, while the real-time characters are taken out of the stream wherever they stand.
#include "gcode_check.h"

#include <cstdio>

namespace kv {
namespace {

// A byte always prints as four characters, 0x07 as "0x07", so with the terminator it takes five of
// the eight in buf.
std::string hex(unsigned char b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", b);
    return buf;
}

// The order of the tests picks the message: NUL gets its own text before the general control
// range. Tab is the one control character let through; a carriage return that each_line did not
// strip is refused here.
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

// The characters GRBL keeps of a line: without spaces, control characters, block deletes
// and comments, lower case raised. Stops once more than max are kept.
std::string kept_chars(std::string_view line, std::size_t max) {
    // Comments do not nest: the first ")" closes, so "(a(b)c)g1" keeps "C)G1". A ";" inside
    // parentheses is plain comment text and does not end the line.
    std::string kept;
    bool paren = false;
    for (char ch : line) {
        const auto b = static_cast<unsigned char>(ch);
        if (paren) {
            paren = b != ')';
            continue;
        }
        if (b <= ' ' || b == '/' || b >= 0x7F) continue;
        if (b == '(') paren = true;
        else if (b == ';') break;
        else kept += static_cast<char>(b >= 'a' && b <= 'z' ? b - ('a' - 'A') : b);
        // Tested after the append, so the result can hold max + 1 characters.
        if (kept.size() > max) break;
    }
    return kept;
}

template <typename F>
void each_line(std::string_view bytes, F&& on_line) {
    std::size_t from = 0;
    // Empty input gives no call, and a final "\n" adds no empty line after it: "a\n\nb\n" gives
    // "a", "" and "b".
    while (from < bytes.size()) {
        const std::size_t lf = bytes.find('\n', from);
        const std::size_t end = lf == std::string_view::npos ? bytes.size() : lf;
        std::string_view l = bytes.substr(from, end - from);
        // Only one carriage return goes; in "G1\r\r\n" the other stays in the line and bad_byte
        // refuses it.
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        if (!on_line(l) || lf == std::string_view::npos) return;
        from = lf + 1;
    }
}

}  // namespace

std::optional<std::string> check_gcode_line(std::string_view line) {
    int kept = 0;  // characters GRBL keeps of this line
    bool paren = false, semicolon = false;
    for (char ch : line) {
        auto b = static_cast<unsigned char>(ch);
        // This must come before the comment tests, because real-time characters act inside
        // comments too. For the same reason a ";" sets a flag here instead of ending the loop.
        if (auto why = bad_byte(b)) return why;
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
    // 79 kept characters pass and 80 are refused.
    if (kept > GRBL_LINE_MAX)
        return "e predolga za GRBL: " + std::to_string(kept) + " znaci bez prazni mesta i komentari, a GRBL prima najmnogu " +
               std::to_string(GRBL_LINE_MAX);
    return std::nullopt;
}

std::optional<GcodeFault> check_gcode(std::string_view bytes) {
    std::optional<GcodeFault> fault;
    int n = 0;
    each_line(bytes, [&](std::string_view l) {
        ++n;
        if (auto why = check_gcode_line(l)) fault = GcodeFault{n, std::move(*why)};
        return !fault;
    });
    return fault;
}

std::vector<std::string> split_gcode_lines(const std::string& bytes) {
    std::vector<std::string> lines;
    each_line(bytes, [&](std::string_view l) {
        // Copies the view, so the lines do not depend on bytes afterwards.
        lines.emplace_back(l);
        return true;
    });
    return lines;
}

std::optional<std::string> machine_changing_command(std::string_view line) {
    // Working on the kept characters lets " $ rst = * ; x" be recognised as "$RST=*".
    const std::string k = kept_chars(line, 2 * GRBL_LINE_MAX);
    if (k.size() < 2 || k[0] != '$') return std::nullopt;
    const std::string_view rest = std::string_view(k).substr(1);
    const bool writes = rest.find('=') != std::string_view::npos && rest.rfind("J=", 0) != 0;  // "$J=" jogs
    // "$110=500" counts as a write through its "=", while "$J=X10" is let through. "C" must match
    // whole; "RST" and "SLP" match as prefixes, with or without "=".
    if (writes || rest.rfind("RST", 0) == 0 || rest.rfind("SLP", 0) == 0 || rest == "C") return k;
    return std::nullopt;
}

std::string SystemCommandFault::message() const {
    return "Linija " + std::to_string(line) + ": sistemskata komanda " + command +
           " ne se prakja vo rabota; prati ja so 'kolvena-cli send' ili od konzolata.";
}

std::optional<SystemCommandFault> find_machine_changing_command(std::string_view text) {
    std::optional<SystemCommandFault> fault;
    int n = 0;
    each_line(text, [&](std::string_view l) {
        ++n;
        if (auto cmd = machine_changing_command(l)) fault = SystemCommandFault{n, std::move(*cmd)};
        // Stops each_line at the first hit, so a later command cannot replace the reported one.
        return !fault;
    });
    return fault;
}

}  // namespace kv
