// Leads that cut through another piece: on a planned path, how much of the moves between
// pieces ("lead" and "return") runs through the foam of a piece the move neither enters nor
// leaves. "top"/"bottom" allow such moves (a vertical entry below a bar goes through the bar);
// the user must know before the foam is ruined.
#pragma once

#include "geometry.h"

#include <string>
#include <vector>

namespace kv {

// Above this total (mm) the crossing is worth a warning; below it is grazing and rounding.
inline constexpr double LEAD_CROSSING_WARN = 0.5;

struct LeadCrossing {
    Point middle;         // mm: the point of the move at which half of this crossing lies behind
    double length = 0.0;  // mm of the move inside the other piece's material
};

struct LeadCrossings {
    double total = 0.0;                   // mm, the sum of every crossing's length
    std::vector<LeadCrossing> crossings;  // one per straight move and piece, in path order
};

// The crossings of path, planned from contours (the planner's input: closed rings grouped
// into pieces by the even-odd rule, as the planner groups them; open strokes are no material).
// Not counted: a move through the piece whose outline it starts or ends on (the channels into
// that piece's holes, the travel along its finished cut), a move through a piece that holds
// such a piece in one of its holes (the only way in to it), and a move that runs back over an
// earlier move of the path (it cuts nothing new, as the return and the way up from a piece do).
LeadCrossings lead_crossings(const CutPath& path, const Polylines& contours);

// The information line for c: "⚠ Vlezot sece niz drug del: {L} mm niz materijal." with the
// total in whole mm, or empty when the total is LEAD_CROSSING_WARN or less.
std::string lead_crossing_line(const LeadCrossings& c);

}  // namespace kv
