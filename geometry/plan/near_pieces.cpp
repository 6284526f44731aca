#include "near_pieces.h"

#include "regions.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace kv {

namespace {

constexpr double PAD = 1e-6;  // mm
constexpr std::size_t FAN = 8;  // children per node
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr Box NO_BOX{INF, INF, -INF, -INF};  // holds nothing, meets nothing

bool strictly_within(const Box& inner, const Box& outer) {
    return outer.minx < inner.minx && outer.miny < inner.miny && inner.maxx < outer.maxx && inner.maxy < outer.maxy;
}

bool misses(const Box& a, const Box& b) {
    return a.minx > b.maxx || a.maxx < b.minx || a.miny > b.maxy || a.maxy < b.miny;
}

}  // namespace

NearPieces::NearPieces(const std::vector<Piece>& pieces)
    : has_box_(pieces.size(), 0), box_(pieces.size()), bits_(pieces.size() / 64 + 1, 0) {
    clear_start_.reserve(pieces.size() + 1);
    clear_start_.push_back(0);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        clear_.insert(clear_.end(), p.clear.begin(), p.clear.end());
        clear_start_.push_back(clear_.size());
        if (!p.bounds) continue;
        has_box_[i] = 1;
        box_[i] = *p.bounds;
    }
    build_tree(pieces);
}

void NearPieces::build_tree(const std::vector<Piece>& pieces) {
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (has_box_[i]) ids_.push_back(static_cast<std::uint32_t>(i));
    const std::size_t n = ids_.size();
    if (n == 0) return;
    // Slices by the centres' x, each slice by y; equal centres (nested outlines) in piece order,
    // so that a node holds pieces of like size.
    // (A NaN sorts last, which keeps the order strict.)
    const auto key = [](double v) { return std::isnan(v) ? INF : v; };
    const auto cx = [&](std::uint32_t i) { return key(box_[i].minx + box_[i].maxx); };
    const auto cy = [&](std::uint32_t i) { return key(box_[i].miny + box_[i].maxy); };
    std::stable_sort(ids_.begin(), ids_.end(), [&](std::uint32_t a, std::uint32_t b) { return cx(a) < cx(b); });
    const std::size_t leaves = (n + FAN - 1) / FAN;
    const auto slices = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(leaves))));
    const std::size_t per_slice = ((leaves + slices - 1) / slices) * FAN;
    for (std::size_t s = 0; s < n; s += per_slice)
        std::stable_sort(ids_.begin() + static_cast<std::ptrdiff_t>(s),
                         ids_.begin() + static_cast<std::ptrdiff_t>(std::min(n, s + per_slice)),
                         [&](std::uint32_t a, std::uint32_t b) { return cy(a) < cy(b); });
    std::vector<Node> level(n);
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint32_t i = ids_[k];
        Node& nd = level[k];
        nd.box = box_[i];
        nd.clear = NO_BOX;
        nd.tidy = true;
        double area = -1.0;
        for (const Box& c : pieces[i].clear) {
            nd.tidy = nd.tidy && _bb_inside(c, nd.box);
            const double a = (c.maxx - c.minx) * (c.maxy - c.miny);
            if (a > area) {
                area = a;
                nd.clear = c;
            }
        }
    }
    levels_.push_back(std::move(level));
    span_.push_back(1);
    while (levels_.back().size() > 1) {
        const std::vector<Node>& below = levels_.back();
        std::vector<Node> up((below.size() + FAN - 1) / FAN);
        for (std::size_t j = 0; j < up.size(); ++j) {
            Node u = below[j * FAN];
            for (std::size_t k = j * FAN + 1; k < std::min(below.size(), (j + 1) * FAN); ++k) {
                const Node& c = below[k];
                u.box = {std::min(u.box.minx, c.box.minx), std::min(u.box.miny, c.box.miny),
                         std::max(u.box.maxx, c.box.maxx), std::max(u.box.maxy, c.box.maxy)};
                u.clear = {std::max(u.clear.minx, c.clear.minx), std::max(u.clear.miny, c.clear.miny),
                           std::min(u.clear.maxx, c.clear.maxx), std::min(u.clear.maxy, c.clear.maxy)};
                u.tidy = u.tidy && c.tidy;
            }
            up[j] = u;
        }
        levels_.push_back(std::move(up));
        span_.push_back(span_.back() * FAN);
    }
}

bool NearPieces::encloses(std::size_t i, const Box& around) const {
    for (std::size_t k = clear_start_[i]; k < clear_start_[i + 1]; ++k)
        if (strictly_within(around, clear_[k])) return true;
    return false;
}

void NearPieces::gather(const Box& around, const std::vector<Box>& sealed, std::vector<std::size_t>& near,
                        std::vector<Box>& near_box) const {
    near.clear();
    near_box.clear();
    if (levels_.empty()) return;
    const Box wide{around.minx - PAD, around.miny - PAD, around.maxx + PAD, around.maxy + PAD};
    const auto in_sealed = [&](const Box& b) {
        return std::any_of(sealed.begin(), sealed.end(), [&](const Box& s) { return _bb_inside(b, s); });
    };
    struct At {
        std::size_t level, index;
    };
    At stack[64 * FAN];  // FAN per level at most: far deeper than any drawing's tree
    std::size_t top = 0;
    stack[top++] = {levels_.size() - 1, 0};
    while (top > 0) {
        const At at = stack[--top];
        const Node& nd = levels_[at.level][at.index];
        // Every piece below apart, every piece below holding `around` in a clear box, or every
        // piece below where no move goes.
        if (misses(nd.box, wide) || strictly_within(around, nd.clear)) continue;
        if (in_sealed(nd.box)) continue;
        if (at.level == 0) {
            const std::uint32_t i = ids_[at.index];
            if (!encloses(i, around)) near.push_back(i);
            continue;
        }
        const std::size_t first = at.index * span_[at.level];
        if (nd.tidy && _bb_inside(nd.box, around)) {
            // Boxes inside `around` meet it, and clear boxes inside them cannot hold it.
            const std::size_t last = std::min(ids_.size(), first + span_[at.level]);
            for (std::size_t k = first; k < last; ++k)
                if (sealed.empty() || !in_sealed(box_[ids_[k]])) near.push_back(ids_[k]);
            continue;
        }
        const std::size_t below = levels_[at.level - 1].size();
        for (std::size_t k = std::min(below, (at.index + 1) * FAN); k-- > at.index * FAN;) stack[top++] = {at.level - 1, k};
    }
    put_in_order(near);
    for (std::size_t i : near) near_box.push_back(box_[i]);
}

void NearPieces::put_in_order(std::vector<std::size_t>& near) const {
    // Many (nested outlines give every piece inside the item) are read back from bits in time
    // linear in the answer; few are sorted.
    if (!(near.size() > 64 && near.size() * 64 >= has_box_.size())) {
        std::sort(near.begin(), near.end());
        return;
    }
    std::size_t lo = bits_.size(), hi = 0;
    for (std::size_t i : near) {
        bits_[i / 64] |= std::uint64_t{1} << (i % 64);
        lo = std::min(lo, i / 64);
        hi = std::max(hi, i / 64);
    }
    near.clear();
    for (std::size_t w = lo; w <= hi; ++w) {
        for (std::uint64_t b = bits_[w]; b != 0; b &= b - 1)
            near.push_back(w * 64 + static_cast<std::size_t>(std::countr_zero(b)));
        bits_[w] = 0;
    }
}

void sealed_boxes(const Polyline& ring, const Box& ring_box, const std::vector<Box>& clear, const Polyline& outer,
                  std::vector<Box>& out) {
    out.clear();
    if (clear.empty() || ring.size() < 4 || outer.empty()) return;
    // The points of `outer` the search moves from lie on its edges, up to their rounding.
    const Box wide{ring_box.minx - PAD, ring_box.miny - PAD, ring_box.maxx + PAD, ring_box.maxy + PAD};
    for (std::size_t i = 0; i + 1 < outer.size(); ++i)
        if (segment_meets_box(outer[i], outer[i + 1], wide)) return;
    if (outer.size() == 1 && !misses(Box{outer[0].x, outer[0].y, outer[0].x, outer[0].y}, wide)) return;
    // A move ends at a point of the ring found by a nearest-point search, so it may stray into
    // the ring by that point's rounding: the margin is far more.
    const double m = 1e-7 * std::max({1.0, std::abs(ring_box.minx), std::abs(ring_box.maxx), std::abs(ring_box.miny),
                                      std::abs(ring_box.maxy)});
    for (const Box& c : clear) {
        const Box reach{c.minx - m, c.miny - m, c.maxx + m, c.maxy + m};
        bool touched = false;
        for (std::size_t i = 0; i + 1 < ring.size() && !touched; ++i) touched = segment_meets_box(ring[i], ring[i + 1], reach);
        // No edge reaches it, so the box lies wholly inside the ring or wholly outside.
        if (!touched && point_in_poly({(c.minx + c.maxx) / 2.0, (c.miny + c.maxy) / 2.0}, ring)) out.push_back(c);
    }
}

}  // namespace kv
