// The geometric vocabulary of the whole program: point lists, placed cut objects and the
// planner's wire path, with the small functions every other module uses. No Qt here.
#pragma once

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace kv {

// Target chord length when curves are flattened on import (mm).
inline constexpr double SEG_LEN = 0.5;
// End points closer than this are joined into one line on import (mm).
inline constexpr double JOIN_TOL = 0.05;
// Tolerance of the line simplification after import and text outlining (mm).
inline constexpr double SIMPLIFY_TOL = 0.01;
// Two points closer than this are the same point (mm).
inline constexpr double POINT_EPS = 1e-6;
// A length below this counts as zero (mm).
inline constexpr double ZERO_LEN = 1e-9;

struct Point {
    double x = 0.0;  // mm
    double y = 0.0;  // mm, Y up
    friend bool operator==(const Point&, const Point&) = default;
};

// An ordered list of points; a ring repeats its first point as its last and keeps its order.
using Polyline = std::vector<Point>;
using Polylines = std::vector<Polyline>;

// (min x, min y, max x, max y) in mm.
struct Box {
    double minx = 0.0, miny = 0.0, maxx = 0.0, maxy = 0.0;
    friend bool operator==(const Box&, const Box&) = default;
};

// What the wire does along a segment: cuts the drawing's contour, leads through the foam to or
// between contours, or returns to the start point at the end.
enum class SegKind { cut, lead, return_ };

// One element of a planned wire path; points has at least two points (they may coincide).
struct PathSegment {
    SegKind kind;
    Polyline points;
    friend bool operator==(const PathSegment&, const PathSegment&) = default;
};

// Segments in wire order; each begins where the previous one ended. Empty: nothing to cut.
using CutPath = std::vector<PathSegment>;

// Parameter records (text, shapes) are string-keyed maps so they go to JSON unchanged, their
// keys in the order they were made or read (a record written in its defaults' order stays so).
using Params = nlohmann::ordered_json;

// One placed object on the work area. Copies are deep: the object owns all its lists.
struct CutObject {
    Polylines base;              // contours in the object's own frame, bbox starting at (0, 0)
    std::string name;
    double x = 0.0, y = 0.0;     // mm, lower-left corner of the transformed bbox on the area
    double sx = 1.0, sy = 1.0;   // signed scale along the base axes; negative mirrors
    double rot = 0.0;            // degrees, counter-clockwise, applied after scaling
    std::optional<Params> text;  // text parameters of a text object, absent otherwise
    std::vector<CutObject> parts;  // the objects a welded/composed object was made from
    Point parts_origin{};        // mm, area position of the welded contours' corner at weld time

    CutObject() = default;
    // Moves the contours so that their bounding box starts at (0, 0).
    CutObject(std::string name, Polylines polys);

    // The linear transform: scale along the base axes, then rotate about the base origin.
    Polylines _xf(const Polylines& polys) const;
    // _xf(base) moved so that its bbox starts at (0, 0); what the canvas item draws.
    Polylines local() const;
    // local() moved by (x, y): the contours as they lie on the work area.
    Polylines world() const;
    // Base-frame contours placed exactly where the same points of base land.
    Polylines base_to_world(const Polylines& polys) const;
    // (width, height) of local(); (0, 0) without points.
    std::array<double, 2> size() const;
};

double dist(const Point& a, const Point& b);
bool is_closed(const Polyline& p);
// p without consecutive repeats: a point enters only when it lies more than eps from the
// last point that entered.
Polyline dedupe(const Polyline& p, double eps = POINT_EPS);
// Over all points of all polylines; (0, 0, 0, 0) when there is no point at all.
Box bbox(const Polylines& polys);
// Do the closed boxes a and b meet (false when either holds a NaN)?
inline bool boxes_meet(const Box& a, const Box& b) {
    return a.minx <= b.maxx && b.minx <= a.maxx && a.miny <= b.maxy && b.miny <= a.maxy;
}
// Does segment p-q meet the closed box b? Separating axes: the box's two and the segment's
// normal. Inline: clear and sealed boxes test every edge of a ring with it.
inline bool segment_meets_box(const Point& p, const Point& q, const Box& b) {
    if (std::max(p.x, q.x) < b.minx || std::min(p.x, q.x) > b.maxx || std::max(p.y, q.y) < b.miny ||
        std::min(p.y, q.y) > b.maxy)
        return false;
    const double dx = q.x - p.x, dy = q.y - p.y;
    const auto side = [&](double x, double y) { return dx * (y - p.y) - dy * (x - p.x); };
    const double s1 = side(b.minx, b.miny), s2 = side(b.maxx, b.miny), s3 = side(b.minx, b.maxy), s4 = side(b.maxx, b.maxy);
    return !((s1 > 0 && s2 > 0 && s3 > 0 && s4 > 0) || (s1 < 0 && s2 < 0 && s3 < 0 && s4 < 0));
}
// Box of the points first..last (inclusive) of a non-empty range of p; hot loops use it on
// runs of a ring, so it is inline.
inline Box bbox_range(const Polyline& p, std::size_t first, std::size_t last) {
    Box b{p[first].x, p[first].y, p[first].x, p[first].y};
    for (std::size_t k = first + 1; k <= last; ++k) {
        b.minx = p[k].x < b.minx ? p[k].x : b.minx;
        b.miny = p[k].y < b.miny ? p[k].y : b.miny;
        b.maxx = b.maxx < p[k].x ? p[k].x : b.maxx;
        b.maxy = b.maxy < p[k].y ? p[k].y : b.maxy;
    }
    return b;
}
// Every point of the path in order, joints once (dedupe with 1e-6).
Polyline path_points(const CutPath& path);
// Length of path_points in mm.
double path_length(const CutPath& path);

// Translates every point by (dx, dy).
Polylines translated(const Polylines& polys, double dx, double dy);
// The same, moved in place: no copy of the points.
Polylines translated(Polylines&& polys, double dx, double dy);

}  // namespace kv
