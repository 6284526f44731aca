// Pieces of foam to cut (an outer contour with the holes directly inside it, or an open
// stroke), the material a straight wire move would melt, walks along rings, and the wire path
// that cuts one piece with all its holes in one run. Lengths are mm along a ring from its
// first point, in its point order.
#pragma once

#include "box_grid.h"
#include "line_index.h"
#include "material.h"
#include "regions.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace kv {

// The planner's record of one thing to cut. Holds its GEOS objects so that planning never
// builds them twice; movable, not copyable.
struct Piece {
    std::string kind = "closed";  // "closed": contours with area; "open": a stroke
    Polyline outer;               // closed: the outer contour, in its given point order
    Polylines holes;              // closed: rings directly inside outer, in input order
    int depth = 0;                // closed: number of larger rings around outer; open: 0
    geos::Geom poly;              // closed: outer with holes, cleaned; null when empty/unbuildable,
                                  // and in the planner's pieces (bounds and material say it all)
    std::optional<Box> bounds;    // the box of the cleaned region; absent when it is empty/unbuildable
    RegionRings material;         // poly's rings, for measuring moves; empty without poly
    Polyline pts;                 // open: the stroke
    geos::Geom ls;                // closed: outer as a line; open: pts as a line (set by the planner)
    std::optional<Box> line_bounds;  // the box GEOS gives ls, kept by the planner when it frees ls
    // Boxes inside the holes that hold none of the region and keep clear of its rings by a
    // margin: a move within one melts nothing of this piece, exactly (made for the planner).
    std::vector<Box> clear;

    // poly when present, else ls; the ordering uses its box.
    const GEOSGeom_t* geom() const { return poly ? poly.get() : ls.get(); }
};

// Groups closed rings into pieces: every ring of even depth is a piece, every ring of odd
// depth a hole of its smallest containing ring. In the input order of the outer rings.
// The rings move into the pieces. keep_regions false drops each piece's GEOS region once its
// box and material rings are known (the planner needs no more; a big drawing's regions are
// another copy of every point), and sets each piece's clear boxes instead.
std::vector<Piece> _build_pieces(Polylines rings, bool keep_regions = true);

// Length (mm) of the segment a-b that lies inside the regions of the closed pieces.
double _inside_len(const Point& a, const Point& b, const std::vector<Piece>& pieces);
// The same, looking only at the pieces the grid (made by material_grid from the same list)
// finds near the segment.
double _inside_len(const Point& a, const Point& b, const std::vector<Piece>& pieces, const BoxGrid& grid);
// The same with the caller's buffers, for a search that measures many moves.
double _inside_len(const Point& a, const Point& b, const std::vector<Piece>& pieces, const BoxGrid& grid,
                   MaterialScratch& scratch);
// A grid over the pieces' bounds for _inside_len.
BoxGrid material_grid(const std::vector<Piece>& pieces);
// The same measure over the pieces named by `which` (in that order, which fixes the sum's
// rounding), stopping as soon as stop(sum so far) holds: a search that only compares need not
// finish a sum that has already lost.
template <class Indices, class Stop>
double inside_len_over(const Point& a, const Point& b, const std::vector<Piece>& pieces, const Indices& which,
                       Stop stop, MaterialScratch& scratch) {
    if (dist(a, b) < ZERO_LEN) return 0.0;
    const Box sb{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    double total = 0.0;
    for (std::size_t i : which) {
        const Piece& p = pieces[i];
        if (!p.bounds) continue;
        const Box& pb = *p.bounds;
        if (pb.minx > sb.maxx || pb.maxx < sb.minx || pb.miny > sb.maxy || pb.maxy < sb.miny) continue;
        total += p.material.inside_length(a, b, scratch);
        if (stop(total)) break;
    }
    return total;
}

// The clear boxes of a piece (Piece::clear): each hole's box less a margin, when none of the
// region's edges reaches into it and its centre lies outside the region; else the box
// inscribed in a round hole, so checked, for the holes that occupied marks (by hole; null:
// every hole). Only for pieces of a few holes and edges (each box is checked against every
// edge).
std::vector<Box> _clear_boxes(const Piece& p, const std::vector<char>* occupied = nullptr);

// Cumulative lengths (mm), starting with 0, one per point.
std::vector<double> _cum(const Polyline& p);
// The same closed contour in the same direction, starting and ending at length d.
Polyline _ring_start_at(const Polyline& ring, double d);
// From the first point forward to the point at length d (the whole line for d >= its length).
Polyline _walk(const Polyline& ring, double d);
// The shorter way along the ring from its first point to length d; ties go forward.
Polyline _ring_path_to(const Polyline& ring, double d);
// The same with the ring's cumulative lengths (_cum) at hand.
Polyline _ring_path_to(const Polyline& ring, const std::vector<double>& cum, double d);
// The polyline cut at the ascending lengths ds into ds.size() + 1 parts, each ending where the
// next begins.
Polylines _split_path(const Polyline& path, const std::vector<double>& ds);

struct PieceCut {
    CutPath segments;  // start and end at entry
    Point entry;       // on the outer contour
    Polyline ring;     // the outer contour rotated to start at entry
};
// The wire path that cuts a closed piece from length `where` on its outer contour: the outer
// contour in its own direction, each hole reached through its own shortest channel (between
// the closest points of contour and hole).
PieceCut _cut_piece(const Piece& piece, double where);

}  // namespace kv
