// Topology-preserving simplification of the rings of one polygonal geometry: the same
// Douglas-Peucker sections, the same intersection tests and so the same points as GEOS's
// topology-preserving simplifier, with a grid index in place of its quadtree.
#pragma once

#include "geometry.h"

namespace kv {

// rings: every ring of the geometry, closed, in GEOS's order (each polygon's exterior, then its
// holes). Each ring keeps at least 4 points, and no simplified segment crosses or touches
// another one in its interior. Returns the rings in the same order.
Polylines _simplify_rings(const Polylines& rings, double tolerance);

}  // namespace kv
