// TEMPORARY STAND-IN (delete at merge): the import branch provides the real geometry/import.h
// with this same declaration. Drawing import: an SVG or DXF file as polylines in mm, Y up.
#pragma once

#include "geometry.h"

#include <string>

namespace kv {

// Throws an exception derived from std::runtime_error whose what() is the user's message.
Polylines load_file(const std::string& path);

}  // namespace kv
