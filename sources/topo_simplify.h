// Simplification of a set of closed rings (traced outlines and their holes) that keeps their
// topology: Douglas-Peucker on each ring, where a shortcut is taken only when it neither crosses
// nor touches any other segment that is kept, of any ring, and flips no small ring to its other
// side.
#pragma once

#include "geometry.h"

namespace kv {

// rings: closed (first point repeated at the end), simple, pairwise not crossing; rings may share
// single points (a hole touching its shell at a corner), which stay as they are. Every ring of the
// result holds a subset of its input points in the same order, lies within `tolerance` of its
// input ring and the input ring within `tolerance` of it (both ways), keeps at least 4 points
// (closing point included) when it had them, and meets no other ring where its input did not.
// Returns the rings in the input order.
Polylines _simplify_rings(const Polylines& rings, double tolerance);

}  // namespace kv
