// Drawing import: SVG and DXF files to polylines in mm (Y up), with loose lines joined,
// simplified, and open marks dropped whenever the drawing has closed contours.
#pragma once

#include "geometry.h"

#include <stdexcept>
#include <string>

namespace kv {

// A drawing could not be read; what() is the user-facing message.
class ImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// SVG length unit: 96 px per inch (mm per px).
inline constexpr double SVG_PX_MM = 25.4 / 96.0;
// DXF curves are flattened so that no curve point lies farther than this from its chords
// (drawing units, before unit scaling).
inline constexpr double DXF_FLATTEN_TOL = 0.02;
// Points farther than this from the origin are treated as broken input and dropped (mm).
inline constexpr double MAX_COORD = 1e7;
// One file may yield at most this many points in total; beyond it the file is refused.
inline constexpr std::size_t MAX_POINTS = 5'000'000;

// A drawing as it comes onto the work area: its cut-ready contours and how many open lines
// (marks, crosses) were left out because the drawing has closed contours.
struct Drawing {
    Polylines contours;
    int dropped = 0;  // open polylines left out
};

// The cut-ready contours of a drawing: reader, join, simplify, closed ones only when any.
// Throws ImportError.
Drawing load_drawing(const std::string& path);
// The same contours without the count.
Polylines load_file(const std::string& path);
// The raw polylines of one file in mm, not joined or simplified. Throw ImportError.
Polylines load_svg(const std::string& path);
Polylines load_dxf(const std::string& path);
// The same readers on a document already in memory (the fuzzers and tests use these).
Polylines parse_svg(std::string text);
Polylines parse_dxf(const std::string& text);

// Closed contours (input order, then chains in the order they closed), then open chains.
Polylines join_polylines(const Polylines& polys, double tol = JOIN_TOL);
// The same result by the literal ordered scan, quadratic; kept to check the indexed one.
Polylines _join_polylines_scan(const Polylines& polys, double tol = JOIN_TOL);
// Douglas-Peucker (GEOS) per polyline of at least 3 points; end points always kept.
Polylines simplify(const Polylines& polys, double tol = SIMPLIFY_TOL);

}  // namespace kv
