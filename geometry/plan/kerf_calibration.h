// The kerf test piece and the kerf worked out from what the user measured on it.
#pragma once

#include "geometry.h"

#include <optional>
#include <string>
#include <vector>

namespace kv {

inline constexpr double KERF_PIECE_OUTER = 50.0;  // mm, outer square's side
inline constexpr double KERF_PIECE_HOLE = 20.0;   // mm, the centred square hole's side
inline constexpr double KERF_MAX = 5.0;           // mm, above this a measurement is implausible

// The test piece: the outer square and its centred hole, both closed, in one list.
Polylines kerf_test_piece();

inline constexpr double KERF_PIECE_GAP = 10.0;  // mm between the test piece and the drawing

// Places the test piece (x, y of piece) where it overlaps no object: KERF_PIECE_GAP to the
// right of the box of all the objects' world contours, else the gap above it, each kept inside
// the work area of area_w x area_h mm (moved along the box's side) when it fits there; when
// neither fits, to the right of the box, outside the area. Without contours it is centred.
void place_kerf_piece(CutObject& piece, const std::vector<const CutObject*>& objects, double area_w, double area_h);

struct KerfEstimate {
    double outer = 0.0;  // mm, from the outer width: KERF_PIECE_OUTER - measured
    double hole = 0.0;   // mm, from the hole width: measured - KERF_PIECE_HOLE
    double mean = 0.0;   // mm
    std::string error;   // non-empty: the measurements are refused, with the reason
};

// The kerf from the measured outer and hole widths (mm) of a piece cut with kerf 0.
KerfEstimate estimate_kerf(double measured_outer, double measured_hole);

}  // namespace kv
