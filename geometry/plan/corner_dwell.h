// Sharp corners of a planned cut: where the hot wire must wait so that its bow catches up
// before the direction changes. Leads and returns never pause.
#pragma once

#include "gcode.h"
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
// The same at corners.angle, where a cut run that ends at one of corners.open_loops (and not
// where a run of its own began) closes that loop.
std::vector<char> corner_points(const CutPath& path, const CornerDwell& corners);
// The number of corners.
std::size_t count_corners(const CutPath& path, double angle);
std::size_t count_corners(const CutPath& path, const CornerDwell& corners);

// The loops still open after the raw point `raw` of path (those begun at or before it that
// close after it), with corners.open_loops not yet closed by then: what a cut that continues
// on the span after that point needs to pause where they close.
std::vector<CornerDwell::OpenLoop> loops_open_after(const CutPath& path, std::size_t raw, const CornerDwell& corners);

}  // namespace kv
