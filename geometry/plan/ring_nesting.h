// How closed rings nest inside each other, for grouping them into pieces: which rings hold
// which, counted by crossing tests, and in time near n log n also for deeply nested rings.
#pragma once

#include "geometry.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace kv {

// How the closed rings nest: ring j holds ring i when j is larger (area), j's box holds i's
// and j's crossing test holds i's first point. depth[i] counts the rings that hold i; parent[i]
// is the smallest of them (the first in input order among equal areas), -1 for none.
struct Nesting {
    std::vector<int> depth;
    std::vector<std::ptrdiff_t> parent;
};

// The nesting of the rings, given each ring's box and area (mm²) as _bb and _ring_area make
// them (a NaN area is never larger than another).
Nesting nest_rings(const Polylines& rings, const std::vector<std::optional<Box>>& boxes,
                   const std::vector<double>& areas);

}  // namespace kv
