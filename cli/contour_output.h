// How import, trace and text print contours: the polylines as JSON, the count of closed ones
// and the bounding box as readable ranges.
#pragma once

#include "gcode.h"
#include "geometry.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

namespace kv::cli {

// [[[x, y], ...], ...]
inline nlohmann::json polylines_json(const Polylines& polys) {
    nlohmann::json out = nlohmann::json::array();
    for (const Polyline& p : polys) {
        nlohmann::json line = nlohmann::json::array();
        for (const Point& q : p) line.push_back({q.x, q.y});
        out.push_back(std::move(line));
    }
    return out;
}

inline std::size_t closed_count(const Polylines& polys) {
    std::size_t n = 0;
    for (const Polyline& p : polys) n += is_closed(p);
    return n;
}

// "x MIN ... MAX, y MIN ... MAX mm (W x H mm)": three decimals, never "-0.000", any locale.
inline std::string box_text(const Polylines& polys) {
    const Box b = bbox(polys);
    return "x " + _f(b.minx) + " ... " + _f(b.maxx) + ", y " + _f(b.miny) + " ... " + _f(b.maxy) + " mm (" +
           _f(b.maxx - b.minx) + " x " + _f(b.maxy - b.miny) + " mm)";
}

}  // namespace kv::cli
