#include "regions.h"

#include "parallel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace kv {

namespace {

// One cleaned closed contour.
struct Atom {
    geos::Geom geom;   // the contour's polygon after a zero buffer
    Box box;
    bool simple;       // a single polygon without holes: just its ring
    Polyline ring;     // the exterior ring when simple
};

Box grow(const Box& b, double d) { return {b.minx - d, b.miny - d, b.maxx + d, b.maxy + d}; }

// Do segments pq and rs meet, or come within about eps of each other? Errs towards yes,
// which only sends a pair to the symmetric differences.
bool segments_meet(const Point& p, const Point& q, const Point& r, const Point& s, double eps) {
    auto orient = [](const Point& a, const Point& b, const Point& c) {
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    };
    const double lpq = std::max(std::abs(q.x - p.x), std::abs(q.y - p.y));
    const double lrs = std::max(std::abs(s.x - r.x), std::abs(s.y - r.y));
    const double e1 = eps * lrs, e2 = eps * lpq;
    const double d1 = orient(r, s, p), d2 = orient(r, s, q), d3 = orient(p, q, r), d4 = orient(p, q, s);
    const bool straddle1 = (d1 <= e1 && d2 >= -e1) || (d1 >= -e1 && d2 <= e1);
    const bool straddle2 = (d3 <= e2 && d4 >= -e2) || (d3 >= -e2 && d4 <= e2);
    return straddle1 && straddle2;
}

// Do two rings cross or touch? Only segments inside the boxes' common part can meet.
bool rings_meet(const Polyline& a, const Polyline& b, const Box& ba, const Box& bb, double eps) {
    const Box common = grow({std::max(ba.minx, bb.minx), std::max(ba.miny, bb.miny), std::min(ba.maxx, bb.maxx),
                             std::min(ba.maxy, bb.maxy)}, eps);
    auto pick = [&](const Polyline& r, std::vector<std::pair<Box, std::size_t>>& out) {
        for (std::size_t i = 0; i + 1 < r.size(); ++i) {
            const Box sb{std::min(r[i].x, r[i + 1].x), std::min(r[i].y, r[i + 1].y), std::max(r[i].x, r[i + 1].x),
                         std::max(r[i].y, r[i + 1].y)};
            if (boxes_meet(sb, common)) out.push_back({grow(sb, eps), i});
        }
    };
    std::vector<std::pair<Box, std::size_t>> sa, sb;
    pick(a, sa);
    if (sa.empty()) return false;
    pick(b, sb);
    if (sb.empty()) return false;
    auto by_minx = [](const auto& u, const auto& v) { return u.first.minx < v.first.minx; };
    std::sort(sa.begin(), sa.end(), by_minx);
    std::sort(sb.begin(), sb.end(), by_minx);
    // sweep over x: each segment of a against the segments of b whose x range it reaches
    for (const auto& [boxa, i] : sa) {
        for (std::size_t k = 0; k < sb.size() && sb[k].first.minx <= boxa.maxx; ++k) {
            const auto& [boxb, j] = sb[k];
            if (!boxes_meet(boxa, boxb)) continue;
            if (segments_meet(a[i], a[i + 1], b[j], b[j + 1], 1e-9)) return true;
        }
    }
    return false;
}

struct UnionFind {
    std::vector<std::size_t> up;
    explicit UnionFind(std::size_t n) : up(n) {
        for (std::size_t i = 0; i < n; ++i) up[i] = i;
    }
    std::size_t find(std::size_t i) {
        while (up[i] != i) i = up[i] = up[up[i]];
        return i;
    }
    void join(std::size_t a, std::size_t b) { up[find(a)] = find(b); }
};

// Symmetric differences as a balanced tree: each input takes part in log n overlays.
geos::Geom xor_all(std::vector<geos::Geom> gs) {
    while (gs.size() > 1) {
        std::vector<geos::Geom> next;
        next.reserve((gs.size() + 1) / 2);
        for (std::size_t i = 0; i + 1 < gs.size(); i += 2) next.push_back(geos::sym_difference(gs[i].get(), gs[i + 1].get()));
        if (gs.size() % 2) next.push_back(std::move(gs.back()));
        gs = std::move(next);
    }
    return gs.empty() ? geos::Geom{} : std::move(gs[0]);
}

double signed_area(const Polyline& r) {
    double s = 0.0;
    for (std::size_t i = 0; i + 1 < r.size(); ++i) s += r[i].x * r[i + 1].y - r[i + 1].x * r[i].y;
    return s / 2.0;
}

// GEOS's overlays give shells clockwise and holes counter-clockwise; assembled polygons follow.
Polyline oriented(Polyline r, bool clockwise) {
    if ((signed_area(r) < 0) != clockwise) std::reverse(r.begin(), r.end());
    return r;
}

// Is the closed ring simple: no repeated points, no two segments meeting except neighbours
// at their shared end, not folding back onto itself, and some area? Errs towards no, which
// only sends the ring through GEOS's cleaning.
bool ring_is_simple(const Polyline& r, double eps) {
    const std::size_t m = r.size() - 1;  // segments; r.back() == r.front()
    if (m < 3 || std::abs(signed_area(r)) <= eps) return false;
    for (std::size_t i = 0; i < m; ++i)
        if (r[i] == r[i + 1]) return false;
    struct Seg {
        Box box;
        std::size_t i;
    };
    std::vector<Seg> segs(m);
    for (std::size_t i = 0; i < m; ++i)
        segs[i] = {grow({std::min(r[i].x, r[i + 1].x), std::min(r[i].y, r[i + 1].y), std::max(r[i].x, r[i + 1].x),
                         std::max(r[i].y, r[i + 1].y)},
                        eps),
                   i};
    std::sort(segs.begin(), segs.end(), [](const Seg& a, const Seg& b) { return a.box.minx < b.box.minx; });
    auto orient = [](const Point& a, const Point& b, const Point& c) {
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    };
    std::vector<const Seg*> active;
    for (const Seg& s : segs) {
        std::size_t keep = 0;
        for (std::size_t k = 0; k < active.size(); ++k) {
            const Seg& t = *active[k];
            if (t.box.maxx < s.box.minx) continue;
            active[keep++] = &t;
            if (!boxes_meet(s.box, t.box)) continue;
            const std::size_t a = std::min(s.i, t.i), b = std::max(s.i, t.i);
            const bool neighbours = b == a + 1 || (a == 0 && b == m - 1);
            if (!neighbours) {
                if (segments_meet(r[a], r[a + 1], r[b], r[b + 1], 1e-9)) return false;
                continue;
            }
            // neighbours share one end; they must not run back along each other
            const std::size_t first = (a == 0 && b == m - 1) ? b : a, second = first == b ? a : b;
            const Point& p = r[first];
            const Point& q = r[first + 1];  // the shared point
            const Point& t2 = r[second + 1];
            const double cr = orient(p, q, t2);
            const double dot = (q.x - p.x) * (t2.x - q.x) + (q.y - p.y) * (t2.y - q.y);
            const double len = dist(p, q) * dist(q, t2);
            if (dot < 0 && std::abs(cr) <= 1e-9 * len) return false;
        }
        active.resize(keep);
        active.push_back(&s);
    }
    return true;
}

// One closed contour cleaned; nothing when it is open or its cleaned region is empty.
std::optional<Atom> clean_atom(const Polyline& p) {
    if (!is_closed(p)) return std::nullopt;
    // A simple ring is already clean: the zero buffer would give the same point set.
    const Box b = _bb(p);
    const double eps = std::max({1.0, std::abs(b.minx), std::abs(b.maxx), std::abs(b.miny), std::abs(b.maxy)}) * 1e-12;
    Polyline ring = p;
    ring.back() = ring.front();
    if (ring_is_simple(ring, eps)) {
        ring = oriented(std::move(ring), true);
        geos::Geom g = geos::polygon(ring);
        return Atom{std::move(g), b, true, std::move(ring)};
    }
    geos::Geom cleaned = geos::buffer(geos::polygon(p).get(), 0.0);
    if (geos::is_empty(cleaned.get())) return std::nullopt;
    Atom a{std::move(cleaned), {}, false, {}};
    a.box = geos::bounds(a.geom.get());
    if (geos::type_of(a.geom.get()) == geos::Type::Polygon && geos::num_interior_rings(a.geom.get()) == 0) {
        a.simple = true;
        a.ring = geos::exterior_ring(a.geom.get());
    }
    return a;
}

// The cleaned contours in input order, each cleaned on whichever of `threads` threads takes it.
std::vector<Atom> clean_atoms(const Polylines& polys, int threads) {
    std::vector<std::optional<Atom>> cleaned(polys.size());
    parallel_for(polys.size(), threads, [&](std::size_t i) { cleaned[i] = clean_atom(polys[i]); });
    std::vector<Atom> atoms;
    for (std::optional<Atom>& a : cleaned)
        if (a) atoms.push_back(std::move(*a));
    return atoms;
}

// The polygons of g (g itself when it is one), with their boxes.
void polygons_of(const GEOSGeom_t* g, std::uint32_t source, std::vector<std::pair<Box, std::uint32_t>>& out) {
    if (geos::is_empty(g)) return;
    if (geos::type_of(g) == geos::Type::Polygon) {
        out.push_back({geos::bounds(g), source});
        return;
    }
    for (int k = 0; k < geos::num_members(g); ++k) {
        const GEOSGeom_t* m = geos::member(g, k);
        if (geos::type_of(m) == geos::Type::Polygon && !geos::is_empty(m)) out.push_back({geos::bounds(m), source});
    }
}

// Pieces per thread's turn when their polygons' boxes are measured or their geometry freed.
constexpr std::size_t PIECE_BATCH = 256;

// Do boxes of polygons from two different pieces meet (within eps)? The boxes are measured on
// the threads, each batch's in piece order, and put together in that order.
bool pieces_meet(const std::vector<geos::Geom>& pieces, double eps, int threads) {
    const std::size_t batches = (pieces.size() + PIECE_BATCH - 1) / PIECE_BATCH;
    std::vector<std::vector<std::pair<Box, std::uint32_t>>> found(batches);
    parallel_for(batches, threads, [&](std::size_t b) {
        for (std::size_t i = b * PIECE_BATCH; i < std::min(pieces.size(), (b + 1) * PIECE_BATCH); ++i)
            polygons_of(pieces[i].get(), static_cast<std::uint32_t>(i), found[b]);
    });
    std::vector<std::pair<Box, std::uint32_t>> boxes;
    for (const auto& f : found) boxes.insert(boxes.end(), f.begin(), f.end());
    std::sort(boxes.begin(), boxes.end(), [](const auto& a, const auto& b) { return a.first.minx < b.first.minx; });
    std::vector<std::size_t> active;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const Box g = grow(boxes[i].first, eps);
        std::size_t keep = 0;
        for (std::size_t k = 0; k < active.size(); ++k) {
            const std::size_t j = active[k];
            if (boxes[j].first.maxx + eps < boxes[i].first.minx) continue;
            active[keep++] = j;
            if (boxes[j].second != boxes[i].second && boxes_meet(g, boxes[j].first)) return true;
        }
        active.resize(keep);
        active.push_back(i);
    }
    return false;
}

// The symmetric difference of the pieces. When no polygon of one piece comes near a polygon of
// another, the pieces are disjoint and their symmetric difference is every polygon as it is, in
// order: put together directly, without GEOS's overlay of everything with everything (which grew
// with the whole drawing although the pieces lie apart). Otherwise the balanced tree.
geos::Geom xor_pieces(std::vector<geos::Geom> pieces, double eps, int threads) {
    const std::size_t n = pieces.size();
    if (n <= 1 || pieces_meet(pieces, eps, threads)) return xor_all(std::move(pieces));
    // The polygons in order: a polygon piece as it is, a collection's polygon members copied
    // (GEOS cannot hand a member out of its collection), the copies made and the collections
    // freed on the threads.
    std::vector<geos::Geom> out;
    std::vector<std::pair<std::size_t, int>> copies;  // (piece, member) for each slot of out still empty
    std::vector<std::size_t> slot;                    // out's index of each copy
    for (std::size_t i = 0; i < n; ++i) {
        const GEOSGeom_t* g = pieces[i].get();
        if (geos::is_empty(g)) continue;
        if (geos::type_of(g) == geos::Type::Polygon) {
            out.push_back(std::move(pieces[i]));
            continue;
        }
        for (int k = 0; k < geos::num_members(g); ++k) {
            const GEOSGeom_t* m = geos::member(g, k);
            if (geos::type_of(m) != geos::Type::Polygon || geos::is_empty(m)) continue;
            copies.push_back({i, k});
            slot.push_back(out.size());
            out.emplace_back();
        }
    }
    parallel_for((copies.size() + PIECE_BATCH - 1) / PIECE_BATCH, threads, [&](std::size_t b) {
        for (std::size_t c = b * PIECE_BATCH; c < std::min(copies.size(), (b + 1) * PIECE_BATCH); ++c)
            out[slot[c]] = geos::clone(geos::member(pieces[copies[c].first].get(), copies[c].second));
    });
    parallel_for((n + PIECE_BATCH - 1) / PIECE_BATCH, threads, [&](std::size_t b) {
        for (std::size_t i = b * PIECE_BATCH; i < std::min(n, (b + 1) * PIECE_BATCH); ++i) pieces[i].reset();
    });
    pieces.clear();
    if (out.empty()) return geos::empty_polygon();
    if (out.size() == 1) return std::move(out[0]);
    return geos::multi_polygon(std::move(out));
}

}  // namespace

namespace {

// How the atoms lie to each other, found by a sweep over x of their boxes: boundaries that meet
// (or anything not a plain ring) join one component; a clean pair whose boxes nest may be a
// containment, kept as an (inner, outer) candidate.
struct AtomLinks {
    UnionFind components;
    std::vector<std::pair<std::size_t, std::size_t>> nested;
};

AtomLinks link_atoms(const std::vector<Atom>& atoms, double eps) {
    const std::size_t n = atoms.size();
    AtomLinks links{UnionFind(n), {}};
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return atoms[a].box.minx < atoms[b].box.minx; });
    std::vector<std::size_t> active;
    for (std::size_t oi : order) {
        const Atom& a = atoms[oi];
        const Box ga = grow(a.box, eps);
        std::size_t keep = 0;
        for (std::size_t k = 0; k < active.size(); ++k) {
            const std::size_t oj = active[k];
            const Atom& b = atoms[oj];
            if (b.box.maxx + eps < a.box.minx) continue;  // behind the sweep for good
            active[keep++] = oj;
            if (!boxes_meet(ga, b.box)) continue;
            if (!a.simple || !b.simple || rings_meet(a.ring, b.ring, a.box, b.box, eps)) {
                links.components.join(oi, oj);
            } else if (_bb_inside(a.box, b.box)) {
                links.nested.push_back({oi, oj});
            } else if (_bb_inside(b.box, a.box)) {
                links.nested.push_back({oj, oi});
            }
        }
        active.resize(keep);
        active.push_back(oi);
    }
    return links;
}

// The free rings (plain rings meeting no other boundary) as polygons: depth = how many free
// rings enclose one, its parent the one enclosing it a level up; even depths are shells, odd
// ones their parent's holes. A shell without holes whose ring is already clockwise is its
// atom's polygon, point for point: handed on instead of built again. The others are built on
// the threads. Null when there is no free ring.
geos::Geom free_ring_polygons(std::vector<Atom>& atoms, const std::vector<char>& free_ring,
                              const std::vector<std::pair<std::size_t, std::size_t>>& nested, int threads) {
    const std::size_t n = atoms.size();
    std::vector<int> depth(n, 0);
    std::vector<std::pair<std::size_t, std::size_t>> encl;
    for (const auto& [in, out] : nested) {
        if (!free_ring[in] || !free_ring[out]) continue;
        if (point_in_poly(atoms[in].ring[0], atoms[out].ring)) {
            ++depth[in];
            encl.push_back({in, out});
        }
    }
    std::vector<std::size_t> parent(n, n);
    for (const auto& [in, out] : encl)
        if (depth[out] == depth[in] - 1) parent[in] = out;

    std::vector<Polylines> holes(n);
    for (std::size_t i = 0; i < n; ++i)
        if (free_ring[i] && depth[i] % 2 == 1 && parent[i] < n) holes[parent[i]].push_back(oriented(atoms[i].ring, false));
    std::vector<std::size_t> shells;
    for (std::size_t i = 0; i < n; ++i)
        if (free_ring[i] && depth[i] % 2 == 0) shells.push_back(i);
    std::vector<geos::Geom> polygons(shells.size());
    parallel_for(shells.size(), threads, [&](std::size_t k) {
        const std::size_t i = shells[k];
        if (holes[i].empty() && signed_area(atoms[i].ring) < 0)
            polygons[k] = std::move(atoms[i].geom);
        else
            polygons[k] = geos::polygon(oriented(atoms[i].ring, true), holes[i]);
    });
    if (polygons.empty()) return {};
    if (polygons.size() == 1) return std::move(polygons[0]);
    return geos::multi_polygon(std::move(polygons));
}

}  // namespace

geos::Geom polys_to_geom(const Polylines& polys, int threads) {
    std::vector<Atom> atoms = clean_atoms(polys, threads);
    const std::size_t n = atoms.size();
    if (n == 0) return {};
    if (n == 1) return std::move(atoms[0].geom);

    double scale = 0.0;
    for (const Atom& a : atoms)
        scale = std::max({scale, std::abs(a.box.minx), std::abs(a.box.maxx), std::abs(a.box.miny), std::abs(a.box.maxy)});
    const double eps = std::max(scale, 1.0) * 1e-12;
    AtomLinks links = link_atoms(atoms, eps);
    UnionFind& uf = links.components;

    std::vector<std::size_t> size(n, 0);
    for (std::size_t i = 0; i < n; ++i) ++size[uf.find(i)];
    std::vector<char> free_ring(n, 0);
    for (std::size_t i = 0; i < n; ++i) free_ring[i] = atoms[i].simple && size[uf.find(i)] == 1;

    std::vector<geos::Geom> pieces;
    if (geos::Geom free = free_ring_polygons(atoms, free_ring, links.nested, threads)) pieces.push_back(std::move(free));
    // Components of meeting boundaries: symmetric differences among their own members only.
    // Each atom's geometry is handed on, not copied, and freed with its component's result.
    std::vector<std::vector<geos::Geom>> comps(n);
    for (std::size_t i = 0; i < n; ++i)
        if (!free_ring[i]) comps[uf.find(i)].push_back(std::move(atoms[i].geom));
    atoms.clear();
    for (auto& c : comps)
        if (!c.empty()) pieces.push_back(xor_all(std::move(c)));
    return xor_pieces(std::move(pieces), eps, threads);
}

geos::Geom _polys_to_geom_chain(const Polylines& polys) {
    geos::Geom region;
    for (const Polyline& p : polys) {
        if (!is_closed(p)) continue;
        geos::Geom cleaned = geos::buffer(geos::polygon(p).get(), 0.0);
        if (geos::is_empty(cleaned.get())) continue;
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
        out.push_back(geos::exterior_ring(g));
        const int holes = geos::num_interior_rings(g);
        for (int h = 0; h < holes; ++h) out.push_back(geos::interior_ring(g, h));
    }
    return out;
}

namespace {

// The members of a multi-polygon in groups whose buffers by d may meet: members whose grown
// boxes stay apart have disjoint buffers. Groups in the order of their roots.
std::vector<std::vector<int>> buffer_groups(const GEOSGeom_t* region, double d) {
    const int n = geos::num_members(region);
    std::vector<Box> boxes(static_cast<std::size_t>(n));
    double scale = 1.0;
    for (int i = 0; i < n; ++i) {
        const Box b = geos::bounds(geos::member(region, i));
        scale = std::max({scale, std::abs(b.minx), std::abs(b.maxx), std::abs(b.miny), std::abs(b.maxy)});
        boxes[static_cast<std::size_t>(i)] = b;
    }
    const double margin = std::max(d, 0.0) + 1e-9 * scale;
    for (Box& b : boxes) b = grow(b, margin);
    std::vector<std::size_t> order(boxes.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return boxes[a].minx < boxes[b].minx; });
    UnionFind uf(boxes.size());
    std::vector<std::size_t> active;
    for (std::size_t i : order) {
        std::size_t keep = 0;
        for (std::size_t k = 0; k < active.size(); ++k) {
            const std::size_t j = active[k];
            if (boxes[j].maxx < boxes[i].minx) continue;
            active[keep++] = j;
            if (boxes_meet(boxes[i], boxes[j])) uf.join(i, j);
        }
        active.resize(keep);
        active.push_back(i);
    }
    std::vector<std::vector<int>> groups(boxes.size());
    for (int i = 0; i < n; ++i) groups[uf.find(static_cast<std::size_t>(i))].push_back(i);
    groups.erase(std::remove_if(groups.begin(), groups.end(), [](const auto& g) { return g.empty(); }), groups.end());
    return groups;
}

// The rings of one group's buffer: what the whole buffer's polygons of this group give.
Polylines buffer_group(const GEOSGeom_t* region, const std::vector<int>& g, double d) {
    geos::Geom b;
    if (g.size() == 1) {
        b = geos::buffer(geos::member(region, g[0]), d, 8);
    } else {
        std::vector<geos::Geom> members;
        for (int i : g) members.push_back(geos::clone(geos::member(region, i)));
        b = geos::buffer(geos::multi_polygon(std::move(members)).get(), d, 8);
    }
    return geom_to_polys(b.get());
}

// The buffer's rings of a region, piece by piece: each group of nearby members (buffer_groups)
// is buffered on its own, up to `threads` at a time. The same point set as buffering the whole,
// without GEOS relating every piece's rings to every other's; the rings come in group order, so
// the count of threads changes nothing. The region's members are only read by the workers, and
// their boxes, which GEOS computes on first use, are all known before the workers start.
Polylines buffer_region(const GEOSGeom_t* region, double d, int threads) {
    if (geos::type_of(region) != geos::Type::MultiPolygon) {
        const geos::Geom b = geos::buffer(region, d, 8);
        return geom_to_polys(b.get());
    }
    const std::vector<std::vector<int>> groups = buffer_groups(region, d);
    std::vector<Polylines> rings(groups.size());
    parallel_for(groups.size(), threads, [&](std::size_t i) { rings[i] = buffer_group(region, groups[i], d); });
    Polylines out;
    for (Polylines& r : rings) {
        out.insert(out.end(), std::make_move_iterator(r.begin()), std::make_move_iterator(r.end()));
        Polylines().swap(r);
    }
    return out;
}

}  // namespace

Polylines apply_kerf(const Polylines& polys, double kerf, int threads) {
    if (std::abs(kerf) < 1e-9) return polys;
    geos::Geom region = polys_to_geom(polys, threads);
    if (!region) return polys;
    Polylines out = buffer_region(region.get(), kerf / 2.0, threads);
    region.reset();
    for (const Polyline& p : polys)
        if (!is_closed(p)) out.push_back(p);
    return out;
}

KerfBase kerf_base(const Polylines& polys, int threads) {
    KerfBase b{polys_to_geom(polys, threads), {}};
    for (const Polyline& p : polys)
        if (!is_closed(p)) b.open.push_back(p);
    return b;
}

Polylines offset_base(const KerfBase& base, double kerf, int threads) {
    Polylines out = buffer_region(base.region.get(), kerf / 2.0, threads);
    out.insert(out.end(), base.open.begin(), base.open.end());
    return out;
}

bool point_in_poly(const Point& p, const Polyline& ring) {
    bool inside = false;
    const std::size_t n = ring.size();
    for (std::size_t i = 0, j = n ? n - 1 : 0; i < n; j = i++) {
        const Point& a = ring[i];
        const Point& b = ring[j];
        if ((a.y > p.y) != (b.y > p.y)) {
            const double xc = b.x + (p.y - b.y) * (a.x - b.x) / (a.y - b.y);
            if (p.x < xc) inside = !inside;
        }
    }
    return inside;
}

double _ring_area(const Polyline& ring) {
    double s = 0.0;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) s += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
    return std::abs(s) / 2.0;
}

Box _bb(const Polyline& ring) { return ring.empty() ? Box{} : bbox_range(ring, 0, ring.size() - 1); }


}  // namespace kv
