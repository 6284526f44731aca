#include "planner.h"

#include "entry_search.h"
#include "near_pieces.h"
#include "planner_detail.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

namespace kv {

using namespace planner_detail;

namespace {

// The spine is taken (and turned round in place): on a large drawing it is as long as the path.
void add_return(CutPath& segs, Polyline spine) {
    std::reverse(spine.begin(), spine.end());
    Polyline back = dedupe(spine, POINT_EPS);
    Polyline().swap(spine);
    if (back.size() >= 2) segs.push_back({SegKind::return_, std::move(back)});
}


}  // namespace

std::vector<const Piece*> _order_rows(const std::vector<const Piece*>& items, const Point& c) {
    std::vector<const Piece*> out;
    if (items.empty()) return out;
    const std::size_t n = items.size();
    std::vector<Box> box(n);
    std::vector<double> cx(n), cy(n);
    for (std::size_t i = 0; i < n; ++i) {
        box[i] = geom_box(*items[i]);
        const Point m = centre(box[i]);
        cx[i] = m.x;
        cy[i] = m.y;
    }
    std::vector<std::size_t> by_y(n);
    std::iota(by_y.begin(), by_y.end(), std::size_t{0});
    std::stable_sort(by_y.begin(), by_y.end(), [&](std::size_t a, std::size_t b) { return cy[a] < cy[b]; });

    struct Row {
        double lo, hi;  // never grows once opened
        std::vector<std::size_t> members;
    };
    std::vector<Row> rows;
    for (std::size_t i : by_y) {
        auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.lo <= cy[i] && cy[i] <= r.hi; });
        if (row == rows.end()) rows.push_back({box[i].miny, box[i].maxy, {i}});
        else row->members.push_back(i);
    }
    const double mean_x = std::accumulate(cx.begin(), cx.end(), 0.0) / static_cast<double>(n);
    const double mean_y = std::accumulate(cy.begin(), cy.end(), 0.0) / static_cast<double>(n);
    if (c.y > mean_y) std::reverse(rows.begin(), rows.end());
    bool ltr = c.x <= mean_x;
    out.reserve(n);
    for (Row& r : rows) {
        if (ltr)
            std::stable_sort(r.members.begin(), r.members.end(), [&](std::size_t a, std::size_t b) { return cx[a] < cx[b]; });
        else
            std::stable_sort(r.members.begin(), r.members.end(), [&](std::size_t a, std::size_t b) { return cx[a] > cx[b]; });
        for (std::size_t i : r.members) out.push_back(items[i]);
        ltr = !ltr;  // plough: the next row runs the other way
    }
    return out;
}

namespace {

// _best_entry with the current ring's index at hand (plan_path keeps it for the walk along it).
Entry best_entry_from(const Piece& item, const Point& c, const LineIndex* ring_ix, const std::vector<Piece>& pieces,
                      const BoxGrid& grid, const NearPieces& near_ix, const Piece* ring_piece, EntryBuffers& buf) {
    MaterialScratch& scratch = buf.material;  // for every candidate move measured below
    const Polyline* current_ring = ring_ix ? &ring_ix->line() : nullptr;
    std::size_t hint = std::numeric_limits<std::size_t>::max();  // neighbouring samples lie near
    // The exit on the current ring nearest to P, or c itself without a ring.
    const auto exit_for = [&](const Point& P, double& dE) {
        if (!ring_ix) {
            dE = 0.0;
            return c;
        }
        dE = ring_ix->project(P, &hint);
        return ring_ix->point_at(dE);
    };
    const auto move_cost = [&](const Point& E, const Point& P) {
        return MATERIAL_COST * _inside_len(E, P, pieces, grid, scratch) + LENGTH_COST * dist(E, P);
    };

    Entry best;
    if (item.kind == "open") {
        const Point ends[2] = {item.pts.front(), item.pts.back()};
        for (int e = 0; e < 2; ++e) {
            Entry cand;
            cand.E = exit_for(ends[e], cand.dE);
            cand.cost = move_cost(cand.E, ends[e]);
            cand.last_end = e == 1;
            if (e == 0 || cand.cost < best.cost) best = cand;  // the first end wins a tie
        }
        return best;
    }

    LazySamples s(item.outer, 2.0, 16.0, 300.0, buf.samples);
    std::vector<Point>& E = buf.E;
    std::vector<double>& dE = buf.dE;
    std::vector<double>& base = buf.base;
    E.assign(s.n, Point{});
    dE.assign(s.n, 0.0);
    base.assign(s.n, 0.0);
    const auto exact = [&](std::size_t k) {
        E[k] = exit_for(s[k], dE[k]);
        base[k] = LENGTH_COST * dist(E[k], s[k]);
    };
    std::pair<double, std::size_t> found{std::numeric_limits<double>::infinity(), 0};
    // Every candidate move lies within the box of the item and the source.
    const Box src = current_ring ? _bb(*current_ring) : Box{c.x, c.y, c.x, c.y};
    const Box around = join(src, _bb(item.outer));
    const std::vector<std::size_t>& near = buf.near;
    // Pieces inside the holes of the ring's own piece lie where no move from the ring goes.
    if (ring_piece && current_ring)
        sealed_boxes(*current_ring, src, ring_piece->clear, item.outer, buf.sealed);
    else
        buf.sealed.clear();
    near_ix.gather(around, buf.sealed, buf.near, buf.near_box);
    const auto material = [&](std::size_t j, double b, double best_total) {
        return MATERIAL_COST * inside_len_boxed(E[j], s[j], pieces, near, buf.near_box, b, best_total, scratch);
    };
    if (!ring_ix) {
        for (std::size_t k = 0; k < s.n; ++k) exact(k);
        found = cheapest(base, material, buf);
    } else {
        // Projections are the costly part. Samples come in runs of REP; the first of a run gets
        // a lower bound from the ring's box before anything is projected, and is projected only
        // when that bound can still compete. The others get a lower bound from the runs' first
        // samples (a distance changes no faster than the point moves) and are projected only
        // when that bound comes up for examination. The candidates examined and their order
        // stay exactly those of a full evaluation.
        constexpr std::size_t REP = 8;
        const Box& rb = src;
        std::vector<double>& dR = buf.dR;  // heads: a lower bound of the distance to the ring (mm), exact once projected
        dR.assign(s.n, 0.0);
        for (std::size_t k = 0; k < s.n; k += REP) {
            const Point& P = s[k];
            const double dx = P.x < rb.minx ? rb.minx - P.x : P.x > rb.maxx ? P.x - rb.maxx : 0.0;
            const double dy = P.y < rb.miny ? rb.miny - P.y : P.y > rb.maxy ? P.y - rb.maxy : 0.0;
            dR[k] = std::sqrt(dx * dx + dy * dy);
        }
        const auto project_sample = [&](std::size_t k) {
            exact(k);
            if (k % REP == 0) dR[k] = base[k] / LENGTH_COST;
        };
        found = cheapest_lazy(s.n, base, [&](std::size_t r) {
            return LENGTH_COST * dR[r] * (1.0 - 1e-9) - 1e-9;
        }, [&](std::size_t k) {
            const std::size_t r0 = k - k % REP, r1 = r0 + REP;
            double lb = dR[r0] - dist(s[k], s[r0]);
            if (r1 < s.n) lb = std::max(lb, dR[r1] - dist(s[k], s[r1]));
            return std::max(0.0, LENGTH_COST * lb * (1.0 - 1e-12) - 1e-12);
        }, [&](std::size_t r0) {
            // A sample between two heads lies less than REP steps of arc from each.
            const double span = static_cast<double>(REP) * s.L / static_cast<double>(s.n);
            double lb = dR[r0] - span;
            if (r0 + REP < s.n) lb = std::max(lb, dR[r0 + REP] - span);
            return LENGTH_COST * lb * (1.0 - 1e-9) - 1e-9;
        }, REP, project_sample, material, buf);
    }
    const auto [cost, k] = found;
    best.cost = cost;
    best.where = s.n ? static_cast<double>(k) * s.L / static_cast<double>(s.n) : 0.0;
    best.dE = s.n ? dE[k] : 0.0;
    best.E = s.n ? E[k] : c;
    return best;
}

}  // namespace

Entry _best_entry(const Piece& item, const Point& c, const Polyline* current_ring, const std::vector<Piece>& pieces,
                  const BoxGrid& grid) {
    std::optional<LineIndex> ring_ix;
    if (current_ring) ring_ix.emplace(*current_ring);
    EntryBuffers buf;
    return best_entry_from(item, c, ring_ix ? &*ring_ix : nullptr, pieces, grid, NearPieces(pieces), nullptr, buf);
}

CutPath plan_path(const Polylines& polys, const Point& start, bool return_home, const std::string& mode,
                  double margin) {
    Polylines closed, open;
    for (const Polyline& p : polys) {
        Polyline q = dedupe(p, POINT_EPS);
        if (q.size() < 2) continue;
        (is_closed(q) ? closed : open).push_back(std::move(q));
    }
    std::vector<Piece> work = _build_pieces(std::move(closed), false);
    // The ordering needs only each line's box: the lines themselves (as many points as the
    // drawing) are freed at once. Building them still refuses what GEOS refuses.
    const auto keep_box = [](Piece& p, const Polyline& line) {
        p.ls = geos::line_string(line);
        p.line_bounds = geos::bounds(p.ls.get());
        p.ls.reset();
    };
    // A piece with a region orders by that region's box, and its outer ring is one GEOS
    // builds (finite, closed, four points at least): the line is needed only for the others.
    for (Piece& p : work)
        if (!p.bounds) keep_box(p, p.outer);
    for (Polyline& q : open) {
        Piece p;
        p.kind = "open";
        keep_box(p, q);
        p.pts = std::move(q);
        work.push_back(std::move(p));
    }
    if (work.empty()) return {};
    const BoxGrid grid = material_grid(work);

    if (mode == "top" || mode == "bottom") {
        MaterialScratch scratch;
        for (Piece& p : work) p.material.index_columns(scratch);  // every entry is a vertical move
        SeparatePlan sp = _plan_separate(work, start, mode == "top", margin, grid);
        std::vector<Piece>().swap(work);  // the pieces' regions and indices are done with
        if (return_home && !sp.segments.empty()) add_return(sp.segments, std::move(sp.spine));
        return std::move(sp.segments);
    }

    CutPath segs;
    Point cur = start;
    std::optional<Polyline> ring;  // the last piece's finished outer cut, starting at its entry
    std::optional<LineIndex> ring_ix;  // over *ring
    const Piece* ring_piece = nullptr;  // whose outer contour *ring is
    Polyline spine{start};
    const NearPieces near_ix(work);
    EntryBuffers entry_buf;
    // Deepest first: islands before the pieces around them; in list order within a depth.
    std::vector<const Piece*> by_depth;
    by_depth.reserve(work.size());
    for (const Piece& p : work) by_depth.push_back(&p);
    std::stable_sort(by_depth.begin(), by_depth.end(), [](const Piece* a, const Piece* b) { return a->depth > b->depth; });
    for (std::size_t first = 0, last = 0; first < by_depth.size(); first = last) {
        while (last < by_depth.size() && by_depth[last]->depth == by_depth[first]->depth) ++last;
        const std::vector<const Piece*> items(by_depth.begin() + static_cast<std::ptrdiff_t>(first),
                                              by_depth.begin() + static_cast<std::ptrdiff_t>(last));
        for (const Piece* item : _order_rows(items, cur)) {
            const Entry e = best_entry_from(*item, cur, ring ? &*ring_ix : nullptr, work, grid, near_ix, ring ? ring_piece : nullptr,
                                           entry_buf);
            if (ring) {
                Polyline travel = _ring_path_to(*ring, ring_ix->cum(), e.dE);
                cur = travel.back();
                if (travel.size() >= 2) {
                    spine.insert(spine.end(), travel.begin() + 1, travel.end());
                    segs.push_back({SegKind::lead, std::move(travel)});
                }
            }
            if (item->kind == "open") {
                const Polyline stroke = e.last_end ? reversed(item->pts) : item->pts;
                if (dist(cur, stroke.front()) > POINT_EPS) segs.push_back({SegKind::lead, {cur, stroke.front()}});
                spine.insert(spine.end(), stroke.begin(), stroke.end());
                segs.push_back({SegKind::cut, stroke});
                cur = stroke.back();
                ring_ix.reset();
                ring.reset();
                continue;
            }
            PieceCut pc = _cut_piece(*item, e.where);
            // Its contours are asked no more (later searches measure its material rings): freed
            // now, while they are in the cache, rather than with all the others at the end.
            Piece& done = work[static_cast<std::size_t>(item - work.data())];
            Polyline().swap(done.outer);
            Polylines().swap(done.holes);
            if (dist(cur, pc.entry) > POINT_EPS) segs.push_back({SegKind::lead, {cur, pc.entry}});
            spine.push_back(pc.entry);
            for (PathSegment& s : pc.segments) segs.push_back(std::move(s));
            cur = pc.entry;
            ring_ix.reset();
            ring = std::move(pc.ring);
            ring_piece = item;
            ring_ix.emplace(*ring);
        }
    }
    ring_ix.reset();
    std::vector<Piece>().swap(work);  // the pieces' regions and indices are done with
    if (return_home && !segs.empty()) add_return(segs, std::move(spine));
    return segs;
}

}  // namespace kv
