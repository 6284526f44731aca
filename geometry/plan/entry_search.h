// The entry search's pieces: points along an outer contour made when first asked for, the
// material sum over a prepared list of nearby pieces, the buffers one plan reuses from item to
// item, and the two examinations of candidates in ascending cost.
#pragma once

#include "planner_detail.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

namespace kv::planner_detail {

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
inline double inside_len_boxed(const Point& a, const Point& b, const std::vector<Piece>& pieces,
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
    std::vector<Box> sealed;    // where no move of the search goes
    std::vector<std::pair<double, std::size_t>> heap;
    std::vector<LazyItem> lazy_heap, lazy_bounds;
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

// cheapest_lazy's examination: candidates come up in the order of (value, exact, index), a
// bound before an exact base of equal value, until a value reaches the best total. A bound
// that comes up is opened (its exact base made) and joins `exacts`.
template <class Exact, class Total>
std::pair<double, std::size_t> examine_in_order(std::vector<LazyItem>& bounds, std::vector<LazyItem>& exacts,
                                                const std::vector<double>& base, Exact exact, Total total) {
    using Item = LazyItem;
    const auto greater = [](const Item& a, const Item& b) { return a > b; };
    const auto less = [](const Item& a, const Item& b) { return b > a; };
    // Often made in order already (equal bounds, by index).
    if (!std::is_sorted(bounds.begin(), bounds.end(), less)) std::sort(bounds.begin(), bounds.end(), less);
    // The exact bases become a heap only when one must be taken before the bounds run out:
    // until then the least of them is enough.
    bool heaped = false;
    std::size_t least = 0;  // into exacts, while not heaped
    for (std::size_t k = 1; k < exacts.size(); ++k)
        if (exacts[least] > exacts[k]) least = k;
    double best = std::numeric_limits<double>::infinity();
    std::size_t best_k = 0;
    const auto examine = [&](const Item& it) {
        const double t = it.value + total(it.k, it.value, best);
        if (t < best) {
            best = t;
            best_k = it.k;
        }
    };
    std::size_t next = 0;  // the first bound not yet opened
    while (next < bounds.size()) {
        if (exacts.empty() || (heaped ? exacts.front() : exacts[least]) > bounds[next]) {
            const Item& it = bounds[next++];
            if (it.value >= best) return {best, best_k};
            exact(it.k);
            exacts.push_back({base[it.k], 1, it.k});
            if (heaped)
                std::push_heap(exacts.begin(), exacts.end(), greater);
            else if (exacts[least] > exacts.back())
                least = exacts.size() - 1;
            continue;
        }
        if (!heaped) {
            std::make_heap(exacts.begin(), exacts.end(), greater);
            heaped = true;
        }
        std::pop_heap(exacts.begin(), exacts.end(), greater);
        const Item it = exacts.back();
        exacts.pop_back();
        if (it.value >= best) return {best, best_k};
        examine(it);
    }
    std::sort(exacts.begin(), exacts.end(), less);
    for (const Item& it : exacts) {
        if (it.value >= best) break;
        examine(it);
    }
    return {best, best_k};
}

// cheapest's examination when base costs are costly to know. Candidates k with k % rep == 0 head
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
    // The bounds never change once made, so they are sorted once; the exact bases, which join
    // as bounds are opened, wait in a heap, and are sorted once the last bound has been opened
    // (none join after that).
    std::vector<Item>& bounds = buf.lazy_bounds;
    std::vector<Item>& exacts = buf.lazy_heap;
    bounds.clear();
    exacts.clear();
    for (std::size_t r = 0; r < n; r += rep) {
        if (have[r / rep] && !(base[r] > upper)) exacts.push_back({base[r], 1, r});
        const std::size_t end = std::min(n, r + rep);
        if (r + 1 < end && floor(r) > upper) continue;
        for (std::size_t k = r + 1; k < end; ++k) {
            const double b = bound(k);
            if (!(b > upper)) bounds.push_back({b, 0, k});
        }
    }
    return examine_in_order(bounds, exacts, base, exact, total_of);
}

}  // namespace kv::planner_detail
