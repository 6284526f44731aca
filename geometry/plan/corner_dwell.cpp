#include "corner_dwell.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv {

std::vector<char> corner_points(const CutPath& path, double angle) {
    // The deduplicated points with the raw index that each stands for and the kind of the span
    // that ends at it (the segment that supplied the point), as the program and playback see them.
    struct Kept {
        Point p;
        std::size_t raw;
        bool cut_in;  // the span ending here belongs to a "cut" segment
    };
    std::vector<Kept> kept;
    std::size_t raw = 0;
    for (const PathSegment& s : path) {
        const bool cut = s.kind == "cut";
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
    for (std::size_t j = 1; j + 1 < kept.size(); ++j) {
        if (!kept[j].cut_in || !kept[j + 1].cut_in) continue;
        const double ux = kept[j].p.x - kept[j - 1].p.x, uy = kept[j].p.y - kept[j - 1].p.y;
        const double vx = kept[j + 1].p.x - kept[j].p.x, vy = kept[j + 1].p.y - kept[j].p.y;
        const double turn = std::atan2(std::abs(ux * vy - uy * vx), ux * vx + uy * vy);
        if (turn > limit) flags[kept[j].raw] = 1;
    }
    return flags;
}

std::size_t count_corners(const CutPath& path, double angle) {
    const std::vector<char> f = corner_points(path, angle);
    return static_cast<std::size_t>(std::count(f.begin(), f.end(), 1));
}

}  // namespace kv
