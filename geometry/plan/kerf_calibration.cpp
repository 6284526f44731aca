/*
 * Supplies the two ends of a kerf test: a square piece with a hole, placed clear of the drawing,
 * and the kerf worked out from its measured widths. Both ends share the nominal sizes in the
 * header, so the estimate holds only for a piece cut at those sizes.
 */
#include "kerf_calibration.h"

#include "cut_job.h"

#include <algorithm>
#include <cmath>

namespace kv {

Polylines kerf_test_piece() {
    // With 50 and 20 mm, a = 15 and b = 35, leaving 15 mm of material on each side.
    const double o = KERF_PIECE_OUTER, a = (KERF_PIECE_OUTER - KERF_PIECE_HOLE) / 2, b = a + KERF_PIECE_HOLE;
    return {{{0, 0}, {o, 0}, {o, o}, {0, o}, {0, 0}}, {{a, a}, {a, b}, {b, b}, {b, a}, {a, a}}};
}

void place_kerf_piece(CutObject& piece, const std::vector<const CutObject*>& objects, double area_w, double area_h) {
    Polylines all;
    for (const CutObject* o : objects)
        for (Polyline& p : o->world()) all.push_back(std::move(p));
    if (all.empty()) {
        place_new(piece, area_w, area_h);
        return;
    }
    // The early return above keeps an empty list from reaching bbox.
    const Box b = bbox(all);
    const auto [w, h] = piece.size();
    // Along the box's side, but inside the area where the area is tall or wide enough.
    const auto slide = [](double v, double size, double area) { return size <= area ? std::clamp(v, 0.0, area - size) : v; };
    const double right_x = b.maxx + KERF_PIECE_GAP, above_y = b.maxy + KERF_PIECE_GAP;
    if (right_x + w <= area_w && h <= area_h) {
        piece.x = right_x;
        // Sliding along y can't cause an overlap, since x already clears the box: miny 380, h 50,
        // area_h 400 gives y 350.
        piece.y = slide(b.miny, h, area_h);
    } else if (above_y + h <= area_h && w <= area_w) {
        piece.x = slide(b.minx, w, area_w);
        piece.y = above_y;
    } else {
        piece.x = right_x;
        piece.y = b.miny;
    }
}

KerfEstimate estimate_kerf(double measured_outer, double measured_hole) {
    KerfEstimate k;
    // A NaN would fail every comparison below and pass as accepted.
    if (!std::isfinite(measured_outer) || !std::isfinite(measured_hole)) {
        k.error = "Merkite ne se broevi.";
        return k;
    }
    // The wire melts half its kerf on each side: the piece shrinks and the hole grows by it.
    k.outer = KERF_PIECE_OUTER - measured_outer;
    k.hole = measured_hole - KERF_PIECE_HOLE;
    // Measured 49.2 and 20.6 give 0.8 and 0.6, mean 0.7.
    k.mean = (k.outer + k.hole) / 2;
    if (k.outer < 0 || k.hole < 0)
        k.error = "Kerfot ne moze da bide negativen: proveri gi merkite (nadvoresnata sirina mora da bide najmnogu "
                  "50 mm, dupkata najmalku 20 mm).";
    else if (k.outer > KERF_MAX || k.hole > KERF_MAX)
        k.error = "Kerf pogolem od 5 mm ne e verojaten: proveri gi merkite.";
    return k;
}

}  // namespace kv
