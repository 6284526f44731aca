#include "corner_dwell.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <optional>

namespace kv {

namespace {

Point minus(const Point& a, const Point& b) { return {a.x - b.x, a.y - b.y}; }

// The deduplicated points with the raw index that each stands for and the kind of the span
// that ends at it (the segment that supplied the point), as the program and playback see them.
struct Kept {
    Point p;
    std::size_t raw;
    bool cut_in;  // the span ending here belongs to a "cut" segment
};

std::vector<Kept> kept_points(const CutPath& path, std::size_t& raw) {
    std::vector<Kept> kept;
    raw = 0;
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
    return kept;
}

// A walk along the kept points that tracks where cut runs begin after a lead (or at the
// path's start): a loop that comes back to such a point closes there, and its closing corner
// turns from the last span into the loop's first span, even though the wire then leaves along
// a lead. Holes close before the contour around them, so the latest matching start is the
// loop's own; a run that matches none of its own may close a loop given as open.
class CornerWalk {
public:
    CornerWalk(const std::vector<Kept>& kept, const CornerDwell& corners)
        : _kept(kept), _open(corners.open_loops),
          _limit(std::clamp(corners.angle, 0.0, 180.0) * std::numbers::pi / 180.0) {}

    // Walks kept points [0, end), setting flags[raw] at corners when flags is given.
    void walk(std::size_t end, std::vector<char>* flags) {
        for (std::size_t j = 0; j < end; ++j) {
            const bool cut_out = j + 1 < _kept.size() && _kept[j + 1].cut_in;
            if (cut_out && (j == 0 || !_kept[j].cut_in)) _starts.push_back(j);
            if (!_kept[j].cut_in || j == 0) continue;
            const Point& a = _kept[j - 1].p;
            const Point& b = _kept[j].p;
            if (cut_out) {
                if (flags && _turns(minus(b, a), minus(_kept[j + 1].p, b))) (*flags)[_kept[j].raw] = 1;
                continue;
            }
            if (const auto first = _close(j); first && flags && _turns(minus(b, a), *first)) (*flags)[_kept[j].raw] = 1;
        }
    }

    // The loops open at the end of the walk: the starts not yet closed, then the given ones.
    std::vector<CornerDwell::OpenLoop> open() const {
        std::vector<CornerDwell::OpenLoop> out = _open;
        for (std::size_t s : _starts)
            if (s + 1 < _kept.size()) out.push_back({_kept[s].p, minus(_kept[s + 1].p, _kept[s].p)});
        return out;
    }

private:
    static constexpr std::size_t LOOKBACK = 64;  // open strokes leave starts that never close

    bool _turns(const Point& u, const Point& v) const {
        return std::atan2(std::abs(u.x * v.y - u.y * v.x), u.x * v.x + u.y * v.y) > _limit;
    }

    // The first span's direction of the loop that the cut run ending at kept[j] closes, if
    // any; that loop's start is dropped with every start after it.
    std::optional<Point> _close(std::size_t j) {
        const Point& at = _kept[j].p;
        for (std::size_t n = 0; n < _starts.size() && n < LOOKBACK; ++n) {
            const std::size_t k = _starts.size() - 1 - n;
            const std::size_t s = _starts[k];
            if (s == j || dist(_kept[s].p, at) > POINT_EPS) continue;
            _starts.resize(k);
            return minus(_kept[s + 1].p, _kept[s].p);
        }
        for (auto it = _open.rbegin(); it != _open.rend(); ++it) {
            if (dist(it->at, at) > POINT_EPS) continue;
            const Point first = it->first;
            _open.erase(std::next(it).base());
            return first;
        }
        return std::nullopt;
    }

    const std::vector<Kept>& _kept;
    std::vector<CornerDwell::OpenLoop> _open;
    std::vector<std::size_t> _starts;
    double _limit;
};

}  // namespace

std::vector<char> corner_points(const CutPath& path, const CornerDwell& corners) {
    std::size_t raw = 0;
    const std::vector<Kept> kept = kept_points(path, raw);
    std::vector<char> flags(raw, 0);
    CornerWalk(kept, corners).walk(kept.size(), &flags);
    return flags;
}

std::vector<char> corner_points(const CutPath& path, double angle) {
    CornerDwell c;
    c.angle = angle;
    return corner_points(path, c);
}

std::size_t count_corners(const CutPath& path, const CornerDwell& corners) {
    const std::vector<char> f = corner_points(path, corners);
    return static_cast<std::size_t>(std::count(f.begin(), f.end(), 1));
}

std::size_t count_corners(const CutPath& path, double angle) {
    CornerDwell c;
    c.angle = angle;
    return count_corners(path, c);
}

std::vector<CornerDwell::OpenLoop> loops_open_after(const CutPath& path, std::size_t raw, const CornerDwell& corners) {
    std::size_t total = 0;
    const std::vector<Kept> kept = kept_points(path, total);
    // Kept points up to and including the one that stands for raw point `raw`.
    const auto end = std::upper_bound(kept.begin(), kept.end(), raw,
                                      [](std::size_t r, const Kept& k) { return r < k.raw; });
    CornerWalk w(kept, corners);
    w.walk(static_cast<std::size_t>(end - kept.begin()), nullptr);
    return w.open();
}

}  // namespace kv
