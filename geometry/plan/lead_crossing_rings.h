// The material the lead crossing measure looks through: the closed contours, read in place
// (never copied), grouped into pieces by the even-odd rule as the planner groups them, with
// boxes over short runs of their edges, so that a lead reads only the few edges near it.
#pragma once

#include "geometry.h"
#include "material.h"

#include <cstdint>
#include <vector>

namespace kv::crossing_detail {

// Edges per run box. RegionRings skips its runs of this many edges by the tests that
// Material::measure repeats: skipping the same runs keeps the lengths equal to its own to the
// last bit.
inline constexpr std::uint32_t RUN = 8;

inline bool overlaps(const Box& a, const Box& b) {
    return !(a.minx > b.maxx || a.maxx < b.minx || a.miny > b.maxy || a.maxy < b.miny);
}

// A uniform grid over a fixed list of boxes, answering into the caller's buffer.
class Cells {
public:
    Cells() = default;
    explicit Cells(const std::vector<Box>& boxes);

    // Calls f(i) for every box registered in q's cell (ascending): every box holding q is one.
    template <class F>
    void at(const Point& q, F f) const {
        if (start_.empty()) return;
        const std::size_t c = static_cast<std::size_t>(cy(q.y)) * static_cast<std::size_t>(nx_) + cx(q.x);
        for (std::uint32_t k = start_[c]; k < start_[c + 1]; ++k) f(items_[k]);
    }
    // out: the indices, ascending, of the boxes (the ones given to the constructor) that overlap b.
    void overlapping(const Box& b, const std::vector<Box>& boxes, std::vector<std::uint32_t>& out);

private:
    // Truncation is the floor here, as only values of 1 and more are converted; a NaN goes to 0.
    int cx(double x) const {
        const double c = (x - area_.minx) * per_mm_;
        return c >= 1.0 ? (c < nx_ - 1.0 ? static_cast<int>(c) : nx_ - 1) : 0;
    }
    int cy(double y) const {
        const double c = (y - area_.miny) * per_mm_;
        return c >= 1.0 ? (c < ny_ - 1.0 ? static_cast<int>(c) : ny_ - 1) : 0;
    }
    Box area_{};
    double per_mm_ = 1.0;  // cells per mm
    int nx_ = 0, ny_ = 0;
    std::vector<std::uint32_t> start_;  // cell c holds items_[start_[c] .. start_[c + 1])
    std::vector<std::uint32_t> items_;
    std::vector<std::uint32_t> mark_;   // the query that last saw each box
    std::uint32_t stamp_ = 0;
};

// The pieces of a drawing. The contours must outlive the object.
class Material {
public:
    explicit Material(const Polylines& contours);

    bool empty() const { return pieces_.empty(); }
    // The box of piece p's outer ring.
    const Box& box(std::uint32_t p) const { return boxes_[p]; }
    // out: the pieces whose box overlaps b, ascending.
    void overlapping(const Box& b, std::vector<std::uint32_t>& out) { grid_.overlapping(b, boxes_, out); }
    // Adds to out every piece of `among` whose outline passes through q, and the pieces holding them.
    void pieces_at(const Point& q, const std::vector<std::uint32_t>& among, std::vector<std::uint32_t>& out) const;

    // Length (mm) of a-b inside piece p's region or on its boundary: what RegionRings of the
    // piece's rings (outer, then holes) measures, to the last bit. When it is above 0 it also
    // gives the edges of those rings against a-b: `along`, the mm of the move that runs along
    // them (a move along another piece's outline cuts where that piece is cut anyway, yet the
    // region's measure counts its boundary as inside), and t, where edges cross the move (0 at
    // a to 1 at b, ascending).
    double measure(std::uint32_t p, const Point& a, const Point& b, MaterialScratch& scratch, std::vector<double>& t,
                   double& along) const;

private:
    struct Piece {
        std::uint32_t outer;
        std::uint32_t holes_first, holes_end;  // its holes: hole_rings_[first .. end), ascending
        std::int32_t holder;                   // the piece in whose hole this one stands; -1: none
        Box region;                            // of all its rings
    };
    // Calls f(ring) for piece p's outer ring, then its holes.
    template <class F>
    void for_each_ring(std::uint32_t p, F f) const {
        const Piece& g = pieces_[p];
        f(g.outer);
        for (std::uint32_t k = g.holes_first; k < g.holes_end; ++k) f(hole_rings_[k]);
    }
    bool inside_ring(const Point& q, std::uint32_t r) const;
    bool on_ring(const Point& q, std::uint32_t r) const;
    void group(const std::vector<int>& depth, const std::vector<std::int32_t>& parent, const std::vector<char>& ring_nan);

    std::vector<const Polyline*> rings_;  // the closed contours
    std::vector<Box> ring_boxes_;
    std::vector<Box> runs_;               // boxes of each ring's runs of edges, ring after ring
    std::vector<std::uint32_t> run_first_;  // ring r's runs: runs_[run_first_[r] .. run_first_[r + 1])
    std::vector<Piece> pieces_;
    std::vector<std::uint32_t> hole_rings_;
    std::vector<Box> boxes_;  // of each piece's outer ring
    Cells grid_;              // over boxes_
};

}  // namespace kv::crossing_detail
