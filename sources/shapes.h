// The two basic shapes a user adds without a drawing: a rectangle with optionally rounded
// corners, and a circle or ellipse, as one closed counter-clockwise polyline in mm.
#pragma once

#include "geometry.h"

#include <array>
#include <string>

namespace kv {

// {"kind": "rect" | "ellipse", "w": mm, "h": mm, "r": mm corner radius (rect only, optional)}.
using ShapeParams = Params;

struct ShapeKind {
    const char* key;
    const char* name;
};
inline constexpr std::array<ShapeKind, 2> KINDS = {{{"rect", "Pravoagolnik"}, {"ellipse", "Krug / elipsa"}}};

// One closed counter-clockwise ring in the box (0, 0) - (w, h); points about every 0.5 mm.
Polylines make_shape_polys(const ShapeParams& p);
// "Krug Ø100", "Elipsa 100 x 50", "Pravoagolnik 100 x 50".
std::string shape_name(const ShapeParams& p);

}  // namespace kv
