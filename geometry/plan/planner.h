// The hot-wire path planner: all contours on the work area become one continuous wire path
// that enters every piece from outside, cuts it with its holes, moves on, and finally comes
// back to the start over cuts already made. The wire is always hot, so every move cuts.
#pragma once

#include "pieces.h"

#include <string>
#include <vector>

namespace kv {

// Plans the wire path from `start` (mm). mode "top"/"bottom" cuts each piece separately from a
// traverse line `margin` mm above/below the drawing; every other value plans as "auto".
// Empty when there is nothing to cut. GEOS errors outside a material measurement pass through.
CutPath plan_path(const Polylines& polys, const Point& start, bool return_home = true,
                  const std::string& mode = "auto", double margin = 10.0);

// The items in cutting order for "auto": rows as text is read, bottom row first unless c lies
// above the mean height, zigzagging from the side of c.
std::vector<const Piece*> _order_rows(const std::vector<const Piece*>& items, const Point& c);

struct Entry {
    double cost = 0.0;    // 10 per mm through material + 0.01 per mm of move
    double where = 0.0;   // closed: entry length along the outer contour (mm)
    bool last_end = false;  // open: enter at the stroke's last point
    double dE = 0.0;      // exit length along the current ring (mm), 0 without one
    Point E;              // where the wire leaves the current ring (c without one)
};
// The cheapest entry into item from the current point c, or from the best exit point on the
// current ring (the previous piece's finished cut) when there is one.
Entry _best_entry(const Piece& item, const Point& c, const Polyline* current_ring, const std::vector<Piece>& pieces,
                  const BoxGrid& grid);

struct VerticalEntry {
    double cost = 0.0;
    double where = 0.0;     // closed: entry length along the outer contour (mm)
    bool last_end = false;  // open: enter at the stroke's last point
    Point P;                // the entry point, reached vertically from the traverse line
};
// The cheapest entry into item by a vertical move from the traverse line at height ty (mm).
VerticalEntry _best_vertical_entry(const Piece& item, double ty, const std::vector<Piece>& pieces, const BoxGrid& grid);

struct SeparatePlan {
    CutPath segments;
    Polyline spine;  // points safe to run back over, in wire order
};
// "top"/"bottom": each item entered from the traverse line and left the same way.
SeparatePlan _plan_separate(const std::vector<Piece>& work, const Point& start, bool from_top, double margin,
                            const BoxGrid& grid);

}  // namespace kv
