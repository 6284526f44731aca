// The one boundary to GEOS: owned geometries, one reentrant context per thread, and GEOS
// failures turned into exceptions carrying GEOS's own message. Only geos_wrap.cpp sees geos_c.h.
#pragma once

#include <string>

#include "geometry.h"

#include <memory>
#include <stdexcept>
#include <utility>

struct GEOSGeom_t;
struct GEOSContextHandle_HS;

namespace kv::geos {

// A GEOS operation failed; what() is GEOS's message.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Handle = GEOSContextHandle_HS*;
// The calling thread's context, made on first use and freed when the thread ends.
Handle context();
// The GEOS library version at run time, e.g. "3.11.1-CAPI-1.17.1".
std::string version();

// Frees with the freeing thread's context: every context shares GEOS's one default geometry
// factory, so a geometry made on a worker thread may be handed to another thread (used by one
// thread at a time) and freed there, after the worker and its context are gone.
struct Deleter {
    void operator()(GEOSGeom_t* g) const;
};
// An owned geometry; empty (null) stands for "absent".
using Geom = std::unique_ptr<GEOSGeom_t, Deleter>;

// Geometry type ids as GEOS numbers them.
enum class Type { Point = 0, LineString = 1, LinearRing = 2, Polygon = 3, MultiPoint = 4,
                  MultiLineString = 5, MultiPolygon = 6, Collection = 7 };

// Construction. Rings are closed here if the input is not; non-finite points are refused.
Geom polygon(const Polyline& shell, const Polylines& holes = {});
Geom line_string(const Polyline& pts);
Geom point(const Point& p);
Geom empty_polygon();
Geom multi_polygon(std::vector<Geom> polys);  // takes ownership of polygon members
Geom collection(std::vector<Geom> members);   // a geometry collection of the members
Geom clone(const GEOSGeom_t* g);

// Set operations and constructive operations.
Geom buffer(const GEOSGeom_t* g, double distance, int quadsegs = 8);  // round caps and joins
Geom sym_difference(const GEOSGeom_t* a, const GEOSGeom_t* b);
Geom union_of(const GEOSGeom_t* a, const GEOSGeom_t* b);
Geom unary_union(const GEOSGeom_t* g);
Geom difference(const GEOSGeom_t* a, const GEOSGeom_t* b);
Geom intersection(const GEOSGeom_t* a, const GEOSGeom_t* b);
Geom simplify(const GEOSGeom_t* g, double tolerance);                   // Douglas-Peucker
Geom topology_preserving_simplify(const GEOSGeom_t* g, double tolerance);

// Measures and predicates.
bool is_empty(const GEOSGeom_t* g);
Type type_of(const GEOSGeom_t* g);
double area(const GEOSGeom_t* g);
double length(const GEOSGeom_t* g);
Box bounds(const GEOSGeom_t* g);  // (0,0,0,0) for an empty geometry
bool intersects(const GEOSGeom_t* a, const GEOSGeom_t* b);
bool contains(const GEOSGeom_t* a, const GEOSGeom_t* b);
// Closest points of a and b: first on a, second on b.
std::pair<Point, Point> nearest_points(const GEOSGeom_t* a, const GEOSGeom_t* b);
// Distance along the line to the point of the line nearest p.
double project(const GEOSGeom_t* line, const Point& p);
// The point at distance d along the line (clamped to the line).
Point interpolate(const GEOSGeom_t* line, double d);
// Length of the part of a segment (or line) that lies inside a polygonal geometry.
double intersection_length(const GEOSGeom_t* line, const GEOSGeom_t* region);

// GEOS's exact orientation of c relative to the line a -> b: 1 left (counter-clockwise),
// -1 right, 0 collinear.
int orientation_index(const Point& a, const Point& b, const Point& c);

// Members of a multi-geometry or collection (the geometry itself counts as one otherwise).
int num_members(const GEOSGeom_t* g);
const GEOSGeom_t* member(const GEOSGeom_t* g, int i);  // borrowed from g
// A polygon's rings as closed point lists.
Polyline exterior_ring(const GEOSGeom_t* polygon);
int num_interior_rings(const GEOSGeom_t* polygon);
Polyline interior_ring(const GEOSGeom_t* polygon, int i);
// The coordinates of a point, line string or ring.
Polyline coords(const GEOSGeom_t* g);

}  // namespace kv::geos
