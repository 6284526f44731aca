// The union that weld and compose make of their objects' regions: only regions that really
// meet are overlaid, the rest are carried over as they are. Plain C++ and GEOS.
#pragma once

#include "geos_wrap.h"

#include <vector>

namespace kv {

// One region for all the given ones (null members are skipped); null when none has area.
// Regions are grouped by whether they intersect (touching counts), each group of several is
// united in one cascaded union, and a region that meets no other keeps its rings exactly,
// start points included. Polygons come in the order of each group's first region.
geos::Geom unite_regions(std::vector<geos::Geom> regions);

// Separate polygons of a region; 0 for null or empty.
int count_polygons(const GEOSGeom_t* region);

}  // namespace kv
