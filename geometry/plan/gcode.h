// The G-code writer: a planned wire path becomes the program a GRBL controller runs. The wire
// is always hot, so every motion (the first one too) is a feed move at cutting speed.
#pragma once

#include "geometry.h"

#include <compare>
#include <functional>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// A program: a list of text lines without line ends. The lines lie back to back in one text,
// each ended by "\n" (which is exactly what an exported file holds), beside the offset where
// each one ends, so a program of a hundred thousand lines costs two allocations, not one each.
class GcodeProgram {
public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using reference = std::string_view;
        using pointer = void;

        const_iterator() = default;
        std::string_view operator*() const { return (*prog_)[i_]; }
        std::string_view operator[](difference_type n) const { return (*prog_)[i_ + static_cast<std::size_t>(n)]; }
        const_iterator& operator++() { return ++i_, *this; }
        const_iterator operator++(int) { return {prog_, i_++}; }
        const_iterator& operator--() { return --i_, *this; }
        const_iterator operator--(int) { return {prog_, i_--}; }
        const_iterator& operator+=(difference_type n) { return i_ += static_cast<std::size_t>(n), *this; }
        const_iterator& operator-=(difference_type n) { return i_ -= static_cast<std::size_t>(n), *this; }
        friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
        friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
        friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.i_ == b.i_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.i_ <=> b.i_; }

    private:
        friend class GcodeProgram;
        const_iterator(const GcodeProgram* p, std::size_t i) : prog_(p), i_(i) {}
        const GcodeProgram* prog_ = nullptr;
        std::size_t i_ = 0;
    };
    using iterator = const_iterator;
    using value_type = std::string_view;
    using size_type = std::size_t;

    GcodeProgram() = default;
    GcodeProgram(std::initializer_list<std::string_view> lines);

    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    // Line i without its line end; valid while the program lives and is not appended to.
    std::string_view operator[](std::size_t i) const {
        const std::size_t a = i == 0 ? 0 : ends_[i - 1] + 1;
        return {text_.data() + a, ends_[i] - a};
    }
    std::string_view front() const { return (*this)[0]; }
    std::string_view back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // The export: every line followed by "\n"; empty for an empty program.
    const std::string& text() const { return text_; }
    // Each line as its own string, for callers that keep or hand over separate lines.
    std::vector<std::string> lines() const { return {begin(), end()}; }

    // Appends one line; it must not hold a line end.
    void push_back(std::string_view line);
    void reserve(std::size_t lines, std::size_t chars);

    friend bool operator==(const GcodeProgram& a, const GcodeProgram& b) {
        return a.ends_ == b.ends_ && a.text_ == b.text_;
    }

private:
    friend class GcodeWriter;
    std::string text_;                // the lines, each ended by '\n'
    std::vector<std::size_t> ends_;   // offset of each line's '\n' in text_
};

// The program's lines. feed in mm/min; dwell in s at the start point before cutting (0: none);
// start and end code are multi-line texts whose blank lines are dropped.
GcodeProgram make_gcode(const CutPath& path, double feed, double dwell = 0.0, const std::string& start_code = {},
                        const std::string& end_code = {});

// Pauses at sharp corners of the cut, so the bowing wire catches up before it turns.
struct CornerDwell {
    double pause = 0.0;   // s at each corner; 0: off (the program is exactly as without it)
    double angle = 60.0;  // degrees: a corner turns the direction by more than this
    // Loops that a continued cut entered part-way: each closes where it began, at `at`, and its
    // closing corner turns into `first`, the direction of the loop's first span, which the rest
    // of the path no longer holds. Empty for a whole plan.
    struct OpenLoop {
        Point at;
        Point first;
    };
    std::vector<OpenLoop> open_loops = {};
};

// As above, with "G4 P{pause}" after the motion line of every corner of a "cut" segment.
GcodeProgram make_gcode(const CutPath& path, double feed, double dwell, const std::string& start_code,
                        const std::string& end_code, const CornerDwell& corners);

// Receives a program's text in pieces of whole lines, each ended by "\n", in order.
using GcodeSink = std::function<void(std::string_view)>;

// The program make_gcode gives, byte for byte, handed to sink in pieces of a few MB as it is
// written rather than kept whole (a big drawing's program is a few hundred MB). Returns the
// number of lines. With threads > 1 a long path's stretches are written on that many threads
// (sink is still called on the calling thread, in order).
std::size_t stream_gcode(const CutPath& path, double feed, double dwell, const std::string& start_code,
                         const std::string& end_code, const CornerDwell& corners, const GcodeSink& sink,
                         int threads = 1);

// A coordinate in mm: fixed point, three decimals, rounded to nearest, never "-0.000".
// Independent of the C locale (Qt sets it from the user's, which may use a decimal comma).
std::string _f(double v);

}  // namespace kv
