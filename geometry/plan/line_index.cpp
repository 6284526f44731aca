#include "line_index.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kv {
namespace {

constexpr std::size_t RUN = 4;    // segments per run
constexpr std::size_t GROUP = 8;  // runs per group
constexpr double INF = std::numeric_limits<double>::infinity();

double len_of(const Point& a, const Point& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

double d2(const Point& a, const Point& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    return dx * dx + dy * dy;
}

double box_d2(const Point& p, const Box& b) {
    const double dx = p.x < b.minx ? b.minx - p.x : p.x > b.maxx ? p.x - b.maxx : 0.0;
    const double dy = p.y < b.miny ? b.miny - p.y : p.y > b.maxy ? p.y - b.maxy : 0.0;
    return dx * dx + dy * dy;
}

// Of the runs first .. end-1 (at least one), the one whose box is nearest p (the first of
// equals) and its squared distance.
template <class Runs>
std::pair<std::size_t, double> nearest_box(const Point& p, const Runs& runs, std::size_t first, std::size_t end) {
    std::pair<std::size_t, double> best{first, INF};
    for (std::size_t k = first; k < end; ++k) {
        const double bd = box_d2(p, runs[k].box);
        if (bd < best.second) best = {k, bd};
    }
    return best;
}

}  // namespace

LineIndex::LineIndex(const Polyline& line) : line_(&line) {
    const std::size_t n = line.size();
    cum_.resize(n);
    if (n > 0) cum_[0] = 0.0;
    for (std::size_t k = 1; k < n; ++k) cum_[k] = cum_[k - 1] + len_of(line[k - 1], line[k]);
    const std::size_t segs = n >= 2 ? n - 1 : 0;
    runs_.resize((segs + RUN - 1) / RUN);
    for (std::size_t r = 0; r < runs_.size(); ++r) {
        const std::size_t s = r * RUN, e = std::min(segs, s + RUN);
        runs_[r] = {bbox_range(line, s, e), s, e};
    }
    groups_.resize((runs_.size() + GROUP - 1) / GROUP);
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        const std::size_t r = g * GROUP, e = std::min(runs_.size(), r + GROUP);
        Box b = runs_[r].box;
        for (std::size_t k = r + 1; k < e; ++k) {
            b.minx = std::min(b.minx, runs_[k].box.minx);
            b.miny = std::min(b.miny, runs_[k].box.miny);
            b.maxx = std::max(b.maxx, runs_[k].box.maxx);
            b.maxy = std::max(b.maxy, runs_[k].box.maxy);
        }
        groups_[g] = {b, r, e};
    }
    blocks_.resize((groups_.size() + GROUP - 1) / GROUP);
    for (std::size_t k = 0; k < blocks_.size(); ++k) {
        const std::size_t g = k * GROUP, e = std::min(groups_.size(), g + GROUP);
        Box b = groups_[g].box;
        for (std::size_t i = g + 1; i < e; ++i) {
            b.minx = std::min(b.minx, groups_[i].box.minx);
            b.miny = std::min(b.miny, groups_[i].box.miny);
            b.maxx = std::max(b.maxx, groups_[i].box.maxx);
            b.maxy = std::max(b.maxy, groups_[i].box.maxy);
        }
        blocks_[k] = {b, g, e};
    }
}

constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();

double LineIndex::project(const Point& p, std::size_t* hint) const {
    const Near n = nearest(p, INF, hint ? *hint : NONE);
    if (hint) *hint = n.seg;
    return n.measure;
}

double LineIndex::dist2(const Point& p) const { return nearest(p, INF, NONE).d2; }

LineIndex::Near LineIndex::nearest(const Point& p, double bound2, std::size_t hint) const {
    const Polyline& L = *line_;
    Near best{INF, 0.0, {}, NONE};
    if (L.empty()) return best;
    if (runs_.empty()) {
        const double dd = d2(p, L[0]);
        if (dd < bound2) best = {dd, 0.0, L[0], 0};
        return best;
    }
    double lim = bound2;  // only strictly nearer segments can still win
    if (hint != NONE && hint + 1 < L.size()) {
        // A near segment first: its distance bounds the search (it is found again below).
        Point q;
        const Point& a = L[hint];
        const Point& b = L[hint + 1];
        const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        const double r = len2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 1.0;
        q = r <= 0.0 ? a : r >= 1.0 ? b : Point{a.x + r * dx, a.y + r * dy};
        lim = std::min(lim, d2(p, q) * (1.0 + 1e-12));
    }
    std::size_t best_i = NONE;
    const auto scan = [&](const Run& run) {
        for (std::size_t i = run.first; i < run.end; ++i) {
            const Point& a = L[i];
            const Point& b = L[i + 1];
            const double dx = b.x - a.x, dy = b.y - a.y;
            const double len2 = dx * dx + dy * dy;
            const double r = len2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 1.0;
            const Point q = r <= 0.0 ? a : r >= 1.0 ? b : Point{a.x + r * dx, a.y + r * dy};
            const double dd = d2(p, q);
            // The lower segment wins a tie, whatever order the runs are visited in.
            if (dd < bound2 && (dd < best.d2 || (dd == best.d2 && i < best_i))) {
                const double seg = cum_[i + 1] - cum_[i];
                best = {dd, r <= 0.0 ? cum_[i] : r <= 1.0 ? cum_[i] + r * seg : cum_[i] + seg, q, i};
                best_i = i;
                lim = std::min(lim, dd);
            }
        }
    };
    // A short line (a rectangle's ring) is scanned whole: the same answer, without the boxes.
    if (L.size() <= 17) {
        scan(Run{{}, 0, L.size() - 1});
        return best;
    }
    const auto visit = [&](const Run& g) {
        for (std::size_t k = g.first; k < g.end; ++k)
            if (box_d2(p, runs_[k].box) <= lim) scan(runs_[k]);
    };
    // Groups by blocks: a long line (the outer contour of a whole line of letters) is not
    // walked group by group for every query.
    const auto visit_all = [&](std::size_t skip) {
        for (const Run& blk : blocks_) {
            if (box_d2(p, blk.box) > lim) continue;
            for (std::size_t k = blk.first; k < blk.end; ++k)
                if (k != skip && box_d2(p, groups_[k].box) <= lim) visit(groups_[k]);
        }
    };
    if (lim < INF) {  // already a tight limit: one pass
        visit_all(NONE);
        return best;
    }
    // The nearest group of the nearest block first gives a tight limit for the others.
    const Run& seed_block = blocks_[nearest_box(p, blocks_, 0, blocks_.size()).first];
    const auto [seed, seed_d2] = nearest_box(p, groups_, seed_block.first, seed_block.end);
    if (seed_d2 <= lim) visit(groups_[seed]);
    visit_all(seed);
    return best;
}

Point LineIndex::point_at(double d) const {
    const Polyline& L = *line_;
    if (L.size() < 2) return L.empty() ? Point{} : L[0];
    const auto it = std::upper_bound(cum_.begin(), cum_.end(), d);
    const std::size_t i =
        std::min<std::size_t>(it == cum_.begin() ? 0 : static_cast<std::size_t>(it - cum_.begin()) - 1, L.size() - 2);
    const double seg = cum_[i + 1] - cum_[i];
    const double t = seg > 0.0 ? std::clamp((d - cum_[i]) / seg, 0.0, 1.0) : 0.0;
    return {L[i].x + (L[i + 1].x - L[i].x) * t, L[i].y + (L[i + 1].y - L[i].y) * t};
}

namespace {

struct SegNear {
    double d2;
    Point q;
};

// p against segment ab, by the very operations of LineIndex::nearest's scan.
inline SegNear seg_near(const Point& p, const Point& a, const Point& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    const double r = len2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 1.0;
    const Point q = r <= 0.0 ? a : r >= 1.0 ? b : Point{a.x + r * dx, a.y + r * dy};
    return {d2(p, q), q};
}

double box_box_d2(const Box& a, const Box& b) {
    const double dx = std::max(0.0, std::max(a.minx - b.maxx, b.minx - a.maxx));
    const double dy = std::max(0.0, std::max(a.miny - b.maxy, b.miny - a.maxy));
    return dx * dx + dy * dy;
}

double cross(const Point& o, const Point& a, const Point& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Squared distance of segments ab and cd; 0 whenever they may touch (only used as a bound).
double seg_seg_d2(const Point& a, const Point& b, const Point& c, const Point& d) {
    const double o1 = cross(a, b, c), o2 = cross(a, b, d), o3 = cross(c, d, a), o4 = cross(c, d, b);
    if (((o1 <= 0.0 && o2 >= 0.0) || (o1 >= 0.0 && o2 <= 0.0)) && ((o3 <= 0.0 && o4 >= 0.0) || (o3 >= 0.0 && o4 <= 0.0)))
        return 0.0;
    return std::min(std::min(seg_near(a, c, d).d2, seg_near(b, c, d).d2),
                    std::min(seg_near(c, a, b).d2, seg_near(d, a, b).d2));
}

}  // namespace

// The least distance from some vertices of P (every fourth) to the line `along`, each found by
// walking downhill along it from the segment the previous vertex ended on: an upper bound of
// the two lines' distance, squared.
static double walk_bound(const Polyline& P, const LineIndex& along) {
    constexpr std::size_t SAMPLE = 4;
    const Polyline& B = along.line();
    const std::size_t segs = B.size() - 1;
    std::size_t j = NONE;  // the segment nearest P's first point
    along.project(P[0], &j);
    double u = INF;
    for (std::size_t i = 0; i < P.size(); i += SAMPLE) {
        const Point& p = P[i];
        double d = seg_near(p, B[j], B[j + 1]).d2;
        bool moved = false;
        for (; j + 1 < segs; ++j, moved = true) {
            const double e = seg_near(p, B[j + 1], B[j + 2]).d2;
            if (!(e < d)) break;
            d = e;
        }
        if (!moved)
            for (; j > 0; --j) {
                const double e = seg_near(p, B[j - 1], B[j]).d2;
                if (!(e < d)) break;
                d = e;
            }
        u = std::min(u, d);
    }
    return u;
}

// The rule: every vertex of a against line b and every vertex of b against line a, each with its
// nearest point on the lowest segment of minimum distance; the least distance wins, and a tie goes
// to the first in the order: every STEP-th vertex of a, every STEP-th of b, all of a, all of b.
//
// Runs of the two lines are paired by bounds: a run lies within w of its chord (the segment from
// its first to its last point), so no point of one run comes nearer to the other than the chords'
// distance less both widths. Only the vertices of runs left with a partner are measured, and only
// against the partners' segments. That measurement is exact whenever it is at most the bound U
// used for pruning (everything pruned is farther than U), and a vertex measuring more than U can
// not win, as U is never below the least distance. As the winner is picked by distance and then
// by its place in that order, vertices may be measured in any order. Margins of 1e-9 relative
// and 1e-7 mm keep the bounds safe from rounding.
class PairSearch {
public:
    PairSearch(const LineIndex& a, const LineIndex& b)
        : a_(a), b_(b), A_(*a.line_), B_(*b.line_), coarse_a_((A_.size() + STEP - 1) / STEP),
          coarse_b_((B_.size() + STEP - 1) / STEP), out_{A_[0], B_[0], NONE, NONE} {}

    LineIndex::NearestPair run() {
        if (a_.runs_.empty() || b_.runs_.empty()) return points_only();
        // U: a vertex-to-segment distance bounds that vertex's distance, so it bounds the least
        // one. Some vertices of the shorter line, each walked downhill along the longer one:
        // the walk's cost follows the shorter line (a hole's channel to an outer contour of a
        // whole line of letters must not walk that contour).
        set_bound(A_.size() > B_.size() ? walk_bound(B_, a_) : walk_bound(A_, b_));
        collect_pairs();
        if (pairs_.empty()) return out_;  // cannot happen: U is a distance some pair holds
        const std::vector<Item> items = pair_items();
        for (const Item& it : items) {
            if (it.lb > s_) break;
            measure(it);
        }
        return out_;
    }

private:
    static constexpr std::size_t STEP = 8;
    struct Pair {
        std::uint32_t ra, rb;
        double lb;  // lower bound of the runs' distance
        double wa;  // the width of run ra
    };
    // Each run's partners side by side: those of a's runs in pair order, then those of b's runs.
    struct Partner {
        double lb, w;  // the pair's bound, the partner's width
        const LineIndex::Run* run;
    };
    // A run's vertices against its partners, most promising runs first (only to tighten U soon).
    struct Item {
        double lb;
        bool from_a;
        std::uint32_t run, begin, end;  // part_[begin..end)
    };

    std::size_t rank(bool from_a, std::size_t i) const {
        if (i % STEP == 0) return from_a ? i / STEP : coarse_a_ + i / STEP;
        return coarse_a_ + coarse_b_ + (from_a ? i : A_.size() + i);
    }
    bool consider(bool from_a, std::size_t i, double dd, const Point& q, std::size_t seg) {
        const std::size_t rk = rank(from_a, i);
        if (!(dd < best_ || (dd == best_ && rk < best_rank_))) return false;
        best_ = dd;
        best_rank_ = rk;
        if (from_a)
            out_ = {A_[i], q, std::min(i, A_.size() - 2), seg};
        else
            out_ = {q, B_[i], seg, std::min(i, B_.size() - 2)};
        return true;
    }
    void set_bound(double u) {
        U_ = u;
        s_ = std::sqrt(u) * (1.0 + 1e-9) + 1e-7;
        lim2_ = s_ * s_;
    }

    // A line of a single point: plain queries.
    LineIndex::NearestPair points_only() {
        for (std::size_t i = 0; i < A_.size(); ++i) {
            const LineIndex::Near n = b_.nearest(A_[i], INF, NONE);
            consider(true, i, n.d2, n.at, n.seg);
        }
        for (std::size_t i = 0; i < B_.size(); ++i) {
            const LineIndex::Near n = a_.nearest(B_[i], INF, NONE);
            consider(false, i, n.d2, n.at, n.seg);
        }
        if (A_.size() < 2) out_.seg_a = NONE;
        if (B_.size() < 2) out_.seg_b = NONE;
        return out_;
    }

    // The width of a run, kept in w once measured.
    static double width(const Polyline& L, const LineIndex::Run& r, double& w) {
        if (w >= 0.0) return w;
        const Point& a = L[r.first];
        const Point& b = L[r.end];
        const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        double m = 0.0, c2 = 0.0;  // c2: the largest squared cross product of a vertex off the chord
        for (std::size_t k = r.first + 1; k < r.end; ++k) {
            const double px = L[k].x - a.x, py = L[k].y - a.y, t = px * dx + py * dy;
            if (len2 > 0.0 && t >= 0.0 && t <= len2) {  // beside the chord: the distance to its line
                const double c = px * dy - py * dx;
                c2 = std::max(c2, c * c);
            } else {
                m = std::max(m, seg_near(L[k], a, b).d2);
            }
        }
        if (c2 > 0.0) m = std::max(m, c2 / len2);
        w = std::sqrt(m) * (1.0 + 1e-9) + 1e-9;
        return w;
    }

    // The groups of a that come within the bound of b at all, skipped by blocks first.
    std::vector<std::size_t> near_a_groups() const {
        Box all_b = b_.groups_[0].box;
        for (const LineIndex::Run& g : b_.groups_)
            all_b = {std::min(all_b.minx, g.box.minx), std::min(all_b.miny, g.box.miny), std::max(all_b.maxx, g.box.maxx),
                     std::max(all_b.maxy, g.box.maxy)};
        std::vector<std::size_t> out;
        for (const LineIndex::Run& block : a_.blocks_) {
            if (box_box_d2(block.box, all_b) > lim2_) continue;
            for (std::size_t gi = block.first; gi < block.end; ++gi)
                if (box_box_d2(a_.groups_[gi].box, all_b) <= lim2_) out.push_back(gi);
        }
        return out;
    }

    // Pairs of runs whose bound lies within s, by run of a. b's run widths are kept by run, a's
    // only while its run is at hand (the channels pass a whole outer contour as a, once for
    // every hole).
    void collect_pairs() {
        wb_.assign(b_.runs_.size(), -1.0);
        pairs_.reserve(a_.runs_.size() + b_.runs_.size());
        std::vector<std::size_t> near_groups;
        near_groups.reserve(b_.groups_.size());
        for (const std::size_t gi : near_a_groups()) {
            const LineIndex::Run& ga = a_.groups_[gi];
            near_groups.clear();
            for (std::size_t g = 0; g < b_.groups_.size(); ++g)
                if (box_box_d2(ga.box, b_.groups_[g].box) <= lim2_) near_groups.push_back(g);
            for (std::size_t ra = ga.first; ra < ga.end; ++ra) pairs_of_run(ra, near_groups);
        }
    }

    void pairs_of_run(std::size_t ra, const std::vector<std::size_t>& near_groups) {
        const LineIndex::Run& runa = a_.runs_[ra];
        double wra = -1.0;
        // Boxes not meeting this one grown by s are farther than s.
        const Box reach{runa.box.minx - s_, runa.box.miny - s_, runa.box.maxx + s_, runa.box.maxy + s_};
        const auto meets = [&](const Box& o) {
            return o.minx <= reach.maxx && o.maxx >= reach.minx && o.miny <= reach.maxy && o.maxy >= reach.miny;
        };
        for (const std::size_t g : near_groups) {
            const LineIndex::Run& gb = b_.groups_[g];
            if (!meets(gb.box)) continue;
            for (std::size_t rb = gb.first; rb < gb.end; ++rb) {
                const LineIndex::Run& runb = b_.runs_[rb];
                if (!meets(runb.box) || box_box_d2(runa.box, runb.box) > lim2_) continue;
                const double w = width(A_, runa, wra);
                const double lb = std::sqrt(seg_seg_d2(A_[runa.first], A_[runa.end], B_[runb.first], B_[runb.end])) - w -
                                  width(B_, runb, wb_[rb]);
                if (lb <= s_) pairs_.push_back({static_cast<std::uint32_t>(ra), static_cast<std::uint32_t>(rb), lb, w});
            }
        }
    }

    // The partners of every run (part_) and the runs to measure, by their best bound.
    std::vector<Item> pair_items() {
        // The pairs again, by run of b.
        std::vector<std::uint32_t> by_b(pairs_.size()), start_b(b_.runs_.size() + 1, 0);
        for (const Pair& pr : pairs_) ++start_b[pr.rb + 1];
        for (std::size_t k = 1; k < start_b.size(); ++k) start_b[k] += start_b[k - 1];
        {
            std::vector<std::uint32_t> fill(start_b.begin(), start_b.end() - 1);
            for (std::size_t k = 0; k < pairs_.size(); ++k) by_b[fill[pairs_[k].rb]++] = static_cast<std::uint32_t>(k);
        }
        const std::size_t np = pairs_.size();
        part_.resize(2 * np);
        for (std::size_t k = 0; k < np; ++k) {
            const Pair& pr = pairs_[k];
            part_[k] = {pr.lb, wb_[pr.rb], &b_.runs_[pr.rb]};
            const Pair& qr = pairs_[by_b[k]];
            part_[np + k] = {qr.lb, qr.wa, &a_.runs_[qr.ra]};
        }
        std::vector<Item> items;
        items.reserve(a_.runs_.size() + b_.runs_.size());
        for (std::size_t k = 0; k < pairs_.size();) {
            std::size_t e = k;
            double lb = INF;
            for (; e < pairs_.size() && pairs_[e].ra == pairs_[k].ra; ++e) lb = std::min(lb, pairs_[e].lb);
            items.push_back({lb, true, pairs_[k].ra, static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(e)});
            k = e;
        }
        for (std::size_t rb = 0; rb < b_.runs_.size(); ++rb) {
            if (start_b[rb] == start_b[rb + 1]) continue;
            double lb = INF;
            for (std::size_t k = start_b[rb]; k < start_b[rb + 1]; ++k) lb = std::min(lb, pairs_[by_b[k]].lb);
            items.push_back({lb, false, static_cast<std::uint32_t>(rb), static_cast<std::uint32_t>(np + start_b[rb]),
                             static_cast<std::uint32_t>(np + start_b[rb + 1])});
        }
        std::sort(items.begin(), items.end(), [](const Item& x, const Item& y) { return x.lb < y.lb; });
        return items;
    }

    // Every vertex of the item's run against the segments of its partners.
    void measure(const Item& it) {
        const LineIndex& from = it.from_a ? a_ : b_;
        const Polyline& F = it.from_a ? A_ : B_;
        const Polyline& T = it.from_a ? B_ : A_;
        const LineIndex::Run& run = from.runs_[it.run];
        // Each vertex belongs to the run it starts, the last one to the last run.
        const std::size_t last = it.run + 1 == from.runs_.size() ? run.end : run.end - 1;
        for (std::size_t i = run.first; i <= last; ++i) {
            const Point& p = F[i];
            double bd = INF;
            std::size_t bi = NONE;
            Point bq{};
            for (std::size_t k = it.begin; k < it.end; ++k) {
                const Partner& pt = part_[k];
                if (pt.lb > s_) continue;
                const LineIndex::Run& other = *pt.run;
                if (box_d2(p, other.box) > lim2_) continue;
                if (std::sqrt(seg_near(p, T[other.first], T[other.end]).d2) - pt.w > s_) continue;
                for (std::size_t j = other.first; j < other.end; ++j) {
                    const SegNear sn = seg_near(p, T[j], T[j + 1]);
                    if (sn.d2 < bd || (sn.d2 == bd && j < bi)) {
                        bd = sn.d2;
                        bi = j;
                        bq = sn.q;
                    }
                }
            }
            if (bi == NONE || bd > U_) continue;  // not exact, and too far to win
            if (consider(it.from_a, i, bd, bq, bi) && bd < U_) set_bound(bd);
        }
    }

    const LineIndex& a_;
    const LineIndex& b_;
    const Polyline& A_;
    const Polyline& B_;
    const std::size_t coarse_a_, coarse_b_;
    double best_ = INF;
    std::size_t best_rank_ = NONE;
    LineIndex::NearestPair out_;
    double U_ = INF, s_ = INF, lim2_ = INF;  // s: sqrt(U) with margin, lim2 = s * s
    std::vector<double> wb_;
    std::vector<Pair> pairs_;
    std::vector<Partner> part_;
};

LineIndex::NearestPair nearest_pair(const LineIndex& a, const LineIndex& b) {
    const Polyline& A = a.line();
    const Polyline& B = b.line();
    if (A.empty() || B.empty()) return {A.empty() ? Point{} : A[0], B.empty() ? Point{} : B[0], NONE, NONE};
    return PairSearch(a, b).run();
}

std::pair<Point, Point> nearest_points(const LineIndex& a, const LineIndex& b) {
    const LineIndex::NearestPair n = nearest_pair(a, b);
    return {n.a, n.b};
}

}  // namespace kv
