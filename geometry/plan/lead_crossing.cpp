#include "lead_crossing.h"

#include "box_grid.h"
#include "material.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <tuple>
#include <unordered_set>

namespace kv {
namespace {

// mm: a move's end this close to an outline starts or ends on it. Entry points are
// interpolated on the outline, so they lie on it to rounding.
constexpr double ON_OUTLINE = 1e-5;
// mm: less than this inside a piece is the move touching its outline, not crossing it.
constexpr double TOUCH = 1e-9;

// Even-odd ray test; a point on the ring may go either way.
bool inside_ring(const Point& q, const Polyline& r) {
    bool in = false;
    for (std::size_t i = 0; i + 1 < r.size(); ++i) {
        const Point& a = r[i];
        const Point& b = r[i + 1];
        if ((a.y > q.y) != (b.y > q.y) && q.x < a.x + (q.y - a.y) * (b.x - a.x) / (b.y - a.y)) in = !in;
    }
    return in;
}

constexpr std::size_t RUN = 16;  // edges per box of a ring's edge runs

bool near_box(const Point& q, const Box& b) {
    return !(q.x < b.minx - ON_OUTLINE || q.x > b.maxx + ON_OUTLINE || q.y < b.miny - ON_OUTLINE ||
             q.y > b.maxy + ON_OUTLINE);
}

// runs: the boxes of edges RUN*k .. RUN*k + RUN - 1 of r.
bool on_ring(const Point& q, const Polyline& r, const std::vector<Box>& runs) {
    for (std::size_t k = 0; k < runs.size(); ++k) {
        if (!near_box(q, runs[k])) continue;
        for (std::size_t i = k * RUN; i < std::min(r.size() - 1, k * RUN + RUN); ++i) {
            const Point& a = r[i];
            const Point& b = r[i + 1];
            const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
            const double t = l2 > 0.0 ? std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
            const double ex = a.x + t * dx - q.x, ey = a.y + t * dy - q.y;
            if (ex * ex + ey * ey <= ON_OUTLINE * ON_OUTLINE) return true;
        }
    }
    return false;
}

// The boxes of the ring's runs of RUN edges, and (returned) the ring's box, in one pass. Locals,
// not the fields of a Box, so the loop keeps them in registers.
Box edge_runs(const Polyline& r, std::vector<Box>& runs) {
    double X0 = r[0].x, Y0 = r[0].y, X1 = X0, Y1 = Y0;
    for (std::size_t s = 0; s + 1 < r.size(); s += RUN) {
        const std::size_t e = std::min(r.size() - 1, s + RUN);
        double x0 = r[s].x, y0 = r[s].y, x1 = x0, y1 = y0;
        for (std::size_t i = s + 1; i <= e; ++i) {
            const double x = r[i].x, y = r[i].y;
            x0 = x < x0 ? x : x0;
            y0 = y < y0 ? y : y0;
            x1 = x > x1 ? x : x1;
            y1 = y > y1 ? y : y1;
        }
        runs.push_back({x0, y0, x1, y1});
        X0 = x0 < X0 ? x0 : X0;
        Y0 = y0 < Y0 ? y0 : Y0;
        X1 = x1 > X1 ? x1 : X1;
        Y1 = y1 > Y1 ? y1 : Y1;
    }
    return {X0, Y0, X1, Y1};
}

Box ring_box(const Polyline& r) {
    // Locals, not the fields of a Box, so the loop keeps them in registers.
    double x0 = r[0].x, y0 = r[0].y, x1 = x0, y1 = y0;
    for (const Point& p : r) {
        x0 = p.x < x0 ? p.x : x0;
        y0 = p.y < y0 ? p.y : y0;
        x1 = p.x > x1 ? p.x : x1;
        y1 = p.y > y1 ? p.y : y1;
    }
    return {x0, y0, x1, y1};
}

bool overlaps(const Box& a, const Box& b) {
    return !(a.minx > b.maxx || a.maxx < b.minx || a.miny > b.maxy || a.maxy < b.miny);
}

bool within(const Box& inner, const Box& outer) {
    return inner.minx >= outer.minx && inner.maxx <= outer.maxx && inner.miny >= outer.miny && inner.maxy <= outer.maxy;
}

// The closed contours grouped into pieces (an even-depth ring with the odd-depth rings directly
// inside it), each piece's material built when a move first comes near it.
class Material {
public:
    // contours must outlive the object.
    explicit Material(const Polylines& contours) {
        for (const Polyline& c : contours)
            if (is_closed(c)) rings_.push_back(&c);
        std::vector<std::optional<Box>> boxes;
        runs_.resize(rings_.size());
        for (std::size_t i = 0; i < rings_.size(); ++i) boxes.emplace_back(edge_runs(*rings_[i], runs_[i]));
        // Rings around a ring nest, and so do their boxes: the smallest box is the nearest ring.
        const auto size = [&](std::size_t i) { return (boxes[i]->maxx - boxes[i]->minx) * (boxes[i]->maxy - boxes[i]->miny); };
        const BoxGrid rings_grid(boxes);
        // Depth and the smallest ring around each ring, from one vertex of it.
        std::vector<int> depth(rings_.size(), 0);
        std::vector<std::ptrdiff_t> parent(rings_.size(), -1);
        for (std::size_t i = 0; i < rings_.size(); ++i)
            for (std::size_t j : rings_grid.near(*boxes[i])) {
                // Equal boxes (a ring drawn twice): the earlier one holds the later.
                if (j == i || !within(*boxes[i], *boxes[j]) || (*boxes[i] == *boxes[j] && j > i)) continue;
                if (!inside_ring((*rings_[i])[0], *rings_[j])) continue;
                ++depth[i];
                if (parent[i] < 0 || size(j) < size(static_cast<std::size_t>(parent[i])))
                    parent[i] = static_cast<std::ptrdiff_t>(j);
            }
        std::vector<std::ptrdiff_t> piece_of(rings_.size(), -1);
        for (std::size_t i = 0; i < rings_.size(); ++i)
            if (depth[i] % 2 == 0) {
                piece_of[i] = static_cast<std::ptrdiff_t>(pieces_.size());
                pieces_.push_back({i, {}, -1});
            }
        for (std::size_t i = 0; i < rings_.size(); ++i) {
            if (depth[i] % 2 == 0 || parent[i] < 0) continue;
            const std::ptrdiff_t owner = piece_of[static_cast<std::size_t>(parent[i])];
            if (owner >= 0) pieces_[static_cast<std::size_t>(owner)].holes.push_back(i);
        }
        // A piece standing in a hole is held by the piece that the hole belongs to.
        for (Group& g : pieces_) {
            const std::ptrdiff_t hole = parent[g.outer];
            if (hole < 0) continue;
            const std::ptrdiff_t around = parent[static_cast<std::size_t>(hole)];
            if (around >= 0) g.holder = piece_of[static_cast<std::size_t>(around)];
        }
        std::vector<std::optional<Box>> piece_boxes;
        for (const Group& g : pieces_) piece_boxes.push_back(boxes[g.outer]), boxes_.push_back(*boxes[g.outer]);
        grid_ = BoxGrid(piece_boxes);
        regions_.resize(pieces_.size());
    }

    bool empty() const { return pieces_.empty(); }
    std::vector<std::size_t> near(const Box& b) const { return grid_.near(b); }
    const Box& box(std::size_t p) const { return boxes_[p]; }

    const RegionRings& region(std::size_t p) {
        if (!regions_[p]) {
            Polylines rs{*rings_[pieces_[p].outer]};
            for (std::size_t h : pieces_[p].holes) rs.push_back(*rings_[h]);
            regions_[p].emplace(std::move(rs));
        }
        return *regions_[p];
    }

    // Adds to out every piece of `among` whose outline passes through q, and the pieces holding them.
    void pieces_at(const Point& q, const std::vector<std::size_t>& among, std::vector<std::size_t>& out) const {
        for (std::size_t p : among) {
            const Group& g = pieces_[p];
            if (!near_box(q, boxes_[p])) continue;
            bool on = on_ring(q, *rings_[g.outer], runs_[g.outer]);
            for (std::size_t k = 0; !on && k < g.holes.size(); ++k) on = on_ring(q, *rings_[g.holes[k]], runs_[g.holes[k]]);
            for (std::ptrdiff_t h = on ? static_cast<std::ptrdiff_t>(p) : -1; h >= 0;
                 h = pieces_[static_cast<std::size_t>(h)].holder)
                out.push_back(static_cast<std::size_t>(h));
        }
    }

private:
    struct Group {
        std::size_t outer;
        std::vector<std::size_t> holes;
        std::ptrdiff_t holder;  // the piece in whose hole this one stands; -1: none
    };
    std::vector<const Polyline*> rings_;  // the closed contours, which outlive the measure
    std::vector<Group> pieces_;
    std::vector<Box> boxes_;  // of each piece's outer ring
    std::vector<std::vector<Box>> runs_;  // edge_runs of each ring
    std::vector<std::optional<RegionRings>> regions_;
    BoxGrid grid_;
};

struct Pass {
    double along = 0.0;     // mm of the move that runs along the rings' edges
    std::vector<double> t;  // where edges cross the move, 0 at a to 1 at b, ascending
};
// One look at every edge of rings against a-b. A move along another piece's outline cuts where
// that piece is cut anyway, yet the region's measure counts its boundary as inside.
Pass pass_rings(const Polylines& rings, const Point& a, const Point& b) {
    const double l = dist(a, b);
    const double ux = (b.x - a.x) / l, uy = (b.y - a.y) / l;
    constexpr double OFF = 1e-7;  // mm from the move's line that still counts as on it
    Pass out;
    for (const Polyline& r : rings)
        for (std::size_t i = 0; i + 1 < r.size(); ++i) {
            const Point& c = r[i];
            const Point& d = r[i + 1];
            const double oc = (c.x - a.x) * uy - (c.y - a.y) * ux, od = (d.x - a.x) * uy - (d.y - a.y) * ux;
            const double tc = (c.x - a.x) * ux + (c.y - a.y) * uy, td = (d.x - a.x) * ux + (d.y - a.y) * uy;
            if (std::abs(oc) <= OFF && std::abs(od) <= OFF) {
                const double lo = std::max(0.0, std::min(tc, td)), hi = std::min(l, std::max(tc, td));
                out.along += std::max(0.0, hi - lo);
                continue;
            }
            // Half-open: an edge ending on the line counts on one side only, so a move through a
            // vertex crosses once and one that grazes it crosses twice or not at all.
            if ((oc >= 0.0) == (od >= 0.0)) continue;
            const double t = (tc + (td - tc) * oc / (oc - od)) / l;
            if (t >= 0.0 && t <= 1.0) out.t.push_back(t);
        }
    std::sort(out.t.begin(), out.t.end());
    return out;
}

// The parameter at which half of the move's way through the material lies behind, the
// material lying between crossings t[0]-t[1], t[2]-t[3], ... (the move starts outside the piece,
// which it neither starts nor ends on; an odd count means it ends inside).
double half_way(std::vector<double> t) {
    if (t.size() % 2) t.push_back(1.0);
    if (t.empty()) return 0.5;
    double total = 0.0;
    for (std::size_t i = 0; i < t.size(); i += 2) total += t[i + 1] - t[i];
    double left = total / 2.0;
    for (std::size_t i = 0; i < t.size(); i += 2) {
        if (t[i + 1] - t[i] >= left) return t[i] + left;
        left -= t[i + 1] - t[i];
    }
    return t.back();
}

bool apart(const Point& a, const Point& b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy > POINT_EPS * POINT_EPS;
}

// A straight move without its direction, its ends on a 0.1 µm grid, so a move run back over
// is known again.
struct SpanKey {
    std::int64_t ax, ay, bx, by;
    friend bool operator==(const SpanKey&, const SpanKey&) = default;
};
struct SpanHash {
    std::size_t operator()(const SpanKey& k) const {
        std::uint64_t h = 1469598103934665603ull;
        for (std::int64_t v : {k.ax, k.ay, k.bx, k.by}) h = (h ^ static_cast<std::uint64_t>(v)) * 1099511628211ull;
        return static_cast<std::size_t>(h);
    }
};
SpanKey key(const Point& a, const Point& b) {
    const auto q = [](double v) { return static_cast<std::int64_t>(std::llround(v * 1e4)); };
    SpanKey k{q(a.x), q(a.y), q(b.x), q(b.y)};
    if (std::tie(k.bx, k.by) < std::tie(k.ax, k.ay)) k = {k.bx, k.by, k.ax, k.ay};
    return k;
}

}  // namespace

namespace {

// The measure of one path: the crossings found so far and the moves already judged.
class Measure {
public:
    Measure(const CutPath& path, const Polylines& contours) : path_(path), m_(contours) {}

    LeadCrossings run() {
        if (m_.empty()) return std::move(out_);
        for (const PathSegment& s : path_) {
            if (s.points.size() < 2 || s.kind == SegKind::cut) continue;
            if (s.kind == SegKind::return_)
                run_return(s.points);
            else
                run_lead(s.points);
        }
        return std::move(out_);
    }

private:
    Box box_of(const Point& a, const Point& b) const {
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    }

    // A lead goes from one outline to the next: the pieces its two ends lie on are its own.
    void run_lead(const Polyline& pts) {
        const Box sb = ring_box(pts);
        std::vector<std::size_t> near = m_.near(sb);
        std::erase_if(near, [&](std::size_t p) { return !overlaps(m_.box(p), sb); });
        if (near.empty()) return;
        bool own_known = false;
        std::vector<std::size_t> own;
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            const Point& a = pts[i];
            const Point& b = pts[i + 1];
            const Box span = box_of(a, b);
            int fresh = -1;  // unknown until a piece other than its own lies in its way
            for (std::size_t p : near) {
                if (!overlaps(m_.box(p), span)) continue;
                if (!own_known) {
                    pieces_at(pts.front(), near, own);
                    pieces_at(pts.back(), near, own);
                    own_known = true;
                }
                if (std::find(own.begin(), own.end(), p) != own.end()) continue;
                if (fresh < 0) fresh = apart(a, b) && seen_.insert(key(a, b)).second;
                if (fresh) measure(a, b, p);
            }
        }
    }

    // The return runs back over the moves before it; a move of it that does not (two
    // neighbouring points of the path before it, in either order) is judged on its own ends.
    void run_return(const Polyline& pts) {
        const auto same = [](const Point* a, const Point& b) {
            const double dx = a->x - b.x, dy = a->y - b.y;
            return dx * dx + dy * dy <= POINT_EPS * POINT_EPS;
        };
        if (passed_.empty())
            for (const PathSegment& s : path_)
                if (s.kind == SegKind::lead)
                    for (const Point& q : s.points)
                        if (passed_.empty() || !same(passed_.back(), q)) passed_.push_back(&q);
        // The planner's return passes the points at which leads stood, in reverse: each of its
        // moves is found a few lead points after the one before.
        constexpr std::size_t WINDOW = 64;
        std::size_t walk = 0;
        for (std::size_t k = pts.size() - 1; k > 0; --k) {
            const Point& a = pts[k];  // the return read backwards: in the order the path went
            const Point& b = pts[k - 1];
            if (!apart(a, b)) continue;
            bool back = false;
            for (std::size_t j = std::max<std::size_t>(walk, 1); j < std::min(passed_.size(), walk + WINDOW) && !back; ++j)
                if (same(passed_[j], b) && same(passed_[j - 1], a)) back = true, walk = j;
            if (back) continue;
            if (!seen_.insert(key(a, b)).second) continue;
            std::vector<std::size_t> own;
            bool own_known = false;
            const Box span = box_of(a, b);
            std::vector<std::size_t> near = m_.near(span);
            std::erase_if(near, [&](std::size_t p) { return !overlaps(m_.box(p), span); });
            for (std::size_t p : near) {
                if (!own_known) m_.pieces_at(a, near, own), m_.pieces_at(b, near, own), own_known = true;
                if (std::find(own.begin(), own.end(), p) == own.end()) measure(a, b, p);
            }
        }
    }

    // Material::pieces_at, remembering the last point: a lead ends where the next one starts.
    void pieces_at(const Point& q, const std::vector<std::size_t>& among, std::vector<std::size_t>& out) {
        if (!last_ || last_->x != q.x || last_->y != q.y) {
            last_own_.clear();
            m_.pieces_at(q, among, last_own_);
            last_ = q;
        }
        out.insert(out.end(), last_own_.begin(), last_own_.end());
    }

    void measure(const Point& a, const Point& b, std::size_t p) {
        const RegionRings& region = m_.region(p);
        const double len = region.inside_length(a, b);
        if (!(len > TOUCH)) return;
        const Pass e = pass_rings(region.rings(), a, b);
        const double inner = len - e.along;
        if (!(inner > TOUCH)) return;
        const double t = half_way(e.t);
        out_.crossings.push_back({{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}, inner});
        out_.total += inner;
    }

    const CutPath& path_;
    Material m_;
    LeadCrossings out_;
    std::unordered_set<SpanKey, SpanHash> seen_;  // moves measured, without direction
    std::vector<const Point*> passed_;            // the points of the leads, repeats dropped
    std::optional<Point> last_;                   // the point last asked of pieces_at
    std::vector<std::size_t> last_own_;           // and its answer
};

}  // namespace

LeadCrossings lead_crossings(const CutPath& path, const Polylines& contours) { return Measure(path, contours).run(); }

std::string lead_crossing_line(const LeadCrossings& c) {
    if (!(c.total > LEAD_CROSSING_WARN)) return {};
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, c.total, std::chars_format::fixed, 0);
    return "\u26a0 Vlezot sece niz drug del: " + std::string(buf, res.ptr) + " mm niz materijal.";
}

}  // namespace kv
