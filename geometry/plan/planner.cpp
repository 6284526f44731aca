#include "planner.h"

#include "planner_detail.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

namespace kv {

using namespace planner_detail;

namespace {

// The points of sample_outer, each made when first asked for: the entry search rules most
// candidates out before it needs their points. The same arithmetic, so the same points.
// Its buffers are the caller's, kept from item to item of one plan.
struct SampleBuffers {
    std::vector<double> cum;
    std::vector<Point> pts;
    std::vector<char> have;
};

class LazySamples {
public:
    LazySamples(const Polyline& outer, double step, double lo, double hi, SampleBuffers& buf)
        : outer_(outer), c_(buf.cum), pts_(buf.pts), have_(buf.have) {
        c_.clear();
        c_.reserve(outer.size());
        if (!outer.empty()) c_.push_back(0.0);
        for (std::size_t k = 1; k < outer.size(); ++k) {
            const double dx = outer[k].x - outer[k - 1].x, dy = outer[k].y - outer[k - 1].y;
            c_.push_back(c_.back() + std::sqrt(dx * dx + dy * dy));  // as _cum sums
        }
        L = c_.empty() ? 0.0 : c_.back();
        n = sample_count(L, step, lo, hi);
        pts_.resize(n);
        have_.assign(n, 0);
    }
    const Point& operator[](std::size_t k) {
        if (!have_[k]) {
            pts_[k] = make(k);
            have_[k] = 1;
        }
        return pts_[k];
    }
    double L = 0.0;
    std::size_t n = 0;

private:
    Point make(std::size_t k) const {
        const double d = static_cast<double>(k) * L / static_cast<double>(n);
        // The segment that sample_outer's forward scan stops at: the first whose end lies beyond
        // d, the last one at most.
        std::size_t i = 0;
        if (outer_.size() >= 3)
            i = static_cast<std::size_t>(std::upper_bound(c_.begin() + 1, c_.end() - 1, d) - (c_.begin() + 1));
        const double len = outer_.size() >= 2 ? c_[i + 1] - c_[i] : 0.0;
        const double t = len > 0.0 ? std::clamp((d - c_[i]) / len, 0.0, 1.0) : 0.0;
        const Point& a = outer_[i];
        const Point& b = outer_.size() >= 2 ? outer_[i + 1] : outer_[i];
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    }
    const Polyline& outer_;
    std::vector<double>& c_;
    std::vector<Point>& pts_;
    std::vector<char>& have_;
};

// inside_len_over's sum over the pieces `near` (all with a region), whose boxes are given side
// by side in `boxes`; stops once base + MATERIAL_COST x the sum reaches best, as material_cost.
double inside_len_boxed(const Point& a, const Point& b, const std::vector<Piece>& pieces,
                        const std::vector<std::size_t>& near, const std::vector<Box>& boxes, double base, double best,
                        MaterialScratch& scratch) {
    if (dist(a, b) < ZERO_LEN) return 0.0;
    const Box sb{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    double total = 0.0;
    for (std::size_t k = 0; k < near.size(); ++k) {
        const Box& pb = boxes[k];
        if (pb.minx > sb.maxx || pb.maxx < sb.minx || pb.miny > sb.maxy || pb.maxy < sb.miny) continue;
        total += pieces[near[k]].material.inside_length(a, b, scratch);
        if (base + MATERIAL_COST * total >= best) break;
    }
    return total;
}

// A candidate of cheapest_lazy's heap: its value is a lower bound or its base cost.
struct LazyItem {
    double value;
    int exact;  // 0: a lower bound, 1: the base cost
    std::size_t k;
    bool operator>(const LazyItem& o) const {
        if (value != o.value) return value > o.value;
        if (exact != o.exact) return exact > o.exact;
        return k > o.k;
    }
};

// The buffers of the entry search, kept from item to item of one plan: a large sign's plan
// would otherwise allocate a dozen arrays per item from a heap as big as the drawing.
struct EntryBuffers {
    MaterialScratch material;
    SampleBuffers samples;
    std::vector<Point> E;
    std::vector<double> dE, base, dR, floors;
    std::vector<char> have;
    std::vector<std::size_t> near;
    std::vector<Box> near_box;  // the boxes of near's pieces, in its order
    std::vector<std::pair<double, std::size_t>> heap;
    std::vector<LazyItem> lazy_heap;
};

// Examines candidates in ascending base cost, lower index first on equal cost, and stops as soon
// as a base cost reaches the best total: the material term can only add. A heap pops only the
// few candidates that are examined.
template <class Total>
std::pair<double, std::size_t> cheapest(const std::vector<double>& base, Total total, EntryBuffers& buf) {
    std::vector<std::pair<double, std::size_t>>& heap = buf.heap;
    heap.clear();
    for (std::size_t k = 0; k < base.size(); ++k) heap.push_back({base[k], k});
    const auto greater = [](const auto& a, const auto& b) { return a > b; };
    std::make_heap(heap.begin(), heap.end(), greater);
    double best = std::numeric_limits<double>::infinity();
    std::size_t best_k = 0;
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), greater);
        const auto [b, k] = heap.back();
        heap.pop_back();
        if (b >= best) break;
        const double t = b + total(k, b, best);
        if (t < best) {
            best = t;
            best_k = k;
        }
    }
    return {best, best_k};
}

// The same examination when base costs are costly to know. Candidates k with k % rep == 0 head
// a run: they get their exact base (by `exact`) unless `head_floor` (a lower bound known
// without it) already rules them out; the others enter with a lower bound and get their exact
// base only when that bound is the smallest left. At equal values a bound is opened before an
// exact candidate, so the order among equal base costs is still the sample index.
// floor(r) is at most bound(k) for every k between r and r + rep: a run of candidates whose
// floor already lies above the answer's upper bound needs no bounds of its own.
template <class HeadFloor, class Bound, class Floor, class Exact, class Total>
std::pair<double, std::size_t> cheapest_lazy(std::size_t n, const std::vector<double>& base, HeadFloor head_floor,
                                             Bound bound, Floor floor, std::size_t rep, Exact exact, Total total,
                                             EntryBuffers& buf) {
    using Item = LazyItem;
    const double inf = std::numeric_limits<double>::infinity();
    // The full total of any candidate bounds the answer from above. A candidate whose lower
    // bound lies above it never comes up: that candidate is examined first, and the search stops
    // at the first value reaching the best. So it is neither measured nor put in the heap, which
    // then holds only the few contenders. The bound is taken from the head that looks nearest,
    // then from the head with the lowest exact base.
    std::vector<double>& floors = buf.floors;
    floors.clear();
    std::size_t first = n;
    for (std::size_t r = 0; r < n; r += rep) {
        floors.push_back(head_floor(r));
        if (first == n || floors.back() < floors[first / rep]) first = r;
    }
    double upper = inf;
    std::size_t known_k[2] = {n, n};
    double known_total[2] = {0.0, 0.0};
    if (first < n) {
        exact(first);
        known_k[0] = first;
        known_total[0] = total(first, base[first], inf);
        upper = base[first] + known_total[0];
    }
    std::vector<char>& have = buf.have;
    have.assign(n / rep + 1, 0);
    if (first < n) have[first / rep] = 1;
    std::size_t low = first;
    for (std::size_t r = 0; r < n; r += rep) {
        if (have[r / rep] || floors[r / rep] > upper) continue;
        exact(r);
        have[r / rep] = 1;
        if (base[r] < base[low] || (base[r] == base[low] && r < low)) low = r;
    }
    if (low != first) {
        known_k[1] = low;
        known_total[1] = total(low, base[low], inf);
        upper = std::min(upper, base[low] + known_total[1]);
    }
    // A full material in place of a measure that would stop early: either way the candidate
    // cannot win unless the measure is complete.
    const auto total_of = [&](std::size_t k, double b, double best) {
        return k == known_k[0] ? known_total[0] : k == known_k[1] ? known_total[1] : total(k, b, best);
    };
    std::vector<Item>& heap = buf.lazy_heap;
    heap.clear();
    // The pop order is fixed by the items' order alone, so the heap may be filled in any order.
    for (std::size_t r = 0; r < n; r += rep) {
        if (have[r / rep] && !(base[r] > upper)) heap.push_back({base[r], 1, r});
        const std::size_t end = std::min(n, r + rep);
        if (r + 1 < end && floor(r) > upper) continue;
        for (std::size_t k = r + 1; k < end; ++k) {
            const double b = bound(k);
            if (!(b > upper)) heap.push_back({b, 0, k});
        }
    }
    const auto greater = [](const Item& a, const Item& b) { return a > b; };
    std::make_heap(heap.begin(), heap.end(), greater);
    double best = std::numeric_limits<double>::infinity();
    std::size_t best_k = 0;
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), greater);
        const Item it = heap.back();
        heap.pop_back();
        if (it.value >= best) break;
        if (!it.exact) {
            exact(it.k);
            heap.push_back({base[it.k], 1, it.k});
            std::push_heap(heap.begin(), heap.end(), greater);
            continue;
        }
        const double t = it.value + total_of(it.k, it.value, best);
        if (t < best) {
            best = t;
            best_k = it.k;
        }
    }
    return {best, best_k};
}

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
// Every piece's clear boxes side by side (piece i: boxes[start[i] .. start[i + 1])): the entry
// search asks them of every piece near an item, which in nested outlines is every piece inside
// it, and a piece's own list lies elsewhere in memory.
struct ClearBoxes {
    std::vector<Box> boxes;
    std::vector<std::size_t> start{0};
    explicit ClearBoxes(const std::vector<Piece>& pieces) {
        start.reserve(pieces.size() + 1);
        for (const Piece& p : pieces) {
            boxes.insert(boxes.end(), p.clear.begin(), p.clear.end());
            start.push_back(boxes.size());
        }
    }
};

Entry best_entry_from(const Piece& item, const Point& c, const LineIndex* ring_ix, const std::vector<Piece>& pieces,
                      const BoxGrid& grid, const ClearBoxes& clear, EntryBuffers& buf) {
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
    std::vector<std::size_t>& near = buf.near;
    grid.near(around, near);
    // Pieces holding all those moves inside one of their clear boxes add exactly nothing to any
    // sum: left out, the sums (and where an early stop can come) are those of the full list.
    // Pieces inside pieces (nested outlines) would otherwise be measured by every move within.
    const auto encloses = [&](std::size_t i) {
        for (std::size_t k = clear.start[i]; k < clear.start[i + 1]; ++k) {
            const Box& b = clear.boxes[k];
            if (b.minx < around.minx && b.miny < around.miny && around.maxx < b.maxx && around.maxy < b.maxy) return true;
        }
        return false;
    };
    // So do pieces without a region or whose box misses `around` (widened by far more than
    // the rounding of the interpolated points, so no move that meets a box is missed).
    constexpr double PAD = 1e-6;  // mm
    const auto apart = [&](std::size_t i) {
        const std::optional<Box>& pb = pieces[i].bounds;
        return !pb || pb->minx > around.maxx + PAD || pb->maxx < around.minx - PAD || pb->miny > around.maxy + PAD ||
               pb->maxy < around.miny - PAD;
    };
    near.erase(std::remove_if(near.begin(), near.end(), [&](std::size_t i) { return apart(i) || encloses(i); }),
               near.end());
    // The boxes of those left side by side: every candidate move tests them all, and the
    // pieces themselves lie far apart in memory.
    buf.near_box.clear();
    for (std::size_t i : near) buf.near_box.push_back(*pieces[i].bounds);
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
    return best_entry_from(item, c, ring_ix ? &*ring_ix : nullptr, pieces, grid, ClearBoxes(pieces), buf);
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
    Polyline spine{start};
    const ClearBoxes clear(work);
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
            const Entry e = best_entry_from(*item, cur, ring ? &*ring_ix : nullptr, work, grid, clear, entry_buf);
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
            ring_ix.emplace(*ring);
        }
    }
    ring_ix.reset();
    std::vector<Piece>().swap(work);  // the pieces' regions and indices are done with
    if (return_home && !segs.empty()) add_return(segs, std::move(spine));
    return segs;
}

}  // namespace kv
