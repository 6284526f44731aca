#include "gcode.h"

#include "corner_dwell.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>

namespace kv {

static_assert(std::random_access_iterator<GcodeProgram::const_iterator>);

GcodeProgram::GcodeProgram(std::initializer_list<std::string_view> lines) {
    std::size_t chars = 0;
    for (std::string_view l : lines) chars += l.size() + 1;
    reserve(lines.size(), chars);
    for (std::string_view l : lines) push_back(l);
}

void GcodeProgram::push_back(std::string_view line) {
    text_.append(line);
    ends_.push_back(text_.size());
    text_ += '\n';
}

void GcodeProgram::reserve(std::size_t lines, std::size_t chars) {
    ends_.reserve(lines);
    text_.reserve(chars);
}

namespace {

std::string fixed(double v, int decimals) {
    char buf[512];  // room for any double in fixed notation
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

// Longest coordinate text: a huge double in full fixed notation.
constexpr std::size_t COORD_MAX = 330;

// A coordinate as written, and the value it shows in thousandths of a mm when that fits in a
// long long: equal keys then mean equal texts and back.
struct Coord {
    long long milli = 0;
    bool keyed = false;
};

// The exact path: to_chars gives the correctly rounded decimal, whatever v * 1000 says.
char* put_coord_exact(char* p, double v, Coord& c) {
    char buf[COORD_MAX + 8];
    char* e = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3).ptr;
    std::string_view s(buf, static_cast<std::size_t>(e - buf));
    if (s == "-0.000") s = "0.000";
    c.keyed = std::abs(v) < 9e12;  // at most 16 digits: fits a long long
    if (c.keyed) {
        long long m = 0;
        for (char ch : s)
            if (ch >= '0' && ch <= '9') m = m * 10 + (ch - '0');
        c.milli = s[0] == '-' ? -m : m;
    }
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

// "000" to "999" back to back: the thousandths (and short whole parts) of every coordinate.
constexpr std::array<char, 3000> THREE_DIGITS = [] {
    std::array<char, 3000> t{};
    for (int i = 0; i < 1000; ++i) {
        t[3 * i] = static_cast<char>('0' + i / 100);
        t[3 * i + 1] = static_cast<char>('0' + i / 10 % 10);
        t[3 * i + 2] = static_cast<char>('0' + i % 10);
    }
    return t;
}();

// Writes v in the coordinate format at p and returns the end. Most values go through integer
// arithmetic; values too near a rounding tie for v * 1000 to decide it (and huge ones) take
// the exact decimal path.
inline char* put_coord(char* p, double v, Coord& c) {
    const double m = v * 1000.0;
    if (std::abs(m) < 9e15) {
        long long q = static_cast<long long>(m >= 0 ? m + 0.5 : m - 0.5);  // away from ties: nearest
        const double off = std::abs(m - static_cast<double>(q));
        if (std::abs(off - 0.5) > 1e-9 * (1.0 + std::abs(m))) {
            c.milli = q;
            c.keyed = true;
            if (q < 0) {
                *p++ = '-';
                q = -q;
            }
            const long long whole = q / 1000;
            const int frac = static_cast<int>(q - whole * 1000);
            if (whole < 10) {
                *p++ = static_cast<char>('0' + whole);
            } else if (whole < 1000) {
                const char* d = THREE_DIGITS.data() + 3 * whole;
                if (whole < 100) ++d;  // no leading zero
                const std::size_t n = whole < 100 ? 2 : 3;
                std::memcpy(p, d, n);
                p += n;
            } else {
                p = std::to_chars(p, p + 24, whole).ptr;
            }
            p[0] = '.';
            std::memcpy(p + 1, THREE_DIGITS.data() + 3 * frac, 3);
            return p + 4;
        }
    }
    return put_coord_exact(p, v, c);
}

// "G1 X{x} Y{y}" at p; returns the end.
inline char* put_motion(char* p, const Point& pt, Coord& cx, Coord& cy) {
    std::memcpy(p, "G1 X", 4);
    p = put_coord(p + 4, pt.x, cx);
    p[0] = ' ';
    p[1] = 'Y';
    return put_coord(p + 2, pt.y, cy);
}

// Whether b repeats a, as path_points decides it (not more than POINT_EPS apart, NaN included),
// without a square root: only squared distances within a hair of POINT_EPS squared ask dist.
inline bool is_repeat(const Point& b, const Point& a) {
    const double dx = b.x - a.x, dy = b.y - a.y, s = dx * dx + dy * dy;
    constexpr double e2 = POINT_EPS * POINT_EPS;
    if (s > e2 * (1 + 1e-9)) return false;
    if (s < e2 * (1 - 1e-9)) return true;
    return !(dist(b, a) > POINT_EPS);
}

bool path_is_empty(const CutPath& path) {
    for (const PathSegment& s : path)
        if (!s.points.empty()) return false;
    return true;
}

}  // namespace

// What the writer's first pass leaves: the exact size of the program it will write.
struct GcodeSize {
    std::size_t lines = 0, chars = 0;
    void push_back(std::string_view line) {
        ++lines;
        chars += line.size() + 1;
    }
};

// Writes the program's lines to a sink with push_back(std::string_view): a GcodeSize first,
// which measures the program, then the program itself, reserved to exactly that size, so the
// text is allocated once and never grows (a big drawing's program is a few hundred MB).
template <class Sink>
class GcodeWriter {
public:
    explicit GcodeWriter(Sink& sink) : sink_(sink) {}

    void line(std::string_view l) { sink_.push_back(l); }

    // Every non-blank line of a multi-line code text, trimmed.
    void code(const std::string& code) {
        constexpr std::string_view space = " \t\r\n\v\f";
        std::size_t pos = 0;
        while (pos <= code.size()) {
            std::size_t end = code.find_first_of("\r\n", pos);
            if (end == std::string::npos) end = code.size();
            std::string_view l(code.data() + pos, end - pos);
            const std::size_t a = l.find_first_not_of(space);
            if (a != std::string_view::npos) line(l.substr(a, l.find_last_not_of(space) - a + 1));
            pos = end + 1;
        }
    }

    // The motion of the path: its points in order with consecutive repeats skipped, as
    // path_points gives them, without copying them first; a line whose text equals the one
    // before (closer than the format shows) is skipped too.
    // pause_at, when given, flags raw points (in segment order, repeats included) after whose
    // motion line the pause line follows.
    void motion(const CutPath& path, double feed, double dwell, const std::vector<char>* pause_at = nullptr,
                std::string_view pause_line = {}) {
        char buf[2][2 * COORD_MAX + 64];  // this motion line and the one before, in turn
        int cur = 0;
        const Point* last = nullptr;  // last point kept
        Coord lx, ly;                 // the last motion line of the loop below
        std::size_t last_len = 0;     // its length; 0: none yet
        std::size_t k = 0;            // raw point index, for pause_at
        for (const PathSegment& s : path) {
            for (const Point& pt : s.points) {
                const bool pause = pause_at && (*pause_at)[k++];
                if (!last) {
                    last = &pt;
                    first_lines(pt, feed, dwell);
                    continue;
                }
                if (is_repeat(pt, *last)) continue;
                last = &pt;
                char* p = buf[cur];
                Coord cx, cy;
                const auto n = static_cast<std::size_t>(put_motion(p, pt, cx, cy) - p);
                if (last_len != 0) {
                    // Equal keys are equal texts; a key missing (a huge value) compares the texts.
                    const bool same = cx.keyed && cy.keyed && lx.keyed && ly.keyed
                                          ? cx.milli == lx.milli && cy.milli == ly.milli
                                          : n == last_len && std::memcmp(buf[1 - cur], p, n) == 0;
                    if (same) continue;  // closer than the format shows
                }
                line({p, n});
                last_len = n;
                lx = cx;
                ly = cy;
                cur = 1 - cur;
                if (pause) line(pause_line);
            }
        }
    }

private:
    // The first motion line, with the feed, and the dwell at the start point.
    void first_lines(const Point& pt, double feed, double dwell) {
        char buf[2 * COORD_MAX + 64];
        Coord cx, cy;
        char* e = put_motion(buf, pt, cx, cy);
        const std::string f = " F" + fixed(feed, 0);
        std::memcpy(e, f.data(), f.size());
        line({buf, static_cast<std::size_t>(e - buf) + f.size()});
        if (dwell > 0.0) line("G4 P" + fixed(dwell, 1));  // GRBL reads P as seconds here
    }

    Sink& sink_;
};

// The whole program into the sink.
template <class Sink>
void write_gcode(Sink& sink, const CutPath& path, double feed, double dwell, const std::string& start_code,
                 const std::string& end_code, const CornerDwell& corners, const std::vector<char>& pause_at) {
    GcodeWriter<Sink> w(sink);
    for (const char* h : {"(Kolvena)", "G21", "G90", "G17", "G94"}) w.line(h);
    w.code(start_code);
    if (path_is_empty(path)) return;
    if (corners.pause > 0.0)
        w.motion(path, feed, dwell, &pause_at, "G4 P" + fixed(corners.pause, 1));
    else
        w.motion(path, feed, dwell);
    w.code(end_code);
}

std::string _f(double v) {
    char buf[COORD_MAX + 8];
    Coord c;
    return std::string(buf, put_coord(buf, v, c));
}

GcodeProgram make_gcode(const CutPath& path, double feed, double dwell, const std::string& start_code,
                        const std::string& end_code) {
    return make_gcode(path, feed, dwell, start_code, end_code, CornerDwell{});
}

GcodeProgram make_gcode(const CutPath& path, double feed, double dwell, const std::string& start_code,
                        const std::string& end_code, const CornerDwell& corners) {
    const std::vector<char> pause_at = corners.pause > 0.0 ? corner_points(path, corners.angle) : std::vector<char>{};
    GcodeSize size;
    write_gcode(size, path, feed, dwell, start_code, end_code, corners, pause_at);
    GcodeProgram prog;
    prog.reserve(size.lines, size.chars);
    write_gcode(prog, path, feed, dwell, start_code, end_code, corners, pause_at);
    return prog;
}

}  // namespace kv
