// Generated drawings that stress the planner's material measure: a line of "O"s standing on one
// bar (one piece with a hole per letter), squares and circles nested inside each other, and groups of
// overlapping and self-crossing contours that the kerf's symmetric differences must resolve.
#pragma once

#include "regions.h"

#include <cmath>
#include <vector>

namespace kv::bench {

inline Polyline circle(double cx, double cy, double r, int n) {
    Polyline p;
    for (int i = 0; i < n; ++i) p.push_back({cx + r * std::cos(2 * M_PI * i / n), cy + r * std::sin(2 * M_PI * i / n)});
    p.push_back(p.front());
    return p;
}

inline Polyline square(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

// n letters "O" (10 mm wide, 12 mm apart) in one line on a bar along their feet: one outer
// contour around bar and letters, and each letter's counter a hole in it.
inline Polylines o_line_on_bar(int n) {
    std::vector<geos::Geom> parts;
    for (int i = 0; i < n; ++i) parts.push_back(geos::polygon(circle(12.0 * i, 10.0, 5.0, 48)));
    parts.push_back(geos::polygon(square(-2.0, 0.0, 12.0 * (n - 1) + 2.0, 6.0)));
    const geos::Geom outline = geos::unary_union(geos::collection(std::move(parts)).get());
    Polylines out = geom_to_polys(outline.get());
    for (int i = 0; i < n; ++i) out.push_back(circle(12.0 * i, 10.0, 3.0, 32));
    return out;
}

// n squares around one centre, 2 mm apart: pieces inside pieces, every second one a hole.
inline Polylines nested_squares(int n) {
    Polylines out;
    for (int k = n - 1; k >= 0; --k) {
        const double h = 5.0 + 2.0 * k;
        out.push_back(square(-h, -h, h, h));
    }
    return out;
}

// n circles around one centre, 2 mm apart: round pieces inside round pieces, every second
// one a hole.
inline Polylines concentric_rings(int n) {
    Polylines out;
    for (int k = n - 1; k >= 0; --k) out.push_back(circle(0.0, 0.0, 5.0 + 2.0 * k, 64));
    return out;
}

// n groups 30 mm apart in rows of 20, each of three overlapping circles and a bow tie: contours
// whose boundaries cross, so the even-odd region is made by symmetric differences.
inline Polylines crossing_groups(int n) {
    Polylines out;
    for (int i = 0; i < n; ++i) {
        const double x = 30.0 * (i % 20), y = 30.0 * (i / 20);
        out.push_back(circle(x + 6, y + 8, 5, 40));
        out.push_back(circle(x + 12, y + 8, 5, 40));
        out.push_back(circle(x + 9, y + 13, 5, 40));
        out.push_back({{x, y}, {x + 8, y + 5}, {x + 8, y}, {x, y + 5}, {x, y}});
    }
    return out;
}

}  // namespace kv::bench
