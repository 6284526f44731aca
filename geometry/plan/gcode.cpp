#include "gcode.h"

#include "corner_dwell.h"
#include "parallel.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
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

// The values of one axis, for the most characters any of them takes in the coordinate format.
struct Reach {
    double lo = 0.0, hi = 0.0;
    bool odd = false;  // a NaN or an infinity
    void add(double v) {
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
        odd = odd || !(v - v == 0.0);
    }
    std::size_t chars() const {
        const double far = std::max(-lo, hi);
        if (odd || !(far < 1e12)) return COORD_MAX;  // the longest text there is
        std::size_t digits = 1;
        for (double w = 10.0; w <= far + 1.0; w *= 10.0) ++digits;
        return (lo < 0.0 ? 1 : 0) + digits + 4;  // sign, whole part, "." and three decimals
    }
};

// At least room characters of t from used on. The text grows in steps of a MB within the
// capacity reserved for it (a larger step would fill pages with zeros that the lines then
// overwrite, or never need), and doubles beyond it.
inline void make_room(std::string& t, std::size_t used, std::size_t room) {
    if (t.size() - used >= room) return;
    std::size_t want = std::min(t.size() + (std::size_t{1} << 20), t.capacity());
    if (want < used + room) want = std::max(2 * t.size(), used + room);
    t.resize(want);
}

// A place among the path's points: segment, point within it, and the raw index (points in
// segment order, repeats included).
struct Mark {
    std::size_t seg = 0, pt = 0, raw = 0;
};

// Whether the program's line for b is the same whatever came before b's predecessor a, so that
// a stretch of the path can be written from b on without the lines before it: the last point
// the writer kept lies within POINT_EPS of a, and the last line it wrote rounds like a in
// thousandths, so a step of more than a hundredth (in plain values) makes b a new line either way.
bool restart_at(const Point& a, const Point& b) {
    constexpr double PLAIN = 1e9;  // mm; far below where thousandths stop being exact
    const auto plain = [](const Point& p) { return std::abs(p.x) < PLAIN && std::abs(p.y) < PLAIN; };
    return plain(a) && plain(b) && (std::abs(b.x - a.x) > 0.01 || std::abs(b.y - a.y) > 0.01);
}

// Where the path splits into stretches of about every points each, at restart points.
std::vector<Mark> stretches(const CutPath& path, std::size_t every) {
    std::vector<Mark> marks{Mark{}};
    // A first point with a NaN stays the last point kept for good (nothing is ever farther
    // from it than POINT_EPS), which no stretch could know: such a path is written whole.
    for (const PathSegment& s : path)
        if (!s.points.empty()) {
            if (std::isnan(s.points[0].x) || std::isnan(s.points[0].y)) return {};
            break;
        }
    const Point* prev = nullptr;
    std::size_t raw = 0, next = every;
    for (std::size_t si = 0; si < path.size(); ++si)
        for (std::size_t pi = 0; pi < path[si].points.size(); ++pi, ++raw) {
            const Point& pt = path[si].points[pi];
            if (prev && raw >= next && restart_at(*prev, pt)) {
                marks.push_back({si, pi, raw});
                next = raw + every;
            }
            prev = &pt;
        }
    marks.push_back({path.size(), 0, raw});
    return marks;
}

}  // namespace

// Builds the program in place; friend of GcodeProgram so that motion lines go straight into
// its text, without a copy or a length check per character. With a sink the text is handed
// over in pieces of whole lines as it grows past PIECE, and only the line count is kept.
class GcodeWriter {
public:
    static constexpr std::size_t PIECE = std::size_t{4} << 20;  // bytes

    explicit GcodeWriter(GcodeProgram& prog) : t_(prog.text_), ends_(&prog.ends_) {}
    // sink null: the text stays in buffer.
    GcodeWriter(std::string& buffer, const GcodeSink* sink) : t_(buffer), sink_(sink) {}

    void line(std::string_view l) {
        t_.append(l);
        ended(t_.size());
        t_ += '\n';
    }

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
    // path_points gives them, without copying them first. Motion lines are written straight
    // into the program's text, which is kept longer than needed until the end.
    // pause_at, when given, flags raw points (in segment order, repeats included) after whose
    // motion line the pause line follows.
    // from and to (a stretch, see Mark) default to the whole path; a stretch starting at a
    // restart point (restart_at) writes that point's line without looking back.
    void motion(const CutPath& path, double feed, double dwell, const std::vector<char>* pause_at = nullptr,
                std::string_view pause_line = {}, const Mark& from = {}, const Mark& to = {SIZE_MAX, 0, 0}) {
        constexpr std::size_t ROOM = 2 * COORD_MAX + 64;  // longest motion line and more
        std::string& t = t_;
        std::size_t used = t.size();            // characters of t written
        const Point* last = nullptr;            // last point kept
        Coord lx, ly;                           // the last motion line of the loop below
        std::size_t last_at = 0, last_len = 0;  // where its text lies; length 0: none yet
        std::size_t k = from.raw;  // raw point index, for pause_at
        bool restart = from.raw != 0;
        for (std::size_t si = from.seg; si < path.size() && si <= to.seg; ++si) {
            const Polyline& pts = path[si].points;
            for (std::size_t pi = si == from.seg ? from.pt : 0; pi < (si == to.seg ? to.pt : pts.size()); ++pi) {
                const Point& pt = pts[pi];
                const bool pause = pause_at && (*pause_at)[k++];
                if (!last && !restart) {
                    last = &pt;
                    first_lines(pt, feed, dwell);
                    used = t.size();
                    make_room(t, used, ROOM);
                    continue;
                }
                if (!restart && is_repeat(pt, *last)) continue;
                last = &pt;
                make_room(t, used, ROOM);
                char* p = t.data() + used;
                Coord cx, cy;
                const auto n = static_cast<std::size_t>(put_motion(p, pt, cx, cy) - p);
                restart = false;
                if (last_len != 0) {
                    // Equal keys are equal texts; a key missing (a huge value) compares the texts.
                    const bool same = cx.keyed && cy.keyed && lx.keyed && ly.keyed
                                          ? cx.milli == lx.milli && cy.milli == ly.milli
                                          : n == last_len && std::memcmp(t.data() + last_at, p, n) == 0;
                    if (same) continue;  // closer than the format shows
                }
                p[n] = '\n';
                ended(used + n);
                last_at = used;
                last_len = n;
                lx = cx;
                ly = cy;
                used += n + 1;
                if (pause) {
                    // A pause line is short and fixed; ROOM left above covers it.
                    make_room(t, used, ROOM);
                    std::memcpy(t.data() + used, pause_line.data(), pause_line.size());
                    t[used + pause_line.size()] = '\n';
                    ended(used + pause_line.size());
                    used += pause_line.size() + 1;
                }
                if (sink_ && used >= PIECE) {
                    // Hand over all but the last motion line, which the next one is compared with.
                    (*sink_)(std::string_view(t.data(), last_at));
                    std::memmove(t.data(), t.data() + last_at, used - last_at);
                    base_ += last_at;
                    used -= last_at;
                    last_at = 0;
                }
            }
        }
        if (last) t.resize(used);
    }

    std::size_t lines() const { return lines_; }

    // Hands over what is left; returns the number of lines written.
    std::size_t finish() {
        if (sink_ && !t_.empty()) (*sink_)(std::string_view(t_));
        base_ += t_.size();
        t_.clear();
        return lines_;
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

    // A line ends at offset at of the text held now.
    void ended(std::size_t at) {
        ++lines_;
        if (ends_) ends_->push_back(base_ + at);
    }

    std::string& t_;
    std::vector<std::size_t>* ends_ = nullptr;  // the program's line ends; none with a sink
    const GcodeSink* sink_ = nullptr;
    std::size_t base_ = 0;   // characters handed to the sink before t_'s first
    std::size_t lines_ = 0;
};

std::string _f(double v) {
    char buf[COORD_MAX + 8];
    Coord c;
    return std::string(buf, put_coord(buf, v, c));
}

GcodeProgram make_gcode(const CutPath& path, double feed, double dwell, const std::string& start_code,
                        const std::string& end_code) {
    return make_gcode(path, feed, dwell, start_code, end_code, CornerDwell{});
}

namespace {

// What the writer needs to know before the first line: the pauses at corners and a bound on
// the program's size.
struct Layout {
    std::vector<char> pause_at;  // per raw point, with corner pauses
    std::string pause_line;
    std::size_t points = 0;            // of the path, repeats included
    std::size_t lines = 0, chars = 0;  // bounds, within a character or two per line
};

Layout layout(const CutPath& path, const std::string& start_code, const std::string& end_code,
              const CornerDwell& corners) {
    Layout l;
    std::size_t& points = l.points;
    Reach rx, ry;
    for (const PathSegment& s : path) {
        points += s.points.size();
        for (const Point& p : s.points) rx.add(p.x), ry.add(p.y);
    }
    std::size_t pauses = 0;
    l.pause_line = "G4 P" + fixed(corners.pause, 1);
    if (corners.pause > 0.0 && points > 0) {
        l.pause_at = corner_points(path, corners);
        pauses = static_cast<std::size_t>(std::count(l.pause_at.begin(), l.pause_at.end(), char{1}));
    }
    const std::size_t motion_line = rx.chars() + ry.chars() + 7;  // "G1 X", " Y", the line end
    l.lines = points + pauses + 16;
    l.chars = points * motion_line + pauses * (l.pause_line.size() + 1) + start_code.size() + end_code.size() +
              2 * COORD_MAX + 256;
    return l;
}

// The whole program through w.
void write_head(GcodeWriter& w, const std::string& start_code) {
    for (const char* h : {"(Kolvena)", "G21", "G90", "G17", "G94"}) w.line(h);
    w.code(start_code);
}

void write_program(GcodeWriter& w, const CutPath& path, double feed, double dwell, const std::string& start_code,
                   const std::string& end_code, const CornerDwell& corners, const Layout& l) {
    write_head(w, start_code);
    if (l.points == 0) return;
    if (corners.pause > 0.0)
        w.motion(path, feed, dwell, &l.pause_at, l.pause_line);
    else
        w.motion(path, feed, dwell);
    w.code(end_code);
}

}  // namespace

GcodeProgram make_gcode(const CutPath& path, double feed, double dwell, const std::string& start_code,
                        const std::string& end_code, const CornerDwell& corners) {
    const Layout l = layout(path, start_code, end_code, corners);
    GcodeProgram prog;
    // Room for the longest motion line on every point, so the text never grows by doubling
    // (a big drawing's program is a few hundred MB).
    prog.reserve(l.lines, l.chars);
    GcodeWriter w(prog);
    write_program(w, path, feed, dwell, start_code, end_code, corners, l);
    return prog;
}

std::size_t stream_gcode(const CutPath& path, double feed, double dwell, const std::string& start_code,
                         const std::string& end_code, const CornerDwell& corners, const GcodeSink& sink,
                         int threads) {
    const Layout l = layout(path, start_code, end_code, corners);
    constexpr std::size_t STRETCH = std::size_t{1} << 15;  // points: about a MB of text
    const std::vector<Mark> marks = threads > 1 && l.points > 2 * STRETCH ? stretches(path, STRETCH) : std::vector<Mark>{};
    if (marks.size() <= 2) {
        std::string buffer;
        buffer.reserve(std::min(l.chars, GcodeWriter::PIECE + 4 * COORD_MAX + 256));
        GcodeWriter w(buffer, &sink);
        write_program(w, path, feed, dwell, start_code, end_code, corners, l);
        return w.finish();
    }
    // Stretches written side by side, a round of one per thread at a time, handed on in order.
    const std::size_t n = marks.size() - 1;
    const auto t = static_cast<std::size_t>(threads);
    const std::vector<char>* pauses = corners.pause > 0.0 ? &l.pause_at : nullptr;
    std::vector<std::string> texts(t);
    std::vector<std::size_t> counts(t);
    std::size_t lines = 0;
    for (std::size_t round = 0; round < n; round += t) {
        const std::size_t m = std::min(t, n - round);
        parallel_for(m, threads, [&](std::size_t j) {
            const std::size_t c = round + j;
            texts[j].clear();
            GcodeWriter w(texts[j], nullptr);
            if (c == 0) write_head(w, start_code);
            w.motion(path, feed, dwell, pauses, l.pause_line, marks[c], marks[c + 1]);
            if (c + 1 == n) w.code(end_code);
            counts[j] = w.lines();
        });
        for (std::size_t j = 0; j < m; ++j) {
            sink(texts[j]);
            lines += counts[j];
        }
    }
    return lines;
}

}  // namespace kv
