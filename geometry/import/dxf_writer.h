// Writing a small DXF drawing (circles and closed lightweight polylines) with the same DXF
// library the reader uses; the self-test draws its sample with it.
#pragma once

#include "geometry.h"

#include <string>
#include <vector>

namespace kv {

struct DxfCircle {
    Point centre;
    double radius = 0.0;  // drawing units
};

// Writes an AutoCAD 2000 drawing holding the circles and the polylines (closed) in modelspace.
// Throws ImportError when the file cannot be written.
void write_dxf(const std::string& path, const std::vector<DxfCircle>& circles, const Polylines& closed_polylines);

}  // namespace kv
