// The rings of one piece's region with boxes over runs of their edges: the exact length of a
// straight wire move inside the region (boundary included, as GEOS counts it), without building
// a GEOS geometry per move, and a quick test that rings already form a clean region.
#pragma once

#include "geometry.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace kv {

// The buffers a measurement reuses from call to call, so that the thousands of candidate moves
// of one search and the column indices of one plan allocate once: each search owns one.
struct MaterialScratch {
    std::vector<double> cross_t;                  // inside_length: where the move crosses rings
    std::vector<std::pair<double, double>> spans; // inside_length: inside or on the boundary, in [0, 1]
    std::vector<std::uint8_t> range;              // index_columns: each edge's first and last column
};

class RegionRings {
public:
    RegionRings() = default;
    // The rings of a clean region (outer rings and holes, even-odd), closed.
    explicit RegionRings(Polylines rings);

    bool empty() const { return rings_.empty(); }
    const Polylines& rings() const { return rings_; }

    // Length (mm) of the segment a-b inside the region or on its boundary.
    double inside_length(const Point& a, const Point& b, MaterialScratch& scratch) const;
    // The same with buffers of its own, for a single measure.
    double inside_length(const Point& a, const Point& b) const;

    // Indexes the edges by x, which makes vertical moves much cheaper to measure; worth it
    // only when many are measured (the traverse modes).
    void index_columns(MaterialScratch& scratch);
    void index_columns();

private:
    int column_of(double x) const;
    // inside_length of a vertical move at x from y0 to y1 (y0 < y1), through the column index;
    // done is false when the column holds more crossings than the short path takes.
    double vertical_length(double x, double y0, double y1, bool& done) const;
    struct Run {
        Box box;
        std::uint32_t ring, first, end;  // edges first .. end-1 of rings_[ring]
    };
    Polylines rings_;
    std::vector<Run> runs_;
    Box box_{};  // of all rings
    // Single edges by x: vertical moves (the traverse modes make thousands) look only at the
    // few edges of their column.
    // Only the edge's place: its box comes from its points when it is read, which keeps the
    // index (written for every piece of the traverse modes) a fifth of the size.
    struct ColumnEdge {
        // An empty default constructor, so sizing the index does not zero it: it is filled
        // right after.
        ColumnEdge() {}
        ColumnEdge(std::uint32_t r, std::uint32_t i) : ring(r), first(i) {}
        std::uint32_t ring, first;  // the edge first .. first+1 of rings_[ring]
    };
    std::vector<ColumnEdge> column_edges_;   // column by column
    std::vector<std::uint32_t> column_start_;  // column c: column_edges_[start[c] .. start[c+1])
    double column_w_ = 1.0;  // columns per mm
};

// True when no two edges of the closed rings meet except neighbours at their shared vertex
// (and those do not fold back onto each other), and every ring has area: the polygon made of
// them is then already what a zero-distance buffer would make of it.
bool rings_are_simple(const Polylines& rings);

}  // namespace kv
