/*
 * Converts between closed polylines and GEOS regions to offset outlines by a kerf, and adds plain
 * ring tests that work without GEOS. Closed rings merge into one region, which is buffered and
 * flattened back into a list of rings. Open polylines never enter a region; apply_kerf appends
 * them unchanged after the offset rings.
 */
#include "regions.h"

#include <algorithm>
#include <cmath>

namespace kv {

geos::Geom polys_to_geom(const Polylines& polys) {
    geos::Geom region;
    for (const Polyline& p : polys) {
        if (!is_closed(p)) continue;
        geos::Geom cleaned = geos::buffer(geos::polygon(p).get(), 0.0);
        if (geos::is_empty(cleaned.get())) continue;
        // Nesting parity decides what is filled, in whatever order rings arrive: a 4x4 square
        // inside a 10x10 one leaves area 84.
        region = region ? geos::sym_difference(region.get(), cleaned.get()) : std::move(cleaned);
    }
    return region;
}

Polylines geom_to_polys(const GEOSGeom_t* region) {
    Polylines out;
    if (!region) return out;
    const geos::Type t = geos::type_of(region);
    const bool multi = t == geos::Type::MultiPolygon || t == geos::Type::Collection ||
                       t == geos::Type::MultiLineString || t == geos::Type::MultiPoint;
    const int n = multi ? geos::num_members(region) : 1;
    for (int i = 0; i < n; ++i) {
        const GEOSGeom_t* g = multi ? geos::member(region, i) : region;
        if (geos::is_empty(g) || geos::type_of(g) != geos::Type::Polygon) continue;
        // Holes follow their exterior unmarked, so callers must recover nesting themselves.
        out.push_back(geos::exterior_ring(g));
        const int holes = geos::num_interior_rings(g);
        for (int h = 0; h < holes; ++h) out.push_back(geos::interior_ring(g, h));
    }
    return out;
}

Polylines apply_kerf(const Polylines& polys, double kerf) {
    if (std::abs(kerf) < 1e-9) return polys;
    geos::Geom region = polys_to_geom(polys);
    if (!region) return polys;
    // Half the kerf goes on each side: at 0.2, a 10-wide square becomes 10.2 and its holes shrink.
    geos::Geom grown = geos::buffer(region.get(), kerf / 2.0, 8);
    Polylines out = geom_to_polys(grown.get());
    for (const Polyline& p : polys)
        if (!is_closed(p)) out.push_back(p);
    return out;
}

bool point_in_poly(const Point& p, const Polyline& ring) {
    bool inside = false;
    const std::size_t n = ring.size();
    for (std::size_t i = 0, j = n ? n - 1 : 0; i < n; j = i++) {
        const Point& a = ring[i];
        const Point& b = ring[j];
        // The half-open test counts a shared vertex once and skips horizontal edges, so the
        // division below never sees zero.
        if ((a.y > p.y) != (b.y > p.y)) {
            const double xc = b.x + (p.y - b.y) * (a.x - b.x) / (a.y - b.y);
            if (p.x < xc) inside = !inside;
        }
    }
    return inside;
}

double _ring_area(const Polyline& ring) {
    double s = 0.0;
    // No wraparound edge is added, so the ring must repeat its first point.
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) s += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
    return std::abs(s) / 2.0;
}

Box _bb(const Polyline& ring) {
    if (ring.empty()) return {};
    Box b{ring[0].x, ring[0].y, ring[0].x, ring[0].y};
    for (const Point& q : ring) {
        b.minx = std::min(b.minx, q.x);
        b.miny = std::min(b.miny, q.y);
        b.maxx = std::max(b.maxx, q.x);
        b.maxy = std::max(b.maxy, q.y);
    }
    return b;
}

// Bounds are inclusive: equal boxes lie inside each other.
bool _bb_inside(const Box& a, const Box& b) {
    return a.minx >= b.minx && a.miny >= b.miny && a.maxx <= b.maxx && a.maxy <= b.maxy;
}

}  // namespace kv
