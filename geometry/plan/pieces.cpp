#include "pieces.h"

#include "parallel.h"
#include "ring_nesting.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <thread>

namespace kv {

namespace {

// _bb and _ring_area of a ring in one pass, by the same operations in the same order.
void box_and_area(const Polyline& ring, Box& box, double& area) {
    if (ring.empty()) {
        box = Box{};
        area = 0.0;
        return;
    }
    Box b{ring[0].x, ring[0].y, ring[0].x, ring[0].y};
    double s = 0.0;
    for (std::size_t k = 1; k < ring.size(); ++k) {
        const Point& p = ring[k - 1];
        const Point& q = ring[k];
        b.minx = q.x < b.minx ? q.x : b.minx;
        b.miny = q.y < b.miny ? q.y : b.miny;
        b.maxx = b.maxx < q.x ? q.x : b.maxx;
        b.maxy = b.maxy < q.y ? q.y : b.maxy;
        s += p.x * q.y - q.x * p.y;
    }
    box = b;
    area = std::abs(s) / 2.0;
}

}  // namespace

namespace {

// Would geos::polygon build these rings without an error: finite coordinates, and each ring
// (closed by it) of at least four points, as GEOS asks of a linear ring?
bool geos_builds(const Polylines& rings) {
    for (const Polyline& r : rings) {
        const bool closes = !r.empty() && !(r.front() == r.back());
        if (r.size() + (closes ? 1 : 0) < 4) return false;
        for (const Point& q : r)
            if (!std::isfinite(q.x) || !std::isfinite(q.y)) return false;
    }
    return true;
}

// The piece's box and material rings (and its GEOS region when kept); none when GEOS cannot
// build its contours. b: the box of its outer ring.
void make_region(Piece& p, const Box& b, bool keep_regions) {
    try {
        Polylines rings{p.outer};
        rings.insert(rings.end(), p.holes.begin(), p.holes.end());
        // Cleaning rings that already form a clean region changes nothing; the check is far
        // cheaper than the zero-distance buffer.
        const bool clean = rings_are_simple(rings);
        // A clean region's box is its outer ring's, which GEOS would find by the same
        // comparisons; only the sign of a zero could differ, so zeros ask GEOS.
        const bool zero = b.minx == 0.0 || b.miny == 0.0 || b.maxx == 0.0 || b.maxy == 0.0;
        // Without a region to keep, a clean region that GEOS would build is never built: on
        // a large drawing that copy of every point costs more than the cleaning check.
        if (!keep_regions && clean && !zero && geos_builds(rings)) {
            p.bounds = b;
            p.material = RegionRings(std::move(rings));
            return;
        }
        geos::Geom g = geos::polygon(p.outer, p.holes);
        if (!clean) g = geos::buffer(g.get(), 0.0);
        if (!geos::is_empty(g.get())) {
            p.bounds = clean && !zero ? b : geos::bounds(g.get());
            p.material = RegionRings(clean ? std::move(rings) : geom_to_polys(g.get()));
            if (keep_regions) p.poly = std::move(g);
        }
    } catch (const geos::Error&) {
        // A contour GEOS cannot build is still cut; it only never counts as material.
    }
}

}  // namespace

std::vector<Piece> _build_pieces(Polylines rings, bool keep_regions) {
    const std::size_t n = rings.size();
    std::vector<std::optional<Box>> boxes(n);
    std::vector<double> areas(n);
    for (std::size_t i = 0; i < n; ++i) {
        Box b;
        box_and_area(rings[i], b, areas[i]);
        boxes[i] = b;
    }
    const Nesting nest = nest_rings(rings, boxes, areas);
    const std::vector<int>& depth = nest.depth;
    const std::vector<std::ptrdiff_t>& parent = nest.parent;

    std::vector<Piece> pieces;
    std::vector<Box> outer_box;  // by piece
    std::vector<std::ptrdiff_t> piece_of(n, -1);
    for (std::size_t i = 0; i < n; ++i) {
        if (depth[i] % 2 != 0) continue;
        piece_of[i] = static_cast<std::ptrdiff_t>(pieces.size());
        outer_box.push_back(*boxes[i]);
        Piece p;
        p.outer = std::move(rings[i]);  // ring i is asked no more from here on
        p.depth = depth[i];
        pieces.push_back(std::move(p));
    }
    // Holes that hold other rings: only there can an item or the wire stand, so only there
    // are clear boxes worth more searching.
    std::vector<char> holds(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        if (parent[i] >= 0) holds[static_cast<std::size_t>(parent[i])] = 1;
    std::vector<std::vector<char>> occupied(pieces.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (depth[i] % 2 == 0 || parent[i] < 0) continue;
        const std::ptrdiff_t k = piece_of[static_cast<std::size_t>(parent[i])];
        if (k < 0) continue;
        pieces[static_cast<std::size_t>(k)].holes.push_back(std::move(rings[i]));
        occupied[static_cast<std::size_t>(k)].push_back(holds[i]);
    }
    // The planner's clear boxes are made while the piece's rings are still at hand in the cache.
    // Pieces are independent: a big drawing's are built on several threads, since a drawing
    // that is not clean yet sends each of them through GEOS's zero-distance buffer. Smaller
    // plans (a sign, most previews) stay on this thread, where starting threads costs more.
    constexpr std::size_t PARALLEL_PIECES = 4096;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int threads = pieces.size() >= PARALLEL_PIECES ? static_cast<int>(std::min(8u, cores)) : 1;
    parallel_for(pieces.size(), threads, [&](std::size_t k) {
        make_region(pieces[k], outer_box[k], keep_regions);
        if (!keep_regions) pieces[k].clear = _clear_boxes(pieces[k], &occupied[k]);
    });
    return pieces;
}

std::vector<Box> _clear_boxes(const Piece& p, const std::vector<char>* occupied) {
    std::vector<Box> out;
    const Polylines& rings = p.material.rings();
    std::size_t points = 0;
    for (const Polyline& r : rings) points += r.size();
    if (p.holes.empty() || p.holes.size() > 8 || points > 4096 || !p.bounds) return out;
    const Box& pb = *p.bounds;
    // Far more than the rounding of any crossing the material measure computes near the box.
    const double tol = 1e-7 * std::max({1.0, std::abs(pb.minx), std::abs(pb.maxx), std::abs(pb.miny), std::abs(pb.maxy)});
    // Is b clear: no edge within half the margin of it, and (all of it then lying on one side
    // of every ring) its centre outside the region?
    const auto clear = [&](const Box& b) {
        if (!(b.minx < b.maxx && b.miny < b.maxy)) return false;
        const Box reach{b.minx - tol / 2, b.miny - tol / 2, b.maxx + tol / 2, b.maxy + tol / 2};
        for (const Polyline& r : rings)
            for (std::size_t i = 0; i + 1 < r.size(); ++i)
                if (segment_meets_box(r[i], r[i + 1], reach)) return false;
        const Point c{(b.minx + b.maxx) / 2.0, (b.miny + b.maxy) / 2.0};
        bool inside = false;
        for (const Polyline& r : rings) inside = inside != point_in_poly(c, r);
        return !inside;
    };
    for (std::size_t k = 0; k < p.holes.size(); ++k) {
        const Box hb = _bb(p.holes[k]);
        const Box b{hb.minx + tol, hb.miny + tol, hb.maxx - tol, hb.maxy - tol};
        if (clear(b)) {
            out.push_back(b);
            continue;
        }
        // A round hole's box reaches past the hole at its corners: the box inscribed in a
        // circle or an ellipse around the same centre (half the sides over the square root
        // of 2) is tried instead, where other rings lie in the hole.
        if (occupied && !(*occupied)[k]) continue;
        const double cx = (hb.minx + hb.maxx) / 2.0, cy = (hb.miny + hb.maxy) / 2.0;
        const double hx = (hb.maxx - hb.minx) / 2.0 * 0.7, hy = (hb.maxy - hb.miny) / 2.0 * 0.7;
        const Box inscribed{cx - hx + tol, cy - hy + tol, cx + hx - tol, cy + hy - tol};
        if (clear(inscribed)) out.push_back(inscribed);
    }
    return out;
}

BoxGrid material_grid(const std::vector<Piece>& pieces) {
    std::vector<std::optional<Box>> boxes;
    boxes.reserve(pieces.size());
    for (const Piece& p : pieces) boxes.push_back(p.bounds);
    return BoxGrid(boxes);
}


double _inside_len(const Point& a, const Point& b, const std::vector<Piece>& pieces) {
    std::vector<std::size_t> all(pieces.size());
    std::iota(all.begin(), all.end(), std::size_t{0});
    MaterialScratch scratch;
    return inside_len_over(a, b, pieces, all, [](double) { return false; }, scratch);
}

double _inside_len(const Point& a, const Point& b, const std::vector<Piece>& pieces, const BoxGrid& grid) {
    MaterialScratch scratch;
    return _inside_len(a, b, pieces, grid, scratch);
}

double _inside_len(const Point& a, const Point& b, const std::vector<Piece>& pieces, const BoxGrid& grid,
                   MaterialScratch& scratch) {
    if (dist(a, b) < ZERO_LEN) return 0.0;
    const Box sb{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    return inside_len_over(a, b, pieces, grid.near(sb), [](double) { return false; }, scratch);
}

std::vector<double> _cum(const Polyline& p) {
    std::vector<double> c;
    c.reserve(p.size());
    if (p.empty()) return c;
    c.push_back(0.0);
    for (std::size_t k = 1; k < p.size(); ++k) {
        const double dx = p[k].x - p[k - 1].x, dy = p[k].y - p[k - 1].y;
        c.push_back(c.back() + std::sqrt(dx * dx + dy * dy));  // hypot is needlessly slow here
    }
    return c;
}

namespace {

Point lerp(const Point& a, const Point& b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// The point at length d inside segment i (fraction clamped to the segment).
Point at_in_segment(const Polyline& p, const std::vector<double>& c, std::size_t i, double d) {
    const double len = c[i + 1] - c[i];
    const double t = len > 0.0 ? std::clamp((d - c[i]) / len, 0.0, 1.0) : 0.0;
    return lerp(p[i], p[i + 1], t);
}

// _ring_start_at with the ring's cumulative lengths already at hand.
Polyline ring_start_with(const Polyline& ring, const std::vector<double>& c, double d) {
    const double L = c.empty() ? 0.0 : c.back();
    if (!(L > 0.0) || ring.size() < 2) return ring;
    d = std::fmod(d, L);
    if (d < 0.0) d += L;
    if (d >= L) d = 0.0;
    const auto it = std::upper_bound(c.begin(), c.end(), d);
    const std::size_t i =
        std::min<std::size_t>(it == c.begin() ? 0 : static_cast<std::size_t>(it - c.begin()) - 1, ring.size() - 2);
    const double len = c[i + 1] - c[i];
    const Point P = lerp(ring[i], ring[i + 1], len > 0.0 ? (d - c[i]) / len : 0.0);
    Polyline out;
    out.reserve(ring.size() + 2);
    out.push_back(P);
    for (std::size_t k = i + 1; k + 1 < ring.size(); ++k) out.push_back(ring[k]);
    for (std::size_t k = 0; k <= i; ++k) out.push_back(ring[k]);
    out.push_back(P);
    return dedupe(out, POINT_EPS);
}

}  // namespace

Polyline _ring_start_at(const Polyline& ring, double d) { return ring_start_with(ring, _cum(ring), d); }

namespace {

// _walk with the ring's cumulative lengths already at hand.
Polyline walk_with(const Polyline& ring, const std::vector<double>& c, double d) {
    Polyline out{ring[0]};
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        if (c[i + 1] < d) {
            out.push_back(ring[i + 1]);
            continue;
        }
        out.push_back(at_in_segment(ring, c, i, d));
        break;
    }
    return dedupe(out, POINT_EPS);
}

}  // namespace

Polyline _walk(const Polyline& ring, double d) {
    if (ring.empty()) return {};
    return walk_with(ring, _cum(ring), d);
}

Polyline _ring_path_to(const Polyline& ring, double d) {
    if (ring.empty()) return {};
    return _ring_path_to(ring, _cum(ring), d);
}

Polyline _ring_path_to(const Polyline& ring, const std::vector<double>& c, double d) {
    if (ring.empty()) return {};
    const double L = c.back();
    if (d < POINT_EPS || L - d < POINT_EPS) return {ring[0]};
    if (d <= L - d) return walk_with(ring, c, d);
    // Backwards: _walk of the reversed ring, whose lengths are summed from the far end, without
    // copying it; the lengths are summed only as far as the walk goes.
    const std::size_t n = ring.size();
    const double want = L - d;
    Polyline out{ring[n - 1]};
    double at = 0.0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const Point& a = ring[n - 1 - i];
        const Point& b = ring[n - 2 - i];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double next = at + std::sqrt(dx * dx + dy * dy);
        if (next < want) {
            out.push_back(b);
            at = next;
            continue;
        }
        const double len = next - at;
        const double t = len > 0.0 ? std::clamp((want - at) / len, 0.0, 1.0) : 0.0;
        out.push_back(lerp(a, b, t));
        break;
    }
    return dedupe(out, POINT_EPS);
}

namespace {

// _split_path of a non-empty path whose cumulative lengths are at hand.
Polylines split_with(const Polyline& path, const std::vector<double>& c, const std::vector<double>& ds) {
    Polylines parts;
    parts.reserve(ds.size() + 1);
    const std::size_t last = path.size() - 1;
    std::size_t k = 0;
    Polyline cur{path[0]};
    for (double d : ds) {
        while (k < last && c[k + 1] <= d) cur.push_back(path[++k]);
        const Point cut = k < last ? at_in_segment(path, c, k, d) : path[last];
        cur.push_back(cut);
        parts.push_back(dedupe(cur, POINT_EPS));
        cur = {cut};
    }
    for (std::size_t j = k + 1; j <= last; ++j) cur.push_back(path[j]);
    parts.push_back(dedupe(cur, POINT_EPS));
    return parts;
}

}  // namespace

Polylines _split_path(const Polyline& path, const std::vector<double>& ds) {
    if (path.empty()) return Polylines(ds.size() + 1);
    return split_with(path, _cum(path), ds);
}

PieceCut _cut_piece(const Piece& piece, double where) {
    PieceCut out;
    out.ring = _ring_start_at(piece.outer, where);
    out.entry = out.ring.empty() ? Point{} : out.ring[0];
    if (piece.holes.empty()) {
        out.segments.push_back({SegKind::cut, out.ring});
        return out;
    }
    const LineIndex outer_ix(out.ring);
    const double L = outer_ix.length();

    struct Channel {
        double d;   // mouth, along the rotated outer contour
        double dh;  // the hole's nearest point, along the hole
        std::size_t hole;
    };
    std::vector<Channel> ch;
    ch.reserve(piece.holes.size());
    std::vector<LineIndex> hole_ixs;  // their lengths serve the holes' rotation too
    hole_ixs.reserve(piece.holes.size());
    for (std::size_t k = 0; k < piece.holes.size(); ++k) {
        const LineIndex& hole_ix = hole_ixs.emplace_back(piece.holes[k]);
        auto [a, h, seg_a, seg_h] = nearest_pair(outer_ix, hole_ix);
        // The segments the points lie on only hint the projections, which stay exact searches.
        const double da = outer_ix.project(a, &seg_a);
        // Never start a channel exactly at the entry point: the cut must leave it first.
        const double d = std::max(0.001, std::min(da, L - 0.001));
        ch.push_back({d, hole_ix.project(h, &seg_h), k});
    }
    std::stable_sort(ch.begin(), ch.end(), [](const Channel& x, const Channel& y) { return x.d < y.d; });
    std::vector<double> ds;
    ds.reserve(ch.size());
    for (const Channel& c : ch) ds.push_back(c.d);
    // The index's lengths are the ones _split_path would compute.
    Polylines parts = out.ring.empty() ? Polylines(ds.size() + 1) : split_with(out.ring, outer_ix.cum(), ds);

    // The parts move into the segments: each is needed once.
    out.segments.reserve(4 * ch.size() + 1);
    for (std::size_t k = 0; k < ch.size(); ++k) {
        const Point A = parts[k].back();
        if (parts[k].size() >= 2) out.segments.push_back({SegKind::cut, std::move(parts[k])});
        Polyline hr = ring_start_with(piece.holes[ch[k].hole], hole_ixs[ch[k].hole].cum(), ch[k].dh);
        const Point H = hr[0];
        out.segments.push_back({SegKind::lead, {A, H}});
        out.segments.push_back({SegKind::cut, std::move(hr)});
        out.segments.push_back({SegKind::lead, {H, A}});
    }
    if (parts.back().size() >= 2) out.segments.push_back({SegKind::cut, std::move(parts.back())});
    return out;
}

}  // namespace kv
