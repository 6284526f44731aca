#include "resume.h"

#include "corner_dwell.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv {

std::vector<std::size_t> point_lines(const CutPath& path, const std::string& start_code, double dwell,
                                     const CornerDwell& corners) {
    // Mirrors the writer: the header and start code, the first motion line (and the dwell),
    // then one line per kept point unless it formats like the last motion line of the loop,
    // and a pause line after each corner whose line was written.
    std::size_t line = make_gcode({}, 1.0, 0.0, start_code, {}).size();
    const std::vector<char> pause = corners.pause > 0.0 ? corner_points(path, corners) : std::vector<char>{};
    std::vector<std::size_t> out;
    const Point* last = nullptr;
    std::string last_text;  // the loop's last motion line; empty before the second point
    std::size_t raw = 0;
    for (const PathSegment& s : path)
        for (const Point& pt : s.points) {
            const bool corner = !pause.empty() && pause[raw++];
            if (!last) {
                last = &pt;
                out.push_back(++line);
                if (dwell > 0.0) ++line;
                continue;
            }
            if (!(dist(pt, *last) > POINT_EPS)) {
                out.push_back(0);
                continue;
            }
            last = &pt;
            const std::string text = _f(pt.x) + " " + _f(pt.y);
            if (text == last_text) {
                out.push_back(0);
                continue;
            }
            last_text = text;
            out.push_back(++line);
            if (corner) ++line;
        }
    return out;
}

namespace {

// Nearest point to q on the span a-b and its distance.
std::pair<Point, double> nearest_on(const Point& a, const Point& b, const Point& q) {
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    double t = l2 > 0.0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / l2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const Point p{a.x + t * dx, a.y + t * dy};
    return {p, dist(p, q)};
}

}  // namespace

std::optional<ResumePoint> find_resume(const CutPath& path, const Point& machine,
                                       const std::vector<std::size_t>& lines, std::size_t from_line) {
    if (!std::isfinite(machine.x) || !std::isfinite(machine.y)) return std::nullopt;
    const std::size_t from = from_line > RESUME_SLACK_LINES ? from_line - RESUME_SLACK_LINES : 0;
    std::optional<ResumePoint> best;
    std::size_t raw = 0;
    bool started = from == 0;
    for (std::size_t s = 0; s < path.size(); ++s) {
        const Polyline& pts = path[s].points;
        for (std::size_t i = 0; i < pts.size(); ++i, ++raw) {
            if (!started && lines[raw] != 0 && lines[raw] >= from) started = true;
            if (!started || i + 1 >= pts.size()) continue;
            const auto [p, d] = nearest_on(pts[i], pts[i + 1], machine);
            if (d <= RESUME_MAX_DIST) {
                if (!best || d < best->distance) best = ResumePoint{p, s, i, d};
            } else if (best && d > best->distance + 2 * RESUME_MAX_DIST) {
                return best;  // the pass that came close is over; a later one is another pass
            }
        }
    }
    return best;
}

CutPath path_from(const CutPath& path, const ResumePoint& r) {
    CutPath out;
    if (r.seg >= path.size()) return out;
    const Polyline& pts = path[r.seg].points;
    PathSegment first{path[r.seg].kind, {r.at}};
    first.points.insert(first.points.end(), pts.begin() + static_cast<long>(std::min(r.index + 1, pts.size())),
                        pts.end());
    if (first.points.size() >= 2) out.push_back(std::move(first));
    for (std::size_t s = r.seg + 1; s < path.size(); ++s) out.push_back(path[s]);
    if (out.empty()) out.push_back({path[r.seg].kind, {r.at, r.at}});
    return out;
}

GcodeProgram resume_gcode(const CutPath& path, const ResumePoint& r, double feed, const std::string& end_code,
                          const CornerDwell& corners) {
    return make_gcode(path_from(path, r), feed, 0.0, {}, end_code, corners_from(path, r, corners));
}

CornerDwell corners_from(const CutPath& path, const ResumePoint& r, const CornerDwell& corners) {
    CornerDwell out = corners;
    if (corners.pause <= 0.0 || r.seg >= path.size()) return out;
    std::size_t raw = r.index;
    for (std::size_t s = 0; s < r.seg; ++s) raw += path[s].points.size();
    out.open_loops = loops_open_after(path, raw, corners);
    return out;
}

}  // namespace kv
