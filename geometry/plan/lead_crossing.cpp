#include "lead_crossing.h"

#include "lead_crossing_rings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <tuple>
#include <unordered_set>

namespace kv {
namespace {

using crossing_detail::Material;

// mm: less than this inside a piece is the move touching its outline, not crossing it.
constexpr double TOUCH = 1e-9;

Box box_of(const Point& a, const Point& b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

Box points_box(const Polyline& r) {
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

// The parameter at which half of the move's way through the material lies behind, the
// material lying between crossings t[0]-t[1], t[2]-t[3], ... (the move starts outside the piece,
// which it neither starts nor ends on; an odd count means it ends inside, as if t ended in 1).
double half_way(const std::vector<double>& t) {
    if (t.empty()) return 0.5;
    const std::size_t n = t.size() + t.size() % 2;
    const auto at = [&](std::size_t i) { return i < t.size() ? t[i] : 1.0; };
    double total = 0.0;
    for (std::size_t i = 0; i < n; i += 2) total += at(i + 1) - at(i);
    double left = total / 2.0;
    for (std::size_t i = 0; i < n; i += 2) {
        if (at(i + 1) - at(i) >= left) return at(i) + left;
        left -= at(i + 1) - at(i);
    }
    return at(n - 1);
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

bool same(const Point& a, const Point& b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy <= POINT_EPS * POINT_EPS;
}

bool holds(const std::vector<std::uint32_t>& v, std::uint32_t p) { return std::find(v.begin(), v.end(), p) != v.end(); }

// The measure of one path: the crossings found so far and the moves already judged.
class Measure {
public:
    Measure(const CutPath& path, const Polylines& contours) : path_(path), m_(contours) {}

    LeadCrossings run() {
        if (m_.empty()) return std::move(out_);
        seen_.reserve(path_.size());
        read_leads();
        std::size_t lead = 0;
        for (const PathSegment& s : path_) {
            if (s.points.size() < 2 || s.kind == SegKind::cut) continue;
            if (s.kind == SegKind::return_)
                run_return(s.points);
            else
                run_lead(s.points, lead_boxes_[lead++]);
        }
        return std::move(out_);
    }

private:
    // The boxes of the leads of two points or more, and the points a return may run back over.
    // One short loop over every lead, ahead of the measure: each lead's points lie in a block of
    // their own, which a loop that does little else reads many of at once.
    void read_leads() {
        const bool returns = std::any_of(path_.begin(), path_.end(), [](const PathSegment& s) { return s.kind == SegKind::return_; });
        std::size_t leads = 0, points = 0;
        for (const PathSegment& s : path_)
            if (s.kind == SegKind::lead) ++leads, points += s.points.size();
        lead_boxes_.reserve(leads);
        if (returns) passed_.reserve(points);
        const Point* last = nullptr;  // passed_.back(), kept out of memory
        for (const PathSegment& s : path_) {
            if (s.kind != SegKind::lead) continue;
            if (s.points.size() >= 2) lead_boxes_.push_back(points_box(s.points));
            if (returns)
                for (const Point& q : s.points)
                    if (!last || !same(*last, q)) passed_.push_back(*(last = &q));
        }
    }

    // A lead goes from one outline to the next: the pieces its two ends lie on are its own.
    // Most leads meet no piece but those, so the ends' pieces are looked for only once some
    // other piece's box lies in the way of one of its moves.
    void run_lead(const Polyline& pts, const Box& box) {
        m_.overlapping(box, near_);
        if (near_.empty()) return;
        bool own_known = false;
        own_.clear();
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            const Point& a = pts[i];
            const Point& b = pts[i + 1];
            const Box span = box_of(a, b);
            int fresh = -1;  // unknown until a piece other than its own lies in its way
            for (std::uint32_t p : near_) {
                if (!crossing_detail::overlaps(m_.box(p), span)) continue;
                if (!own_known) {
                    pieces_at(pts.front(), near_, own_);
                    pieces_at(pts.back(), near_, own_);
                    own_known = true;
                    // Nothing near but its own pieces, as for most leads: nothing to measure.
                    if (std::all_of(near_.begin(), near_.end(), [&](std::uint32_t q) { return holds(own_, q); })) return;
                }
                if (holds(own_, p)) continue;
                if (fresh < 0) fresh = apart(a, b) && seen_.insert(key(a, b)).second;
                if (fresh) measure(a, b, p);
            }
        }
    }

    // The return runs back over the moves before it; a move of it that does not (two
    // neighbouring points of the path before it, in either order) is judged on its own ends.
    void run_return(const Polyline& pts) {
        // The planner's return passes the points at which leads stood, in reverse: each of its
        // moves is found a few lead points after the one before.
        constexpr std::size_t WINDOW = 64;
        std::size_t walk = 0;
        for (std::size_t k = pts.size() - 1; k > 0; --k) {
            const Point& a = pts[k];  // the return read backwards: in the order the path went
            const Point& b = pts[k - 1];
            if (!apart(a, b)) continue;
            const std::size_t end = std::min(passed_.size(), walk + WINDOW);
            std::size_t j = std::max<std::size_t>(walk, 1);
            while (j < end && !(same(passed_[j], b) && same(passed_[j - 1], a))) ++j;
            if (j < end) {
                walk = j;
                continue;
            }
            if (!seen_.insert(key(a, b)).second) continue;
            m_.overlapping(box_of(a, b), near_);
            if (near_.empty()) continue;
            std::vector<std::uint32_t>& own = return_own_;
            own.clear();
            m_.pieces_at(a, near_, own);
            m_.pieces_at(b, near_, own);
            for (std::uint32_t p : near_)
                if (!holds(own, p)) measure(a, b, p);
        }
    }

    // Material::pieces_at, remembering the last point: a lead ends where the next one starts.
    void pieces_at(const Point& q, const std::vector<std::uint32_t>& among, std::vector<std::uint32_t>& out) {
        if (!last_ || last_->x != q.x || last_->y != q.y) {
            last_own_.clear();
            m_.pieces_at(q, among, last_own_);
            last_ = q;
        }
        out.insert(out.end(), last_own_.begin(), last_own_.end());
    }

    void measure(const Point& a, const Point& b, std::uint32_t p) {
        double along = 0.0;
        const double len = m_.measure(p, a, b, scratch_, cross_t_, along);
        if (!(len > TOUCH)) return;
        const double inner = len - along;
        if (!(inner > TOUCH)) return;
        const double t = half_way(cross_t_);
        out_.crossings.push_back({{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}, inner});
        out_.total += inner;
    }

    const CutPath& path_;
    Material m_;
    LeadCrossings out_;
    std::unordered_set<SpanKey, SpanHash> seen_;  // moves measured, without direction
    std::vector<Point> passed_;                   // the points of the leads, repeats dropped
    std::vector<Box> lead_boxes_;                 // of each lead of two points or more, in path order
    std::optional<Point> last_;                   // the point last asked of pieces_at
    std::vector<std::uint32_t> last_own_;         // and its answer
    std::vector<std::uint32_t> near_, own_, return_own_;  // per move, kept for their buffers
    std::vector<double> cross_t_;                 // Material::measure: where edges cross the move
    MaterialScratch scratch_;                     // for the lengths inside pieces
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
