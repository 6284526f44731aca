/*
 * Answers distance questions about a polyline without testing every segment. The constructor
 * stores running arc lengths and two levels of boxes, runs of segments and groups of runs, which
 * nearest uses to skip whatever lies beyond its current limit. project and dist2 are thin calls to
 * nearest, point_at goes the other way from arc length to point, and nearest_points runs the
 * vertices of two lines through each other's index. The index keeps only a pointer to the
 * polyline, so the polyline must outlive it and stay unchanged.
 */
#include "line_index.h"

#include <algorithm>
#include <cmath>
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

// Zero inside the box, otherwise the squared gap to its edge, so nothing in the box can be nearer.
// For p = (5, 0) and a box with x 1..3, y -1..1, dx = 2 and dy = 0 give 4.
double box_d2(const Point& p, const Box& b) {
    const double dx = p.x < b.minx ? b.minx - p.x : p.x > b.maxx ? p.x - b.maxx : 0.0;
    const double dy = p.y < b.miny ? b.miny - p.y : p.y > b.maxy ? p.y - b.maxy : 0.0;
    return dx * dx + dy * dy;
}

}  // namespace

// cum_ holds one arc length per vertex: (0,0), (3,4), (3,10) give 0, 5, 11. An empty line leaves
// all the tables empty, and a single point gets a cum_ entry but no runs.
LineIndex::LineIndex(const Polyline& line) : line_(&line) {
    cum_.reserve(line.size());
    if (!line.empty()) cum_.push_back(0.0);
    for (std::size_t k = 1; k < line.size(); ++k) cum_.push_back(cum_.back() + len_of(line[k - 1], line[k]));
    const std::size_t segs = line.size() >= 2 ? line.size() - 1 : 0;
    runs_.reserve((segs + RUN - 1) / RUN);
    groups_.reserve((runs_.capacity() + GROUP - 1) / GROUP);
    // Runs are half-open segment ranges, and segment i ends at vertex i + 1. Ten segments give
    // [0,4), [4,8) and [8,10).
    for (std::size_t s = 0; s < segs; s += RUN) {
        const std::size_t e = std::min(segs, s + RUN);
        runs_.push_back({bbox_range(line, s, e), s, e});
    }
    // A group's first and end index runs_, not segments, although it has the same shape as a run.
    for (std::size_t r = 0; r < runs_.size(); r += GROUP) {
        const std::size_t e = std::min(runs_.size(), r + GROUP);
        Box b = runs_[r].box;
        for (std::size_t k = r + 1; k < e; ++k) {
            b.minx = std::min(b.minx, runs_[k].box.minx);
            b.miny = std::min(b.miny, runs_[k].box.miny);
            b.maxx = std::max(b.maxx, runs_[k].box.maxx);
            b.maxy = std::max(b.maxy, runs_[k].box.maxy);
        }
        groups_.push_back({b, r, e});
    }
}

constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();

// The hint is both read and replaced, so a caller projecting neighbouring points can pass the same
// variable each time. It only speeds up the search.
double LineIndex::project(const Point& p, std::size_t* hint) const {
    const Near n = nearest(p, INF, hint ? *hint : NONE);
    if (hint) *hint = n.seg;
    return n.measure;
}

double LineIndex::dist2(const Point& p) const { return nearest(p, INF, NONE).d2; }

// Only a distance strictly below bound2 counts. When nothing qualifies, the result has d2 = INF
// and seg = NONE, which callers must check before using seg.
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
    // NONE + 1 wraps to 0 and would pass the size test, hence the separate check. The size test
    // also drops a hint past the last segment.
    if (hint != NONE && hint + 1 < L.size()) {
        // A near segment first: its distance bounds the search (it is found again below).
        Point q;
        const Point& a = L[hint];
        const Point& b = L[hint + 1];
        const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        const double r = len2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 1.0;
        q = r <= 0.0 ? a : r >= 1.0 ? b : Point{a.x + r * dx, a.y + r * dy};
        // The tiny margin keeps rounding in the box distances from excluding the very segment that
        // set the limit.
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
                // The measure follows the same clamping as q. With cum_ 5 and 11 at the ends, r =
                // 0.5 gives 8, and r = 2 gives 11.
                best = {dd, r <= 0.0 ? cum_[i] : r <= 1.0 ? cum_[i] + r * seg : cum_[i] + seg, q, i};
                best_i = i;
                lim = std::min(lim, dd);
            }
        }
    };
    const auto visit = [&](const Run& g) {
        for (std::size_t k = g.first; k < g.end; ++k)
            if (box_d2(p, runs_[k].box) <= lim) scan(runs_[k]);
    };
    // The limit is finite when the caller gave a bound or the hint was usable.
    if (lim < INF) {  // already a tight limit: one pass
        for (const Run& g : groups_)
            if (box_d2(p, g.box) <= lim) visit(g);
        return best;
    }
    // The nearest group first gives a tight limit for the others.
    std::size_t seed = 0;
    double seed_d2 = INF;
    for (std::size_t k = 0; k < groups_.size(); ++k) {
        const double bd = box_d2(p, groups_[k].box);
        if (bd < seed_d2) {
            seed_d2 = bd;
            seed = k;
        }
    }
    if (seed_d2 <= lim) visit(groups_[seed]);
    for (std::size_t k = 0; k < groups_.size(); ++k)
        if (k != seed && box_d2(p, groups_[k].box) <= lim) visit(groups_[k]);
    return best;
}

// Out-of-range d clamps to the ends. With cum_ = 0, 3, 3, 7, d = 3 picks i = 2, past the
// zero-length segment, and d = 10 is held to i = 2 with t = 1, the last vertex.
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

// Measures the vertices of each line against the segments of the other, since for lines that do
// not cross the minimum involves a vertex. The pair is always ordered a, then b. An empty line
// yields a default point, paired with the other line's first vertex if it has one.
std::pair<Point, Point> nearest_points(const LineIndex& a, const LineIndex& b) {
    const Polyline& A = *a.line_;
    const Polyline& B = *b.line_;
    if (A.empty() || B.empty()) return {A.empty() ? Point{} : A[0], B.empty() ? Point{} : B[0]};
    double best = INF;
    std::pair<Point, Point> out{A[0], B[0]};
    const auto consider = [&](const Point& p, const LineIndex::Near& n, bool from_a) {
        if (n.d2 < best) {
            best = n.d2;
            out = from_a ? std::pair{p, n.at} : std::pair{n.at, p};
        }
    };
    // A distance to a line changes no faster than the point moves, and along a polyline the
    // point moves at most its arc length. So exact distances at every STEP-th vertex (the coarse
    // pass, which also makes the bound tight) bound the vertices between them from below, and
    // a vertex proven farther than the best is never queried.
    constexpr std::size_t STEP = 8;
    std::vector<double> known_a, known_b;
    known_a.reserve(A.size() / STEP + 1);
    known_b.reserve(B.size() / STEP + 1);
    // Both coarse passes finish before either full one, so the full passes start with the best
    // distance from both directions.
    for (int pass = 0; pass < 2; ++pass) {
        const Polyline& from = pass == 0 ? A : B;
        const LineIndex& to = pass == 0 ? b : a;
        std::vector<double>& known = pass == 0 ? known_a : known_b;
        std::size_t h = NONE;
        for (std::size_t i = 0; i < from.size(); i += STEP) {
            const LineIndex::Near n = to.nearest(from[i], INF, h);
            h = n.seg;
            known.push_back(std::sqrt(n.d2));
            consider(from[i], n, pass == 0);
        }
    }
    const auto side = [&](const Polyline& from, const std::vector<double>& cum, const std::vector<double>& known,
                          const LineIndex& to, bool from_a) {
        std::size_t h = NONE;
        for (std::size_t i = 0; i < from.size(); ++i) {
            const std::size_t j0 = i / STEP, j1 = j0 + 1;
            // With known distances 10 and 12, a vertex 3 along from the first and 1 before the
            // second is at least max(7, 11) = 11 away, so a best of 10 rules it out.
            double lower = known[j0] - (cum[i] - cum[j0 * STEP]);
            if (j1 < known.size()) lower = std::max(lower, known[j1] - (cum[j1 * STEP] - cum[i]));
            // A negative bound proves nothing, and squaring it would make it look large, so the
            // sign is tested first.
            if (lower > 0.0 && lower * lower > best * (1.0 + 1e-12)) continue;
            const LineIndex::Near n = to.nearest(from[i], best, h);  // only a nearer vertex matters
            // A query that found nothing nearer returns NONE; the previous segment stays as the
            // hint.
            if (n.seg != NONE) h = n.seg;
            consider(from[i], n, from_a);
        }
    };
    side(A, a.cum_, known_a, b, true);
    side(B, b.cum_, known_b, a, false);
    return out;
}

}  // namespace kv
