/*
 * Streams a cut path as G-code lines through a callback, so one writer serves both the line list
 * and the joined text. The order is fixed: modal header, start code, first motion with the feed,
 * optional dwell, remaining motions, end code. Motion lines are built in stack buffers that are
 * reused, so a callback must copy what it keeps. Coordinates take a fast integer route and fall
 * back to exact decimal conversion near rounding ties.
 */
#include "gcode.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace kv {
namespace {

std::string fixed(double v, int decimals) {
    char buf[512];  // room for any double in fixed notation
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

std::string _f_exact(double v) {
    std::string s = fixed(v, 3);
    if (s == "-0.000") s = "0.000";
    return s;
}

// Used only to reserve capacity, so a wrong estimate costs memory or a reallocation, not
// correctness.
std::size_t path_points_upper_bound(const CutPath& path) {
    std::size_t n = 0;
    for (const PathSegment& s : path) n += s.points.size();
    return n;
}

void append_code(const std::function<void(std::string_view)>& out, const std::string& code) {
    constexpr std::string_view space = " \t\r\n\v\f";
    std::size_t pos = 0;
    // At pos == size the piece is empty and the loop then ends. A "\r\n" pair likewise yields an
    // empty piece between its two characters, dropped as blank.
    while (pos <= code.size()) {
        std::size_t end = code.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = code.size();
        std::string_view line(code.data() + pos, end - pos);
        const std::size_t a = line.find_first_not_of(space);
        if (a != std::string_view::npos) {
            const std::size_t b = line.find_last_not_of(space);
            out(line.substr(a, b - a + 1));
        }
        pos = end + 1;
    }
}

// Writes v in the coordinate format at p and returns the end. Most values go through integer
// arithmetic; values too near a rounding tie for v * 1000 to decide it (and huge ones) take
// the exact decimal path of to_chars.
char* put_coord(char* p, double v) {
    const double m = v * 1000.0;
    // Below this limit, just under 2^53, q is exact as a double; NaN fails the test and goes to
    // to_chars.
    if (std::abs(m) < 9e15) {
        long long q = static_cast<long long>(m >= 0 ? m + 0.5 : m - 0.5);  // away from ties: nearest
        const double off = std::abs(m - static_cast<double>(q));
        // For 12.3456, m is 12345.6, q 12346 and off 0.4, so "12.346" is written here. For 1.2345,
        // off is about 0.5 and the exact path decides.
        if (std::abs(off - 0.5) > 1e-9 * (1.0 + std::abs(m))) {
            // The sign comes from the rounded q, not from v: -0.0004 gives q = 0 and prints
            // "0.000".
            if (q < 0) {
                *p++ = '-';
                q = -q;
            }
            p = std::to_chars(p, p + 24, q / 1000).ptr;
            const int frac = static_cast<int>(q % 1000);
            *p++ = '.';
            *p++ = static_cast<char>('0' + frac / 100);
            *p++ = static_cast<char>('0' + frac / 10 % 10);
            *p++ = static_cast<char>('0' + frac % 10);
            return p;
        }
    }
    const std::string s = _f_exact(v);
    for (char c : s) *p++ = c;
    return p;
}

// "G1 X{x} Y{y}" into buf (room for 2 * 512 + 8 characters); returns its length.
std::size_t put_motion(char* buf, const Point& pt) {
    char* p = buf;
    for (char c : {'G', '1', ' ', 'X'}) *p++ = c;
    p = put_coord(p, pt.x);
    *p++ = ' ';
    *p++ = 'Y';
    p = put_coord(p, pt.y);
    return static_cast<std::size_t>(p - buf);
}

}  // namespace

std::string _f(double v) {
    char buf[600];
    return std::string(buf, put_coord(buf, v));
}

void write_gcode(const CutPath& path, double feed, double dwell, const std::string& start_code,
                 const std::string& end_code, const std::function<void(std::string_view)>& line) {
    for (const char* h : {"(Kolvena)", "G21", "G90", "G17", "G94"}) line(h);
    append_code(line, start_code);
    const Polyline pts = path_points(path);
    // An empty path ends the program after the start code, without motion or end code.
    if (pts.empty()) return;
    char buf[1100], last[1100];
    std::size_t n = put_motion(buf, pts[0]);
    // F is modal, so the first motion sets the feed for all later ones.
    const std::string f = " F" + fixed(feed, 0);
    std::memcpy(buf + n, f.data(), f.size());
    line({buf, n + f.size()});
    if (dwell > 0.0) line("G4 P" + fixed(dwell, 1));  // GRBL reads P as seconds here
    // Zero matches no line length, so the second point is written even when it rounds to the start
    // position.
    std::size_t last_len = 0;  // no motion line of this step yet
    for (std::size_t i = 1; i < pts.size(); ++i) {
        n = put_motion(buf, pts[i]);
        // The comparison is with the last line written, not the previous point, so tiny steps add
        // up until a printed digit changes.
        if (n == last_len && std::memcmp(buf, last, n) == 0) continue;  // closer than the format shows
        line({buf, n});
        std::memcpy(last, buf, n);
        last_len = n;
    }
    append_code(line, end_code);
}

std::vector<std::string> make_gcode(const CutPath& path, double feed, double dwell, const std::string& start_code,
                                    const std::string& end_code) {
    std::vector<std::string> out;
    out.reserve(path_points_upper_bound(path) + 16);
    write_gcode(path, feed, dwell, start_code, end_code, [&](std::string_view l) { out.emplace_back(l); });
    return out;
}

std::string gcode_text(const CutPath& path, double feed, double dwell, const std::string& start_code,
                       const std::string& end_code) {
    std::string text;
    // A line such as "G1 X123.456 Y123.456" takes 21 bytes with its line end.
    text.reserve(path_points_upper_bound(path) * 24 + 256);
    write_gcode(path, feed, dwell, start_code, end_code, [&](std::string_view l) {
        text.append(l);
        text += '\n';
    });
    return text;
}

}  // namespace kv
