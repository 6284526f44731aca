// Sharp corners of a planned cut: where the hot wire must wait so that its bow catches up
// before the direction changes. Leads and returns never pause.
#pragma once

#include "geometry.h"

#include <cstddef>
#include <vector>

namespace kv {

// One flag per raw point of path (segment order, repeats included): true at a corner, the
// first raw point of a run of repeats standing for the run. A corner is a point whose incoming
// and outgoing spans both belong to "cut" segments and whose direction turns by more than
// angle degrees (repeats closer than POINT_EPS are skipped, as the program skips them). Where a
// cut loop comes back to the point at which it began, the corner there turns from its last
// span into its first, whatever move follows.
std::vector<char> corner_points(const CutPath& path, double angle);
// The number of corners.
std::size_t count_corners(const CutPath& path, double angle);

}  // namespace kv
