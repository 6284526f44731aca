#include "corner_dwell.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv {

namespace {

// The deduplicated points with the raw index that each stands for and the kind of the span
// that ends at it (the segment that supplied the point), as the program and playback see them.
struct Kept {
    Point p;
    std::size_t raw;
    bool cut_in;  // the span ending here belongs to a "cut" segment
};

// The cut run ending at kept[j] closes when it ends where one of the latest `lookback` run
// starts began; that start is handed to found and dropped with every start after it.
template <class Found>
void closing_corner(const std::vector<Kept>& kept, std::vector<std::size_t>& starts, std::size_t j,
                    std::size_t lookback, Found found) {
    for (std::size_t n = 0; n < starts.size() && n < lookback; ++n) {
        const std::size_t k = starts.size() - 1 - n;
        const std::size_t s = starts[k];
        if (s == j || dist(kept[s].p, kept[j].p) > POINT_EPS) continue;
        found(s);
        starts.resize(k);
        return;
    }
}

}  // namespace

std::vector<char> corner_points(const CutPath& path, double angle) {
    std::vector<Kept> kept;
    std::size_t raw = 0;
    for (const PathSegment& s : path) {
        const bool cut = s.kind == SegKind::cut;
        for (const Point& pt : s.points) {
            if (!kept.empty() && !(dist(pt, kept.back().p) > POINT_EPS)) {
                ++raw;  // a repeat: the program writes nothing for it
                continue;
            }
            kept.push_back({pt, raw++, cut});
        }
    }
    std::vector<char> flags(raw, 0);
    const double limit = std::clamp(angle, 0.0, 180.0) * std::numbers::pi / 180.0;
    const auto turn_above = [limit](const Point& a, const Point& b, const Point& c, const Point& d) {
        const double ux = b.x - a.x, uy = b.y - a.y, vx = d.x - c.x, vy = d.y - c.y;
        return std::atan2(std::abs(ux * vy - uy * vx), ux * vx + uy * vy) > limit;
    };
    // Where a cut run begins after a lead (or at the path's start): a loop that comes back to
    // such a point closes there, and its closing corner turns from the last span into the
    // loop's first span, even though the wire then leaves along a lead. Holes close before the
    // contour around them, so the latest matching start is the loop's own.
    std::vector<std::size_t> starts;
    constexpr std::size_t LOOKBACK = 64;  // open strokes leave starts that never close
    for (std::size_t j = 0; j < kept.size(); ++j) {
        const bool cut_out = j + 1 < kept.size() && kept[j + 1].cut_in;
        if (cut_out && (j == 0 || !kept[j].cut_in)) starts.push_back(j);
        if (!kept[j].cut_in || j == 0) continue;
        if (cut_out) {
            if (turn_above(kept[j - 1].p, kept[j].p, kept[j].p, kept[j + 1].p)) flags[kept[j].raw] = 1;
            continue;
        }
        closing_corner(kept, starts, j, LOOKBACK, [&](std::size_t s) {
            if (turn_above(kept[j - 1].p, kept[j].p, kept[s].p, kept[s + 1].p)) flags[kept[j].raw] = 1;
        });
    }
    return flags;
}

std::size_t count_corners(const CutPath& path, double angle) {
    const std::vector<char> f = corner_points(path, angle);
    return static_cast<std::size_t>(std::count(f.begin(), f.end(), 1));
}

}  // namespace kv
