// Even-odd regions of closed contours, the way back to rings, and the kerf offset; also the
// small ring tests the planner uses to find which contour lies inside which.
#pragma once

#include "geos_wrap.h"

namespace kv {

// The even-odd region of the closed contours; null when no contour gives any area. Contours
// whose boundaries neither cross nor touch are assembled by containment; only the rest go
// through symmetric differences, so large texts stay fast. Contours are cleaned on up to
// `threads` threads; the region does not depend on the count.
geos::Geom polys_to_geom(const Polylines& polys, int threads = 1);
// The same point set as the literal chain of symmetric differences, one contour after the
// other (slow: every step re-overlays the region so far); kept to check polys_to_geom.
geos::Geom _polys_to_geom_chain(const Polylines& polys);
// Each polygon's exterior ring, then its holes, as closed polylines; empty for null.
Polylines geom_to_polys(const GEOSGeom_t* region);
// Contours offset by kerf/2 mm (8 segments per quarter circle, round joins), open polylines
// appended unchanged; |kerf| < 1e-9 or no area returns the input untouched. Separate parts of
// the region are offset on up to `threads` threads; the result does not depend on the count.
Polylines apply_kerf(const Polylines& polys, double kerf, int threads = 1);

// The part of apply_kerf that does not depend on the kerf, for a caller that offsets the same
// contours by one kerf after another: their region (polys_to_geom) and their open polylines.
// Only read once made, so one thread after another (or several at once) may offset it.
struct KerfBase {
    geos::Geom region;  // null when the contours give no area
    Polylines open;     // appended to every offset unchanged, in input order
};
KerfBase kerf_base(const Polylines& polys, int threads = 1);
// apply_kerf(polys, kerf, threads) for the polys base was made from, when base.region is set
// and |kerf| >= 1e-9; the same rings in the same order.
Polylines offset_base(const KerfBase& base, double kerf, int threads = 1);

// Even-odd crossing rule; points on the lower/left edges count as inside.
bool point_in_poly(const Point& p, const Polyline& ring);
// Unsigned shoelace area over the ring's own closing point (mm^2).
double _ring_area(const Polyline& ring);
Box _bb(const Polyline& ring);
// a lies within b, edges included (false when either holds a NaN). Inline: the planner's box
// searches ask it in their inner loops.
inline bool _bb_inside(const Box& a, const Box& b) {
    return a.minx >= b.minx && a.miny >= b.miny && a.maxx <= b.maxx && a.maxy <= b.maxy;
}

}  // namespace kv
