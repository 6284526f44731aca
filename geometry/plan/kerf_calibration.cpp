#include "kerf_calibration.h"

#include <cmath>

namespace kv {

Polylines kerf_test_piece() {
    const double o = KERF_PIECE_OUTER, a = (KERF_PIECE_OUTER - KERF_PIECE_HOLE) / 2, b = a + KERF_PIECE_HOLE;
    return {{{0, 0}, {o, 0}, {o, o}, {0, o}, {0, 0}}, {{a, a}, {a, b}, {b, b}, {b, a}, {a, a}}};
}

KerfEstimate estimate_kerf(double measured_outer, double measured_hole) {
    KerfEstimate k;
    if (!std::isfinite(measured_outer) || !std::isfinite(measured_hole)) {
        k.error = "Merkite ne se broevi.";
        return k;
    }
    // The wire melts half its kerf on each side: the piece shrinks and the hole grows by it.
    k.outer = KERF_PIECE_OUTER - measured_outer;
    k.hole = measured_hole - KERF_PIECE_HOLE;
    k.mean = (k.outer + k.hole) / 2;
    if (k.outer < 0 || k.hole < 0)
        k.error = "Kerfot ne moze da bide negativen: proveri gi merkite (nadvoresnata sirina mora da bide najmnogu "
                  "50 mm, dupkata najmalku 20 mm).";
    else if (k.outer > KERF_MAX || k.hole > KERF_MAX)
        k.error = "Kerf pogolem od 5 mm ne e verojaten: proveri gi merkite.";
    return k;
}

}  // namespace kv
