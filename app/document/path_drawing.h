// What the canvas and the info text show of a planned path, made where the path is planned
// (off the GUI thread): the cut and lead painter paths, the length, whether it leaves the area.
#pragma once

#include "geometry.h"

#include <QPainterPath>

namespace kv {

struct PathDrawing {
    QPainterPath cut;      // the cut segments, each a subpath of its points
    QPainterPath lead;     // the leads and the return
    double length = 0.0;   // mm, path_length of the path
    bool outside = false;  // path_outside_area for the area it was made for
};

// The drawing of path on a work area of area_w x area_h mm. The painter paths hold every
// point of every non-empty segment (a repeat included); a segment with a non-finite point is
// added the way QPainterPath::lineTo takes it, skipping that point.
PathDrawing path_drawing(const CutPath& path, double area_w, double area_h);

}  // namespace kv
