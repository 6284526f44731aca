#include "planner.h"

#include "column_profile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <functional>
#include <optional>
#include <set>

namespace kv {
namespace {

// Running through material is a thousand times dearer than running through air.
constexpr double MATERIAL_COST = 10.0;  // per mm inside a piece
constexpr double LENGTH_COST = 0.01;    // per mm of move

// Sample counts along an outer contour of length L (mm): one every `step` mm, within limits.
std::size_t sample_count(double L, double step, double lo, double hi) {
    return static_cast<std::size_t>(std::floor(std::min(std::max(L / step, lo), hi)));
}

struct Samples {
    double L = 0.0;
    std::size_t n = 0;
};

// n points at lengths k L / n along the outer contour, written to pts (kept between calls, so
// its storage is reused) and each passed to f(k, point) as it is made; lengths ascend, so one
// pass suffices.
template <class F>
Samples sample_outer(const Polyline& outer, double step, double lo, double hi, std::vector<Point>& pts, F f) {
    Samples s;
    const std::vector<double> c = _cum(outer);
    s.L = c.empty() ? 0.0 : c.back();
    s.n = sample_count(s.L, step, lo, hi);
    pts.resize(s.n);
    std::size_t i = 0;
    for (std::size_t k = 0; k < s.n; ++k) {
        const double d = static_cast<double>(k) * s.L / static_cast<double>(s.n);
        while (i + 2 < outer.size() && c[i + 1] <= d) ++i;
        const double len = outer.size() >= 2 ? c[i + 1] - c[i] : 0.0;
        const double t = len > 0.0 ? std::clamp((d - c[i]) / len, 0.0, 1.0) : 0.0;
        const Point& a = outer[i];
        const Point& b = outer.size() >= 2 ? outer[i + 1] : outer[i];
        pts[k] = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
        f(k, pts[k]);
    }
    return s;
}

// The points of sample_outer, each made when first asked for: the entry search rules most
// candidates out before it needs their points. The same arithmetic, so the same points.
class LazySamples {
public:
    LazySamples(const Polyline& outer, double step, double lo, double hi) : outer_(outer), c_(_cum(outer)) {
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
    std::vector<double> c_;
    std::vector<Point> pts_;
    std::vector<char> have_;
};

// Examines candidates in ascending base cost, lower index first on equal cost, and stops as soon
// as a base cost reaches the best total: the material term can only add. A heap pops only the
// few candidates that are examined.
template <class Total>
std::pair<double, std::size_t> cheapest(const std::vector<double>& base, Total total) {
    std::vector<std::pair<double, std::size_t>> heap;
    heap.reserve(base.size());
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
                                             Bound bound, Floor floor, std::size_t rep, Exact exact, Total total) {
    struct Item {
        double value;
        int exact;  // 0: a lower bound, 1: the base cost
        std::size_t k;
        bool operator>(const Item& o) const {
            if (value != o.value) return value > o.value;
            if (exact != o.exact) return exact > o.exact;
            return k > o.k;
        }
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The full total of any candidate bounds the answer from above. A candidate whose lower
    // bound lies above it never comes up: that candidate is examined first, and the search stops
    // at the first value reaching the best. So it is neither measured nor put in the heap, which
    // then holds only the few contenders. The bound is taken from the head that looks nearest,
    // then from the head with the lowest exact base.
    std::vector<double> floors;
    floors.reserve(n / rep + 1);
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
    std::vector<char> have(n / rep + 1, 0);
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
    std::vector<Item> heap;
    heap.reserve(n);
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

// MATERIAL_COST x the material of the move a-b over the pieces `near` (ascending, a superset
// of those whose bounds the move's box meets), summed in piece order as _inside_len sums. Stops
// as soon as base + the sum reaches best: the candidate can then no longer win, and the caller
// only compares.
double material_cost(const Point& a, const Point& b, const std::vector<Piece>& pieces,
                     const std::vector<std::size_t>& near, double base, double best) {
    if (dist(a, b) < ZERO_LEN) return 0.0;
    const Box sb{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    double sum = 0.0;
    for (std::size_t i : near) {
        const Piece& p = pieces[i];
        if (!p.poly || !p.bounds) continue;
        const Box& pb = *p.bounds;
        if (pb.minx > sb.maxx || pb.maxx < sb.minx || pb.miny > sb.maxy || pb.maxy < sb.miny) continue;
        sum += p.material.inside_length(a, b);
        if (base + MATERIAL_COST * sum >= best) break;
    }
    return MATERIAL_COST * sum;
}

Box join(const Box& a, const Box& b) {
    return {std::min(a.minx, b.minx), std::min(a.miny, b.miny), std::max(a.maxx, b.maxx), std::max(a.maxy, b.maxy)};
}

// A piece with a region keeps that region's box already.
Box geom_box(const Piece& p) {
    if (p.poly && p.bounds) return *p.bounds;
    return p.geom() ? geos::bounds(p.geom()) : _bb(p.kind == "open" ? p.pts : p.outer);
}

Point centre(const Box& b) { return {(b.minx + b.maxx) / 2.0, (b.miny + b.maxy) / 2.0}; }

void add_return(CutPath& segs, const Polyline& spine) {
    const Polyline back = dedupe(Polyline(spine.rbegin(), spine.rend()), POINT_EPS);
    if (back.size() >= 2) segs.push_back({"return", back});
}

Polyline reversed(const Polyline& p) { return Polyline(p.rbegin(), p.rend()); }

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
                      const BoxGrid& grid) {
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
        return MATERIAL_COST * _inside_len(E, P, pieces, grid) + LENGTH_COST * dist(E, P);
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

    LazySamples s(item.outer, 2.0, 16.0, 300.0);
    std::vector<Point> E(s.n);
    std::vector<double> dE(s.n), base(s.n);
    const auto exact = [&](std::size_t k) {
        E[k] = exit_for(s[k], dE[k]);
        base[k] = LENGTH_COST * dist(E[k], s[k]);
    };
    std::pair<double, std::size_t> found{std::numeric_limits<double>::infinity(), 0};
    // Every candidate move lies within the box of the item and the source.
    const Box src = current_ring ? _bb(*current_ring) : Box{c.x, c.y, c.x, c.y};
    const std::vector<std::size_t> near = grid.near(join(src, _bb(item.outer)));
    const auto material = [&](std::size_t j, double b, double best_total) {
        return material_cost(E[j], s[j], pieces, near, b, best_total);
    };
    if (!ring_ix) {
        for (std::size_t k = 0; k < s.n; ++k) exact(k);
        found = cheapest(base, material);
    } else {
        // Projections are the costly part. Samples come in runs of REP; the first of a run gets
        // a lower bound from the ring's box before anything is projected, and is projected only
        // when that bound can still compete. The others get a lower bound from the runs' first
        // samples (a distance changes no faster than the point moves) and are projected only
        // when that bound comes up for examination. The candidates examined and their order
        // stay exactly those of a full evaluation.
        constexpr std::size_t REP = 8;
        const Box& rb = src;
        std::vector<double> dR(s.n, 0.0);  // heads: a lower bound of the distance to the ring (mm), exact once projected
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
        }, REP, project_sample, material);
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
    return best_entry_from(item, c, ring_ix ? &*ring_ix : nullptr, pieces, grid);
}

namespace {

// The pieces that lie wholly inside every drop to the items still to be measured, gathered in a
// column profile, so a drop's material through them is bounded without measuring them.
struct DropProfile {
    ColumnProfile profile;
    std::vector<char> inside;  // by piece: added to the profile
};

// The examination of _best_vertical_entry with bounds first: each candidate enters with a lower
// bound (its base plus the profile's bound), is measured on the pieces outside the profile when
// that bound is the smallest left, and measured in full only when the bound still is. The first
// exact total to come out smallest wins; ties between equal totals go to the lower base cost, then
// the lower sample, which is the order of the plain examination with its early stop, so the
// result is the same.
// With exact_cost false the winner may be taken from bounds alone when its upper bound lies below
// every other lower bound; its cost is then that upper bound.
VerticalEntry vertical_search(const Piece& item, const Box& ib, double ty, const std::vector<Piece>& pieces,
                              const BoxGrid& grid, const DropProfile* drop, bool exact_cost = true) {
    VerticalEntry best;
    thread_local std::vector<Point> pts;
    const std::vector<std::size_t> near = grid.near(join(ib, {ib.minx, ty, ib.maxx, ty}));
    thread_local std::vector<std::size_t> outside;  // near pieces not in the profile
    outside.clear();
    for (std::size_t i : near)
        if (!drop || !drop->inside[i]) outside.push_back(i);

    enum Stage : std::uint8_t { PROFILE, OUTSIDE, BENDS, EXACT };
    // Heap entries stay small; what a candidate's later stages need lives by k in `later`. The
    // profile's bounds at a sample are looked up again when it is examined: the profile does
    // not change during the search, so they are the same values.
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
    const auto inf = std::numeric_limits<double>::infinity();
    thread_local std::vector<Cand> heap;
    thread_local std::vector<Later> later;
    thread_local std::vector<double> first;  // by k: the first key
    heap.clear();
    // dist({P.x, ty}, P) < ZERO_LEN: for a finite P.x that is |ty - P.y| < ZERO_LEN, as the
    // square root of a rounded square is the number itself (and both are tiny when it is not).
    const auto zero_drop = [&](const Point& P) { return std::abs(ty - P.y) < ZERO_LEN && P.x - P.x == 0.0; };
    const auto cand = [&](std::size_t k) {
        const Point& P = pts[k];
        return Cand{first[k], LENGTH_COST * std::abs(ty - P.y), static_cast<std::uint32_t>(k),
                    zero_drop(P) ? EXACT : PROFILE};
    };
    // The first keys go to `first` alone, and the smallest candidate (by the heap's order, the
    // lowest k among equals) is kept on the way; the heap takes only the candidates that pass.
    // Samples along a vertical edge share their x to the bit, and the profile's bounds depend on
    // x alone: such a run looks them up once.
    std::size_t u = 0;
    double u_key = 0.0, u_base = 0.0;
    std::uint64_t at_x = 0;
    bool have_at = false;
    ColumnProfile::Bounds pb;
    constexpr double MOST = 600.0;  // samples
    first.resize(static_cast<std::size_t>(MOST));
    const Samples s = sample_outer(item.outer, 1.0, 32.0, MOST, pts, [&](std::size_t k, const Point& P) {
        const double dy = std::abs(ty - P.y);
        const double b = LENGTH_COST * dy;
        double key;
        if (dy < ZERO_LEN && P.x - P.x == 0.0) {  // zero_drop(P)
            key = b + 0.0;
        } else {
            if (drop && (!have_at || std::bit_cast<std::uint64_t>(P.x) != at_x)) {
                pb = drop->profile.at(P.x);
                at_x = std::bit_cast<std::uint64_t>(P.x);
                have_at = true;
            }
            key = pb.none ? b : b + MATERIAL_COST * pb.lo;
        }
        first[k] = key;
        // The heap's order: key, then base; a later k never wins a tie.
        if (k == 0 || key < u_key || (key == u_key && b < u_base)) {
            u = k;
            u_key = key;
            u_base = b;
        }
    });
    later.resize(s.n);
    const auto greater = [](const Cand& a, const Cand& b) { return a > b; };
    if (s.n > 0) {
        // The candidate that comes up first stays in the heap until the search ends, and every
        // key it has is at most its total. A candidate whose first key lies above that total
        // therefore never comes up, nor is it ever the smallest key left while another is
        // examined: it can stay out of the heap, which then holds only the few contenders.
        double total = u_key;
        const Point& P = pts[u];
        if (!zero_drop(P)) {
            const ColumnProfile::Bounds pb = drop ? drop->profile.at(P.x) : ColumnProfile::Bounds{};
            total = u_base + material_cost({P.x, ty}, P, pieces, pb.none ? outside : near, u_base, inf);
        }
        const double limit = total * (1.0 + 1e-9) + 1e-9;
        for (std::size_t k = 0; k < s.n; ++k)
            if (!(first[k] > limit)) heap.push_back(cand(k));
    }
    std::make_heap(heap.begin(), heap.end(), greater);
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), greater);
        Cand c = heap.back();
        heap.pop_back();
        const Point& P = pts[c.k];
        const Point top{P.x, ty};
        Later& l = later[c.k];
        if (c.stage == EXACT) {
            best.cost = c.key;
            best.where = static_cast<double>(c.k) * s.L / static_cast<double>(s.n);
            best.P = P;
            return best;
        }
        if (c.stage == PROFILE) {
            const double local = material_cost(top, P, pieces, outside, c.base, inf);
            const ColumnProfile::Bounds pb = drop ? drop->profile.at(P.x) : ColumnProfile::Bounds{};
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
        } else if (!exact_cost && (heap.empty() || l.upper < heap.front().key)) {
            // Every other candidate costs more than this one can: it wins without a full measure.
            best.cost = l.upper;
            best.where = static_cast<double>(c.k) * s.L / static_cast<double>(s.n);
            best.P = P;
            return best;
        } else if (c.stage == OUTSIDE && !exact_cost) {
            // Narrow the bounds: measure just the profile's pieces that bend at this x.
            // The profile's pieces lie wholly inside the drop, so each one's chord is its material.
            const ColumnProfile::Bounds pb = drop->profile.at(P.x);
            const ColumnProfile::Chord bent = drop->profile.bent_chords(P.x);
            const double sl = pb.slack + 1e-12 * bent.hi;
            c.key = c.base + (l.local + MATERIAL_COST * std::max(0.0, pb.linear + bent.lo - sl)) * (1.0 - 1e-12);
            l.upper = c.base + (l.local + MATERIAL_COST * (pb.linear + bent.hi + sl)) * (1.0 + 1e-12);
            c.stage = BENDS;
        } else {
            c.key = c.base + material_cost(top, P, pieces, near, c.base, inf);
            c.stage = EXACT;
        }
        heap.push_back(c);
        std::push_heap(heap.begin(), heap.end(), greater);
    }
    best.cost = inf;
    best.P = item.outer.empty() ? Point{} : item.outer[0];
    return best;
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
        if (p.poly && p.bounds && !p.material.empty()) {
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
    if (!solids.empty()) drop.profile = ColumnProfile(x0, x1);
    drop.inside.assign(n, 0);
    std::size_t next = 0;
    for (std::size_t i : items) {
        // A piece joins when it lies strictly between the traverse line and the item's near edge.
        while (next < solids.size() && piece_depth(solids[next]) < item_depth(i)) {
            const std::size_t j = solids[next++];
            if (piece_gap(j) >= 0.0 && drop.profile.add(work[j].material, static_cast<std::uint32_t>(j))) drop.inside[j] = 1;
        }
        out[i] = vertical_search(work[i], ib[i], ty, work, grid, &drop, false);  // the plan needs only the choice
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
    return vertical_search(item, _bb(item.outer), ty, pieces, grid, nullptr);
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
        segs.push_back({"lead", {start, T0}});
        out.spine.push_back(T0);
        cur = T0;
    }
    const std::vector<VerticalEntry> entries = vertical_entries(work, ty, from_top, grid);
    for (std::size_t i : order) {
        const Piece& item = work[i];
        const VerticalEntry& ve = entries[i];
        const Point T{ve.P.x, ty};
        if (dist(cur, T) > POINT_EPS) {
            segs.push_back({"lead", {cur, T}});  // along the traverse line
            out.spine.push_back(T);
        }
        if (item.kind == "open") {
            const Polyline stroke = ve.last_end ? reversed(item.pts) : item.pts;
            segs.push_back({"lead", {T, stroke.front()}});
            segs.push_back({"cut", stroke});
            Polyline back = reversed(stroke);
            back.push_back(T);
            segs.push_back({"lead", std::move(back)});
        } else {
            PieceCut pc = _cut_piece(item, ve.where);
            const bool drop = dist(T, pc.entry) > POINT_EPS;
            if (drop) segs.push_back({"lead", {T, pc.entry}});
            for (PathSegment& s : pc.segments) segs.push_back(std::move(s));
            if (drop) segs.push_back({"lead", {pc.entry, T}});
        }
        cur = T;
    }
    return out;
}

CutPath plan_path(const Polylines& polys, const Point& start, bool return_home, const std::string& mode,
                  double margin) {
    Polylines closed, open;
    for (const Polyline& p : polys) {
        Polyline q = dedupe(p, POINT_EPS);
        if (q.size() < 2) continue;
        (is_closed(q) ? closed : open).push_back(std::move(q));
    }
    std::vector<Piece> work = _build_pieces(closed);
    for (Piece& p : work) {
        p.ls = geos::line_string(p.outer);
    }
    for (Polyline& q : open) {
        Piece p;
        p.kind = "open";
        p.ls = geos::line_string(q);
        p.pts = std::move(q);
        work.push_back(std::move(p));
    }
    if (work.empty()) return {};
    const BoxGrid grid = material_grid(work);

    if (mode == "top" || mode == "bottom") {
        for (Piece& p : work) p.material.index_columns();  // every entry is a vertical move
        SeparatePlan sp = _plan_separate(work, start, mode == "top", margin, grid);
        if (return_home && !sp.segments.empty()) add_return(sp.segments, sp.spine);
        return std::move(sp.segments);
    }

    CutPath segs;
    Point cur = start;
    std::optional<Polyline> ring;  // the last piece's finished outer cut, starting at its entry
    std::optional<LineIndex> ring_ix;  // over *ring
    Polyline spine{start};
    std::set<int, std::greater<int>> depths;
    for (const Piece& p : work) depths.insert(p.depth);
    for (int depth : depths) {  // deepest first: islands before the pieces around them
        std::vector<const Piece*> items;
        for (const Piece& p : work)
            if (p.depth == depth) items.push_back(&p);
        for (const Piece* item : _order_rows(items, cur)) {
            const Entry e = best_entry_from(*item, cur, ring ? &*ring_ix : nullptr, work, grid);
            if (ring) {
                Polyline travel = _ring_path_to(*ring, ring_ix->cum(), e.dE);
                cur = travel.back();
                if (travel.size() >= 2) {
                    spine.insert(spine.end(), travel.begin() + 1, travel.end());
                    segs.push_back({"lead", std::move(travel)});
                }
            }
            if (item->kind == "open") {
                const Polyline stroke = e.last_end ? reversed(item->pts) : item->pts;
                if (dist(cur, stroke.front()) > POINT_EPS) segs.push_back({"lead", {cur, stroke.front()}});
                spine.insert(spine.end(), stroke.begin(), stroke.end());
                segs.push_back({"cut", stroke});
                cur = stroke.back();
                ring_ix.reset();
                ring.reset();
                continue;
            }
            PieceCut pc = _cut_piece(*item, e.where);
            if (dist(cur, pc.entry) > POINT_EPS) segs.push_back({"lead", {cur, pc.entry}});
            spine.push_back(pc.entry);
            for (PathSegment& s : pc.segments) segs.push_back(std::move(s));
            cur = pc.entry;
            ring_ix.reset();
            ring = std::move(pc.ring);
            ring_ix.emplace(*ring);
        }
    }
    if (return_home && !segs.empty()) add_return(segs, spine);
    return segs;
}

}  // namespace kv
