/*
 * Wraps GEOS's reentrant C functions so that raw pointers and status codes become Geom owners,
 * plain values or a thrown Error. The handle for these calls comes from context(), and GEOS
 * reports its errors into the same thread's ThreadContext, where fail() picks the text up once a
 * wrapper has seen the bad result. Going in, points pass through make_seq to become rings and
 * lines; coming back, seq_points copies them out into a Polyline. New geometries go to a Geom,
 * mostly through own(), while members and rings looked up inside a geometry stay borrowed from it.
 */
#include "geos_wrap.h"

#define GEOS_USE_ONLY_R_API
#include <geos_c.h>

#include <cmath>
#include <string>
#include <vector>

namespace kv::geos {
namespace {

// GEOS keeps this object's address for its error handler, so an instance must stay where it was
// built; tc() ensures that by holding it as a thread_local.
struct ThreadContext {
    Handle h = nullptr;
    std::string message;  // the last error GEOS reported on this thread

    ThreadContext() {
        h = GEOS_init_r();
        GEOSContext_setErrorMessageHandler_r(
            h, [](const char* msg, void* self) { static_cast<ThreadContext*>(self)->message = msg; }, this);
    }
    ~ThreadContext() { GEOS_finish_r(h); }
};

ThreadContext& tc() {
    thread_local ThreadContext c;
    return c;
}

// Takes the stored message and clears it before throwing, so a later failure that GEOS gives no
// text for is not reported with this one's words. Without a message the text is built from what:
// "polygon" gives "GEOS: polygon failed".
[[noreturn]] void fail(const char* what) {
    std::string m = tc().message;
    tc().message.clear();
    throw Error(m.empty() ? std::string("GEOS: ") + what + " failed" : m);
}

Geom own(GEOSGeometry* g, const char* what) {
    if (!g) fail(what);
    return Geom(g, Deleter{});
}

// Packs the points as x, y pairs and has GEOS copy them into a new sequence, which the caller must
// hand on or destroy. With close set, three distinct corners A, B, C become A, B, C, A: n is 4 and
// 8 doubles are written. A ring already ending on its first point, or an empty list, gets nothing
// added.
GEOSCoordSequence* make_seq(const Polyline& pts, bool close) {
    const bool add = close && !pts.empty() && !(pts.front() == pts.back());
    const std::size_t n = pts.size() + (add ? 1 : 0);
    // Every piece's contours pass here: one buffer per thread, filled through a pointer.
    thread_local std::vector<double> xy;
    // The buffer grows but does not shrink, so it may hold stale values beyond 2 * n; GEOS is told
    // n and reads no further. The write pointer is taken after the resize, which may move the
    // storage.
    if (xy.size() < 2 * n) xy.resize(2 * n);
    double* out = xy.data();
    bool finite = true;
    for (const Point& p : pts) {
        // The single & gathers the result without a branch per point; the test after the loop
        // still comes before GEOS sees the coordinates.
        finite &= std::isfinite(p.x) & std::isfinite(p.y);
        *out++ = p.x;
        *out++ = p.y;
    }
    if (!finite) throw Error("GEOS: non-finite coordinate");
    if (add) {
        *out++ = pts.front().x;
        *out++ = pts.front().y;
    }
    GEOSCoordSequence* s = GEOSCoordSeq_copyFromBuffer_r(context(), xy.data(), static_cast<unsigned>(n), 0, 0);
    if (!s) fail("coordinate sequence");
    return s;
}

GEOSGeometry* make_ring(const Polyline& pts) {
    GEOSCoordSequence* s = make_seq(pts, true);
    GEOSGeometry* r = GEOSGeom_createLinearRing_r(context(), s);  // takes s, also on failure
    if (!r) fail("linear ring");
    return r;
}

// Copies the coordinates out, so the result does not depend on s. The buffer is interleaved: for n
// = 2 it holds x0, y0, x1, y1, and i = 1 reads entries 2 and 3. An empty sequence skips the copy
// and gives an empty list.
Polyline seq_points(const GEOSCoordSequence* s) {
    unsigned n = 0;
    if (!GEOSCoordSeq_getSize_r(context(), s, &n)) fail("coordinate sequence size");
    std::vector<double> xy(static_cast<std::size_t>(n) * 2);
    if (n && !GEOSCoordSeq_copyToBuffer_r(context(), s, xy.data(), 0, 0)) fail("coordinate copy");
    Polyline out(n);
    for (unsigned i = 0; i < n; ++i) out[i] = {xy[2 * i], xy[2 * i + 1]};
    return out;
}

}  // namespace

Handle context() { return tc().h; }

void Deleter::operator()(GEOSGeom_t* g) const {
    if (g) GEOSGeom_destroy_r(context(), g);
}

Geom polygon(const Polyline& shell, const Polylines& holes) {
    GEOSGeometry* s = make_ring(shell);
    std::vector<GEOSGeometry*> hs;
    // With the room reserved, push_back does not reallocate, so a ring just made cannot be lost to
    // a failed allocation.
    hs.reserve(holes.size());
    // The rings are raw pointers without an owner until GEOS takes them for the polygon, so if a
    // hole is refused, the shell and the holes made so far are freed by hand.
    try {
        for (const Polyline& h : holes) hs.push_back(make_ring(h));
    } catch (...) {
        GEOSGeom_destroy_r(context(), s);
        for (GEOSGeometry* h : hs) GEOSGeom_destroy_r(context(), h);
        throw;
    }
    return own(GEOSGeom_createPolygon_r(context(), s, hs.data(), static_cast<unsigned>(hs.size())), "polygon");
}

Geom line_string(const Polyline& pts) {
    return own(GEOSGeom_createLineString_r(context(), make_seq(pts, false)), "line string");
}

Geom point(const Point& p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) throw Error("GEOS: non-finite coordinate");
    return own(GEOSGeom_createPointFromXY_r(context(), p.x, p.y), "point");
}

Geom empty_polygon() { return own(GEOSGeom_createEmptyPolygon_r(context()), "empty polygon"); }

// GEOS takes over the geometries but not the array that lists them, so raw can be a local vector.
// Each Geom must then let go of its pointer, or the member would be freed twice.
static Geom make_collection(int type, std::vector<Geom> members) {
    std::vector<GEOSGeometry*> raw;
    raw.reserve(members.size());
    for (Geom& m : members) raw.push_back(m.get());
    GEOSGeometry* c = GEOSGeom_createCollection_r(context(), type, raw.data(), static_cast<unsigned>(raw.size()));
    if (!c) fail("collection");
    for (Geom& m : members) (void)m.release();  // now owned by the collection
    return Geom(c, Deleter{});
}

Geom multi_polygon(std::vector<Geom> polys) { return make_collection(GEOS_MULTIPOLYGON, std::move(polys)); }
Geom collection(std::vector<Geom> members) { return make_collection(GEOS_GEOMETRYCOLLECTION, std::move(members)); }
Geom clone(const GEOSGeom_t* g) { return own(GEOSGeom_clone_r(context(), g), "clone"); }

Geom buffer(const GEOSGeom_t* g, double distance, int quadsegs) {
    return own(GEOSBuffer_r(context(), g, distance, quadsegs), "buffer");
}
Geom sym_difference(const GEOSGeom_t* a, const GEOSGeom_t* b) {
    return own(GEOSSymDifference_r(context(), a, b), "symmetric difference");
}
Geom union_of(const GEOSGeom_t* a, const GEOSGeom_t* b) { return own(GEOSUnion_r(context(), a, b), "union"); }
Geom unary_union(const GEOSGeom_t* g) { return own(GEOSUnaryUnion_r(context(), g), "unary union"); }
Geom difference(const GEOSGeom_t* a, const GEOSGeom_t* b) {
    return own(GEOSDifference_r(context(), a, b), "difference");
}
Geom intersection(const GEOSGeom_t* a, const GEOSGeom_t* b) {
    return own(GEOSIntersection_r(context(), a, b), "intersection");
}
Geom simplify(const GEOSGeom_t* g, double tolerance) { return own(GEOSSimplify_r(context(), g, tolerance), "simplify"); }
Geom topology_preserving_simplify(const GEOSGeom_t* g, double tolerance) {
    return own(GEOSTopologyPreserveSimplify_r(context(), g, tolerance), "topology preserving simplify");
}

bool is_empty(const GEOSGeom_t* g) {
    const char r = GEOSisEmpty_r(context(), g);
    // GEOS predicates answer 0 for false, 1 for true and 2 for an exception, so a plain conversion
    // to bool would turn a failure into true. intersects and contains follow the same rule.
    if (r == 2) fail("isEmpty");
    return r == 1;
}

Type type_of(const GEOSGeom_t* g) {
    const int t = GEOSGeomTypeId_r(context(), g);
    if (t < 0) fail("type id");
    // The cast holds because Type uses GEOS's own numbers; the two must stay in step.
    return static_cast<Type>(t);
}

double area(const GEOSGeom_t* g) {
    double a = 0.0;
    if (!GEOSArea_r(context(), g, &a)) fail("area");
    return a;
}

double length(const GEOSGeom_t* g) {
    double l = 0.0;
    if (!GEOSLength_r(context(), g, &l)) fail("length");
    return l;
}

Box bounds(const GEOSGeom_t* g) {
    // An empty geometry has no extent to ask for, so it is answered here instead of ending in
    // fail().
    if (is_empty(g)) return {};
    Box b;
    if (!GEOSGeom_getXMin_r(context(), g, &b.minx) || !GEOSGeom_getYMin_r(context(), g, &b.miny) ||
        !GEOSGeom_getXMax_r(context(), g, &b.maxx) || !GEOSGeom_getYMax_r(context(), g, &b.maxy))
        fail("bounds");
    return b;
}

bool intersects(const GEOSGeom_t* a, const GEOSGeom_t* b) {
    const char r = GEOSIntersects_r(context(), a, b);
    if (r == 2) fail("intersects");
    return r == 1;
}

bool contains(const GEOSGeom_t* a, const GEOSGeom_t* b) {
    const char r = GEOSContains_r(context(), a, b);
    if (r == 2) fail("contains");
    return r == 1;
}

namespace {
// An owned coordinate sequence, for the calls that hand one back.
struct SeqDeleter {
    // Kept from creation, so the sequence has to be destroyed while that context still exists,
    // unlike a Geom, whose Deleter looks up the context of the freeing thread.
    Handle h;
    void operator()(GEOSCoordSequence* s) const { GEOSCoordSeq_destroy_r(h, s); }
};
using Seq = std::unique_ptr<GEOSCoordSequence, SeqDeleter>;
}  // namespace

std::pair<Point, Point> nearest_points(const GEOSGeom_t* a, const GEOSGeom_t* b) {
    Seq s(GEOSNearestPoints_r(context(), a, b), SeqDeleter{context()});
    if (!s) fail("nearest points");
    const Polyline pts = seq_points(s.get());
    if (pts.size() != 2) throw Error("GEOS: nearest points of an empty geometry");
    return {pts[0], pts[1]};
}

double project(const GEOSGeom_t* line, const Point& p) {
    Geom pt = point(p);
    const double d = GEOSProject_r(context(), line, pt.get());
    // A distance along the line cannot be negative, so a negative value signals an error.
    if (d < 0) fail("project");
    return d;
}

Point interpolate(const GEOSGeom_t* line, double d) {
    Geom pt = own(GEOSInterpolate_r(context(), line, d), "interpolate");
    double x = 0, y = 0;
    if (!GEOSGeomGetX_r(context(), pt.get(), &x) || !GEOSGeomGetY_r(context(), pt.get(), &y)) fail("interpolate");
    return {x, y};
}

// Overlays first and measures what is left: a line from x = 0 to 10 across a square spanning x = 4
// to 7 gives 3. No overlap gives an empty geometry and length 0.
double intersection_length(const GEOSGeom_t* line, const GEOSGeom_t* region) {
    Geom i = intersection(line, region);
    return length(i.get());
}

int orientation_index(const Point& a, const Point& b, const Point& c) {
    const int r = GEOSOrientationIndex_r(context(), a.x, a.y, b.x, b.y, c.x, c.y);
    // The valid answers are -1, 0 and 1, which leaves 2 free to mean an exception. For a = (0,0),
    // b = (1,0), c = (0,1) the result is 1.
    if (r == 2) fail("orientation index");
    return r;
}

int num_members(const GEOSGeom_t* g) {
    const int n = GEOSGetNumGeometries_r(context(), g);
    if (n < 0) fail("number of geometries");
    return n;
}

const GEOSGeom_t* member(const GEOSGeom_t* g, int i) {
    const GEOSGeometry* m = GEOSGetGeometryN_r(context(), g, i);
    if (!m) fail("member geometry");
    return m;
}

Polyline coords(const GEOSGeom_t* g) {
    // This sequence still belongs to g, so it is not wrapped in Seq as the one in nearest_points
    // is.
    const GEOSCoordSequence* s = GEOSGeom_getCoordSeq_r(context(), g);
    if (!s) fail("coordinates");
    return seq_points(s);
}

Polyline exterior_ring(const GEOSGeom_t* polygon) {
    const GEOSGeometry* r = GEOSGetExteriorRing_r(context(), polygon);
    if (!r) fail("exterior ring");
    // The ring is borrowed from the polygon, but coords copies its points, so the returned list
    // may outlive the polygon.
    return coords(r);
}

int num_interior_rings(const GEOSGeom_t* polygon) {
    const int n = GEOSGetNumInteriorRings_r(context(), polygon);
    if (n < 0) fail("number of interior rings");
    return n;
}

Polyline interior_ring(const GEOSGeom_t* polygon, int i) {
    const GEOSGeometry* r = GEOSGetInteriorRingN_r(context(), polygon, i);
    if (!r) fail("interior ring");
    return coords(r);
}

std::string version() { return GEOSversion(); }

}  // namespace kv::geos
