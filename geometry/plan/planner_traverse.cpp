// The traverse modes ("top", "bottom"): every piece is entered by a vertical drop from a line
// above or below the drawing, cut, and left the same way.
#include "planner.h"

#include "column_profile.h"
#include "planner_detail.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

namespace kv {

using namespace planner_detail;

namespace {

// The pieces that lie wholly inside every drop to the items still to be measured, gathered in a
// column profile, so a drop's material through them is bounded without measuring them.
struct DropProfile {
    ColumnProfile profile;
    std::vector<char> inside;            // by piece: added to the profile
    std::vector<std::size_t> rejected;   // pieces whose turn came but that the profile refused
};

// The examination of _best_vertical_entry with bounds first: each candidate enters with a lower
// bound (its base plus the profile's bound), is measured on the pieces outside the profile when
// that bound is the smallest left, and measured in full only when the bound still is. The first
// exact total to come out smallest wins; ties between equal totals go to the lower base cost, then
// the lower sample, which is the order of the plain examination with its early stop, so the
// result is the same.
// With exact_cost false the winner may be taken from bounds alone when its upper bound lies below
// every other lower bound; its cost is then that upper bound.
enum Stage : std::uint8_t { PROFILE, OUTSIDE, BENDS, EXACT };
// Heap entries stay small; what a candidate's later stages need lives by k in `later`. The
// profile's bounds at a sample are looked up again when it is examined: the profile does not
// change during the search, so they are the same values.
struct Cand {
    double key;  // a lower bound of the total, the total itself at EXACT
    double base;
    std::uint32_t k;
    Stage stage;
    bool operator>(const Cand& o) const {
        if (key != o.key) return key > o.key;
        if (base != o.base) return base > o.base;
        return k > o.k;
    }
};
struct Later {
    double upper;  // OUTSIDE, BENDS: an upper bound of the total
    double local;  // OUTSIDE: the cost of the material outside the profile
};

// The search's buffers, kept by the caller between items so that their storage is reused.
struct VerticalScratch {
    std::vector<Point> pts;             // the samples
    std::vector<std::size_t> outside;   // near pieces not in the profile
    std::vector<Cand> heap;
    std::vector<Later> later;           // by k
    std::vector<double> first;          // by k: the first key
    MaterialScratch material;           // the measures of the moves
};

class VerticalSearch {
public:
    VerticalSearch(const Piece& item, const Box& ib, double ty, const std::vector<Piece>& pieces, const BoxGrid& grid,
                   const DropProfile* drop, bool exact_cost, VerticalScratch& scratch)
        : item_(item), ty_(ty), pieces_(pieces), grid_(grid), drop_(drop), exact_cost_(exact_cost), x_(scratch),
          drop_box_(join(ib, {ib.minx, ty, ib.maxx, ty})) {
        x_.outside.clear();
        x_.heap.clear();
        if (!drop_) {
            x_.outside = near();
            return;
        }
        // The pieces of the drop not in the profile: those whose turn has not come reach past
        // the item's near edge into its own box; the others are the few the profile refused.
        // The grid's whole drop (every row up to the traverse line) is asked only for a full
        // measure. Pieces listed beyond the drop add nothing; the order is by piece, as ever.
        for (std::size_t i : grid.near(ib))
            if (!drop_->inside[i]) x_.outside.push_back(i);
        bool more = false;
        for (std::size_t j : drop_->rejected) {
            const Box& b = *pieces_[j].bounds;
            if (b.minx > drop_box_.maxx || b.maxx < drop_box_.minx || b.miny > drop_box_.maxy || b.maxy < drop_box_.miny) continue;
            x_.outside.push_back(j);
            more = true;
        }
        if (more) {
            std::sort(x_.outside.begin(), x_.outside.end());
            x_.outside.erase(std::unique(x_.outside.begin(), x_.outside.end()), x_.outside.end());
        }
    }

    VerticalEntry run() {
        first_keys();
        seed();
        std::make_heap(x_.heap.begin(), x_.heap.end(), greater);
        while (!x_.heap.empty()) {
            std::pop_heap(x_.heap.begin(), x_.heap.end(), greater);
            Cand c = x_.heap.back();
            x_.heap.pop_back();
            if (c.stage == EXACT) return entry(c.k, c.key);
            if (c.stage != PROFILE && !exact_cost_ && (x_.heap.empty() || x_.later[c.k].upper < x_.heap.front().key))
                return entry(c.k, x_.later[c.k].upper);  // every other candidate costs more than this one can
            advance(c);
            x_.heap.push_back(c);
            std::push_heap(x_.heap.begin(), x_.heap.end(), greater);
        }
        VerticalEntry none;
        none.cost = inf;
        none.P = item_.outer.empty() ? Point{} : item_.outer[0];
        return none;
    }

private:
    static constexpr double inf = std::numeric_limits<double>::infinity();
    static bool greater(const Cand& a, const Cand& b) { return a > b; }

    // dist({P.x, ty}, P) < ZERO_LEN: for a finite P.x that is |ty - P.y| < ZERO_LEN, as the
    // square root of a rounded square is the number itself (and both are tiny when it is not).
    bool zero_drop(const Point& P) const { return std::abs(ty_ - P.y) < ZERO_LEN && P.x - P.x == 0.0; }
    // Every piece the grid finds in the drop, asked once.
    const std::vector<std::size_t>& near() const {
        if (!have_near_) {
            near_ = grid_.near(drop_box_);
            have_near_ = true;
        }
        return near_;
    }
    ColumnProfile::Bounds bounds_at(double x) const { return drop_ ? drop_->profile.at(x) : ColumnProfile::Bounds{}; }
    VerticalEntry entry(std::uint32_t k, double cost) const {
        VerticalEntry e;
        e.cost = cost;
        e.where = static_cast<double>(k) * s_.L / static_cast<double>(s_.n);
        e.P = x_.pts[k];
        return e;
    }

    // The first keys go to `first` alone, and the smallest candidate (by the heap's order, the
    // lowest k among equals) is kept on the way. Samples along a vertical edge share their x to
    // the bit, and the profile's bounds depend on x alone: such a run looks them up once.
    void first_keys() {
        std::uint64_t at_x = 0;
        bool have_at = false;
        ColumnProfile::Bounds pb;
        constexpr double MOST = 600.0;  // samples
        x_.first.resize(static_cast<std::size_t>(MOST));
        s_ = sample_outer(item_.outer, 1.0, 32.0, MOST, x_.pts, [&](std::size_t k, const Point& P) {
            const double dy = std::abs(ty_ - P.y);
            const double b = LENGTH_COST * dy;
            double key;
            if (dy < ZERO_LEN && P.x - P.x == 0.0) {  // zero_drop(P)
                key = b + 0.0;
            } else {
                if (drop_ && (!have_at || std::bit_cast<std::uint64_t>(P.x) != at_x)) {
                    pb = drop_->profile.at(P.x);
                    at_x = std::bit_cast<std::uint64_t>(P.x);
                    have_at = true;
                }
                key = pb.none ? b : b + MATERIAL_COST * pb.lo;
            }
            x_.first[k] = key;
            // The heap's order: key, then base; a later k never wins a tie.
            if (k == 0 || key < u_key_ || (key == u_key_ && b < u_base_)) {
                u_ = k;
                u_key_ = key;
                u_base_ = b;
            }
        });
        x_.later.resize(s_.n);
    }

    // The candidate that comes up first stays in the heap until the search ends, and every key
    // it has is at most its total. A candidate whose first key lies above that total therefore
    // never comes up, nor is it ever the smallest key left while another is examined: it can
    // stay out of the heap, which then holds only the few contenders. Any upper bound of that
    // total will do for the same reason, and the profile gives one without measuring every
    // piece between the item and the traverse line.
    void seed() {
        if (s_.n == 0) return;
        double total = u_key_;
        const Point& P = x_.pts[u_];
        if (!zero_drop(P)) {
            const ColumnProfile::Bounds pb = bounds_at(P.x);
            const double local = material_cost({P.x, ty_}, P, pieces_, x_.outside, u_base_, inf, x_.material);
            // The bound of the OUTSIDE stage: the profile's columns keep the jumps of the chords
            // at vertical edges, so it is close enough without walking a column's bends.
            total = pb.none ? u_base_ + local : u_base_ + (local + MATERIAL_COST * pb.hi) * (1.0 + 1e-12);
        }
        const double limit = total * (1.0 + 1e-9) + 1e-9;
        for (std::size_t k = 0; k < s_.n; ++k) {
            if (x_.first[k] > limit) continue;
            const Point& Q = x_.pts[k];
            x_.heap.push_back(Cand{x_.first[k], LENGTH_COST * std::abs(ty_ - Q.y), static_cast<std::uint32_t>(k),
                                   zero_drop(Q) ? EXACT : PROFILE});
        }
    }

    // The candidate's next stage: a tighter lower bound as its key (an upper one in `later`).
    void advance(Cand& c) const {
        const Point& P = x_.pts[c.k];
        const Point top{P.x, ty_};
        Later& l = x_.later[c.k];
        if (c.stage == PROFILE) {
            const double local = material_cost(top, P, pieces_, x_.outside, c.base, inf, x_.material);
            const ColumnProfile::Bounds pb = bounds_at(P.x);
            if (pb.none) {
                // The profile's pieces do not reach this x, so this is the whole measure.
                c.key = c.base + local;
                c.stage = EXACT;
            } else {
                c.key = c.base + (local + MATERIAL_COST * pb.lo) * (1.0 - 1e-12);
                l.upper = c.base + (local + MATERIAL_COST * pb.hi) * (1.0 + 1e-12);
                l.local = local;
                c.stage = OUTSIDE;
            }
        } else if (c.stage == OUTSIDE && !exact_cost_) {
            // Narrow the bounds: measure just the profile's pieces that bend at this x.
            // The profile's pieces lie wholly inside the drop, so each one's chord is its material.
            const ColumnProfile::Bounds pb = drop_->profile.at(P.x);
            const ColumnProfile::Chord bent = drop_->profile.bent_chords(P.x);
            const double sl = pb.slack + 1e-12 * bent.hi;
            c.key = c.base + (l.local + MATERIAL_COST * std::max(0.0, pb.linear + bent.lo - sl)) * (1.0 - 1e-12);
            l.upper = c.base + (l.local + MATERIAL_COST * (pb.linear + bent.hi + sl)) * (1.0 + 1e-12);
            c.stage = BENDS;
        } else {
            c.key = c.base + material_cost(top, P, pieces_, near(), c.base, inf, x_.material);
            c.stage = EXACT;
        }
    }

    const Piece& item_;
    const double ty_;
    const std::vector<Piece>& pieces_;
    const BoxGrid& grid_;
    const DropProfile* drop_;
    const bool exact_cost_;
    VerticalScratch& x_;
    const Box drop_box_;
    mutable std::vector<std::size_t> near_;
    mutable bool have_near_ = false;
    Samples s_;
    std::size_t u_ = 0;
    double u_key_ = 0.0, u_base_ = 0.0;
};

VerticalEntry vertical_search(const Piece& item, const Box& ib, double ty, const std::vector<Piece>& pieces,
                              const BoxGrid& grid, const DropProfile* drop, VerticalScratch& scratch,
                              bool exact_cost = true) {
    return VerticalSearch(item, ib, ty, pieces, grid, drop, exact_cost, scratch).run();
}

// _best_vertical_entry for every item. Items are measured from the one nearest the traverse line
// outwards; before each, the pieces that lie wholly between it and the traverse line join the
// profile, so a drop's material through rows of pieces costs a lookup, not a walk.
std::vector<VerticalEntry> vertical_entries(const std::vector<Piece>& work, double ty, bool from_top,
                                            const BoxGrid& grid) {
    const std::size_t n = work.size();
    std::vector<VerticalEntry> out(n);
    std::vector<Box> ib(n);
    std::vector<std::size_t> items, solids;
    double x0 = std::numeric_limits<double>::infinity(), x1 = -x0;
    for (std::size_t i = 0; i < n; ++i) {
        const Piece& p = work[i];
        if (p.kind == "open") {
            out[i] = _best_vertical_entry(p, ty, work, grid);
            continue;
        }
        ib[i] = _bb(p.outer);
        items.push_back(i);
        if (p.bounds && !p.material.empty()) {
            solids.push_back(i);
            x0 = std::min(x0, p.bounds->minx);
            x1 = std::max(x1, p.bounds->maxx);
        }
    }
    // Distances from the traverse line: to an item's nearest point, to a piece's farthest and
    // nearest points.
    const auto item_depth = [&](std::size_t i) { return from_top ? ty - ib[i].maxy : ib[i].miny - ty; };
    const auto piece_depth = [&](std::size_t i) { return from_top ? ty - work[i].bounds->miny : work[i].bounds->maxy - ty; };
    const auto piece_gap = [&](std::size_t i) { return from_top ? ty - work[i].bounds->maxy : work[i].bounds->miny - ty; };
    std::stable_sort(items.begin(), items.end(), [&](std::size_t a, std::size_t b) { return item_depth(a) < item_depth(b); });
    std::stable_sort(solids.begin(), solids.end(), [&](std::size_t a, std::size_t b) { return piece_depth(a) < piece_depth(b); });
    DropProfile drop;
    VerticalScratch scratch;
    if (!solids.empty()) {
        drop.profile = ColumnProfile(x0, x1);
        std::size_t vertices = 0;
        for (std::size_t j : solids)
            for (const Polyline& ring : work[j].material.rings()) vertices += ring.size();
        drop.profile.reserve(vertices, n);
    }
    drop.inside.assign(n, 0);
    std::size_t next = 0;
    for (std::size_t i : items) {
        // A piece joins when it lies strictly between the traverse line and the item's near edge.
        while (next < solids.size() && piece_depth(solids[next]) < item_depth(i)) {
            const std::size_t j = solids[next++];
            if (piece_gap(j) >= 0.0 && drop.profile.add(work[j].material, static_cast<std::uint32_t>(j)))
                drop.inside[j] = 1;
            else
                drop.rejected.push_back(j);
        }
        out[i] = vertical_search(work[i], ib[i], ty, work, grid, &drop, scratch, false);  // the plan needs only the choice
    }
    return out;
}

}  // namespace

VerticalEntry _best_vertical_entry(const Piece& item, double ty, const std::vector<Piece>& pieces, const BoxGrid& grid) {
    VerticalEntry best;
    if (item.kind == "open") {
        const Point ends[2] = {item.pts.front(), item.pts.back()};
        for (int e = 0; e < 2; ++e) {
            const Point& P = ends[e];
            const double cost =
                MATERIAL_COST * _inside_len({P.x, ty}, P, pieces, grid) + LENGTH_COST * std::abs(ty - P.y);
            if (e == 0 || cost < best.cost) best = {cost, 0.0, e == 1, P};
        }
        return best;
    }
    VerticalScratch scratch;
    return vertical_search(item, _bb(item.outer), ty, pieces, grid, nullptr, scratch);
}

SeparatePlan _plan_separate(const std::vector<Piece>& work, const Point& start, bool from_top, double margin,
                            const BoxGrid& grid) {
    SeparatePlan out;
    if (work.empty()) return out;
    const std::size_t n = work.size();
    std::vector<double> cx(n);
    double ty = from_top ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < n; ++i) {
        const Box b = geom_box(work[i]);
        cx[i] = centre(b).x;
        ty = from_top ? std::max(ty, b.maxy) : std::min(ty, b.miny);
    }
    ty = from_top ? ty + margin : ty - margin;
    const bool ltr = start.x <= std::accumulate(cx.begin(), cx.end(), 0.0) / static_cast<double>(n);
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (work[a].depth != work[b].depth) return work[a].depth > work[b].depth;
        return ltr ? cx[a] < cx[b] : cx[a] > cx[b];
    });

    CutPath& segs = out.segments;
    Point cur = start;
    out.spine = {start};
    const Point T0{start.x, ty};
    if (dist(start, T0) > POINT_EPS) {
        segs.push_back({SegKind::lead, {start, T0}});
        out.spine.push_back(T0);
        cur = T0;
    }
    const std::vector<VerticalEntry> entries = vertical_entries(work, ty, from_top, grid);
    for (std::size_t i : order) {
        const Piece& item = work[i];
        const VerticalEntry& ve = entries[i];
        const Point T{ve.P.x, ty};
        if (dist(cur, T) > POINT_EPS) {
            segs.push_back({SegKind::lead, {cur, T}});  // along the traverse line
            out.spine.push_back(T);
        }
        if (item.kind == "open") {
            const Polyline stroke = ve.last_end ? reversed(item.pts) : item.pts;
            segs.push_back({SegKind::lead, {T, stroke.front()}});
            segs.push_back({SegKind::cut, stroke});
            Polyline back = reversed(stroke);
            back.push_back(T);
            segs.push_back({SegKind::lead, std::move(back)});
        } else {
            PieceCut pc = _cut_piece(item, ve.where);
            const bool drop = dist(T, pc.entry) > POINT_EPS;
            if (drop) segs.push_back({SegKind::lead, {T, pc.entry}});
            for (PathSegment& s : pc.segments) segs.push_back(std::move(s));
            if (drop) segs.push_back({SegKind::lead, {pc.entry, T}});
        }
        cur = T;
    }
    return out;
}

}  // namespace kv
