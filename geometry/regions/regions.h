// Even-odd regions of closed contours, the way back to rings, and the kerf offset; also the
// small ring tests the planner uses to find which contour lies inside which.
#pragma once

#include "geos_wrap.h"

namespace kv {

// The even-odd region of the closed contours; null when no contour gives any area. Contours
// whose boundaries neither cross nor touch are assembled by containment; only the rest go
// through symmetric differences, so large texts stay fast.
geos::Geom polys_to_geom(const Polylines& polys);
// The same point set as the literal chain of symmetric differences, one contour after the
// other (slow: every step re-overlays the region so far); kept to check polys_to_geom.
geos::Geom _polys_to_geom_chain(const Polylines& polys);
// Each polygon's exterior ring, then its holes, as closed polylines; empty for null.
Polylines geom_to_polys(const GEOSGeom_t* region);
// Contours offset by kerf/2 mm (8 segments per quarter circle, round joins), open polylines
// appended unchanged; |kerf| < 1e-9 or no area returns the input untouched. Separate parts of
// the region are offset on up to `threads` threads; the result does not depend on the count.
Polylines apply_kerf(const Polylines& polys, double kerf, int threads = 1);

// Even-odd crossing rule; points on the lower/left edges count as inside.
bool point_in_poly(const Point& p, const Polyline& ring);
// Unsigned shoelace area over the ring's own closing point (mm^2).
double _ring_area(const Polyline& ring);
Box _bb(const Polyline& ring);
// a lies within b, edges included.
bool _bb_inside(const Box& a, const Box& b);

}  // namespace kv
