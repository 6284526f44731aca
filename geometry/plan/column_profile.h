// Bounds on the material that vertical wire moves meet in pieces lying wholly inside the move:
// per narrow x column the sum of those pieces' vertical chords. The traverse modes drop to every
// piece through all rows above it; these bounds let them measure only the few drops that can win.
#pragma once

#include "material.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kv {

class ColumnProfile {
public:
    ColumnProfile() = default;
    // Columns over x from x0 to x1 (mm), the x range of every piece that will be added.
    ColumnProfile(double x0, double x1);

    // Room for regions of `vertices` ring vertices in all and ids below `ids`: the chord
    // stores and bend lists then grow without moving what they already hold.
    void reserve(std::size_t vertices, std::size_t ids);

    // Adds the region's vertical chords (mm inside the region along the vertical line at x) to
    // every x. False (and nothing added) when the rings do not pair up along some vertical line.
    // id names the region in bends().
    bool add(const RegionRings& region, std::uint32_t id);

    struct Bounds {
        double lo = 0.0, hi = 0.0;  // mm of material of the added regions along the whole line at x
        bool none = true;           // no added region reaches x: the material is exactly 0
        double linear = 0.0;        // the part of the regions whose chord is linear here (mm)
        double slack = 0.0;         // rounding allowance of linear plus the bends measured (mm)
    };
    Bounds at(double x) const;  // inline below: it runs for every sample of every item
    struct Chord {
        double lo = 0.0, hi = 0.0;  // mm
    };
    // Bounds on the summed chords at x (boundary included) of the regions that bend in the
    // column of x (for_each_bend), from the chords kept by add: measuring those regions
    // themselves costs a walk through their edges for every drop that asks.
    Chord bent_chords(double x) const;
    // Calls f(id) for each region that bends in the column of x: linear plus their exact chords
    // at x, within slack, is the whole material.
    template <class F>
    void for_each_bend(double x, F f) const {
        if (cols_.empty() || !(x >= x0_ - margin_ && x <= x1_ + margin_)) return;
        for (std::int32_t k = cols_[static_cast<std::size_t>(column_of(x))].bends; k >= 0; k = links_[k].next)
            f(links_[k].id);
    }

private:
    static constexpr std::uint32_t MAX_JUMPS = 2;
    // A column's sums, one cache line each: every sample of every item reads one. The jumps
    // at vertical edges are in few columns and kept apart (in jumps_).
    struct alignas(64) Column {
        double v0 = 0.0;    // the linear part at the column's left edge (mm)
        double s = 0.0;     // its slope (mm per mm)
        double lo = 0.0;    // added to the linear part: lower bound of the pieces that bend here
        double hi = 0.0;    // and their upper bound
        double err = 0.0;   // rounding allowance (mm)
        std::uint32_t count = 0;  // regions that reach the column
        std::uint32_t jumps = 0;  // slots taken in jumps_[jump_rec]
        std::int32_t bends = -1;  // first link of the regions bounded by lo/hi here
        std::int32_t jump_rec = -1;  // its record in jumps_, -1 until its first jump
    };
    // Vertical edges of the pieces that bend in a column, and the jumps of their chords there, by
    // x (pieces in rows often share one). Right of x[k] the chords are d[k] more; at x[k] itself
    // they are lo[k] to hi[k] more than just left of it: by piece, max(0, D) and min(0, D) + V
    // for a jump D and vertical edges V there (mm). A drop along an edge of the item below meets
    // such an x. Edges at further x's are bounded by the column's lo and hi.
    struct JumpSlots {
        double x[MAX_JUMPS] = {};
        double d[MAX_JUMPS] = {};
        double lo[MAX_JUMPS] = {};
        double hi[MAX_JUMPS] = {};
    };
    struct Link {
        std::uint32_t id;
        std::int32_t next;  // -1 at the end
        std::uint32_t span;  // the region's first chord span that reaches the column
    };
    std::vector<Link> links_;  // the columns' bend lists, in one array
    struct ChordSpan {
        // An empty default constructor, so growing the store does not zero it: add fills it
        // right after.
        ChordSpan() {}
        ChordSpan(double a_, double b_, double va_, double vb_) : a(a_), b(b_), va(va_), vb(vb_) {}
        double a, b, va, vb;  // between the vertex x's a and b the chord runs linearly from va to vb
        double at(double x) const {
            const double t = b > a ? std::clamp((x - a) / (b - a), 0.0, 1.0) : 0.0;
            return va + (vb - va) * t;
        }
    };
    struct Chords {
        std::uint32_t span0 = 0, span1 = 0;  // chord_spans_[span0 .. span1)
        std::uint32_t vert0 = 0, vert1 = 0;  // chord_verts_[vert0 .. vert1)
        double err = 0.0;                    // rounding allowance (mm)
        // The first span's a and the last one's b: the region's x extent, kept here so that a
        // drop outside it needs none of the spans (which lie far apart in a large plan).
        double lo_x = 0.0, hi_x = 0.0;
    };
    // add's steps and their buffers, kept between calls (a profile takes many pieces).
    struct Edge {
        Point p, q;  // p.x < q.x
        double m;    // slope
        double ya;   // the sweep's y_at(a) at the left end a of the current interval
        double y_at(double x) const { return p.y + (x - p.x) * m; }
    };
    struct Active {
        Edge* e;
        double y;  // at the middle of the current interval
    };
    struct Scratch {
        std::vector<Edge> edges;
        std::vector<std::pair<double, std::uint32_t>> order;  // edges by their left x
        std::vector<double> xs;                               // the distinct vertex x's
        std::vector<std::pair<double, std::uint32_t>> vxs;    // vertex x's and their places
        // By vertex place: the edge that leaves it and the one that comes in (the lower x at
        // the vertex); -1 for none.
        std::vector<std::int32_t> left_out, left_in;
        std::vector<std::pair<double, double>> verticals;  // x and length of vertical edges
        std::vector<Active> active;
        std::vector<std::pair<double, std::uint32_t>> vxs_buf, order_buf;
        std::vector<std::size_t> runs;
        std::size_t ne = 0, nv = 0, nx = 0;  // edges, vertical edges, vertex x's
        bool closed = true;
        double mag = 1.0;  // the largest coordinate magnitude, at least 1 (mm)
    };
    Scratch scratch_;
    enum class Sweep { DONE, ODD, LEVEL };
    bool gather(const RegionRings& region);  // the region's edges into scratch_; false: none
    void order_edges();                       // the vertex x's and the edges by left x
    template <class StopAtLevel>
    Sweep sweep(StopAtLevel stop_at_level, ChordSpan* out, std::size_t& most);  // DONE: spans in out
    void bound_columns(const Chords& ch, std::uint32_t id);
    // bound_columns' walk along one region's chord, left to right: its spans and vertical
    // edges, and the first span and vertical edge not left of the column in hand.
    struct ChordWalk {
        const ChordSpan* sp;
        std::size_t ns;
        const std::pair<double, double>* vert;
        std::size_t nv;
        double lo_x, hi_x;
        std::size_t s0 = 0, vp = 0;
    };
    // A column [c0, c1] (margins included) that holds a bend or an end of the chord: its
    // extremes and vertical jumps into col.
    void bound_bent_column(Column& col, double c0, double c1, ChordWalk& walk);
    // The slot of col for vertical edges at x: a new one when none has x; -1 when all are taken.
    int jump_slot(Column& col, double x);

    std::vector<ChordSpan> chord_spans_;                  // every region's, region by region
    std::vector<std::pair<double, double>> chord_verts_;  // x and length of vertical edges (mm)
    std::vector<Chords> chords_;                          // by id
    // One region's chord bounds at x, from a span at or before the one that holds x.
    Chord chord_from(const Chords& ch, std::uint32_t span, double x) const;
    // bent_chords' recent answers by x: drops along a vertical edge share their x, and the
    // search asks about the same drops again, row after row where rows line up. An answer
    // holds while no link has been added; after that only the links that came since (at the
    // front of the column's list, down to the one that led it then) are read.
    struct Memo {
        std::uint64_t x_bits = 0;
        std::size_t links = static_cast<std::size_t>(-1);
        std::int32_t head = -1;  // the column's first link when the answer was made
        Chord chord;
    };
    mutable std::vector<Memo> memo_;
    // The bent regions' chords at x over the column's links from its first down to (not
    // including) stop, newest first.
    Chord bent_chords_now(double x, std::int32_t stop) const;
    // bent_chords_now's links of one column, gathered before any chord is read, so that the
    // reads of spans far apart in memory overlap.
    mutable std::vector<const Link*> walk_;
    int column_of(double x) const {
        // Truncation is the floor here (q >= 0), and it is clamped as a double first: a far-away
        // x must not overflow the conversion. NaN goes to column 0, as it did through floor.
        const double q = (x - x0_) / w_;
        return q >= 0.0 ? static_cast<int>(std::min(q, static_cast<double>(cols_.size() - 1))) : 0;
    }
    double x0_ = 0.0, x1_ = 0.0, w_ = 1.0, margin_ = 0.0;  // mm
    std::vector<Column> cols_;
    std::vector<JumpSlots> jumps_;
};

inline ColumnProfile::Bounds ColumnProfile::at(double x) const {
    Bounds out;
    if (cols_.empty() || !(x >= x0_ - margin_ && x <= x1_ + margin_)) return out;
    const int c = column_of(x);
    const Column& col = cols_[static_cast<std::size_t>(c)];
    if (col.count == 0) return out;
    const double v = col.v0 + col.s * (x - (x0_ + c * w_));
    double jv = 0.0, jl = 0.0, jh = 0.0, jm = 0.0;  // the jumps left of x, those at x, their sizes
    if (col.jumps > 0) {
        const JumpSlots& j = jumps_[static_cast<std::size_t>(col.jump_rec)];
        for (std::uint32_t k = 0; k < col.jumps; ++k) {
            if (x > j.x[k]) {
                jv += j.d[k];
            } else if (x == j.x[k]) {
                jl += j.lo[k];
                jh += j.hi[k];
            }
            jm += std::abs(j.d[k]) + j.lo[k] + std::abs(j.hi[k]);
        }
    }
    const double slack = 1e-9 * (std::abs(col.v0) + std::abs(col.s) * w_ + std::abs(col.lo) + std::abs(col.hi) + jm) +
                         std::abs(col.s) * 4.0 * margin_ + col.err;
    out.lo = std::max(0.0, v + jv + jl + col.lo - slack);
    out.hi = v + jv + jh + col.hi + slack;
    out.none = false;
    out.linear = v;
    out.slack = slack;
    return out;
}

}  // namespace kv
