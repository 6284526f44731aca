// Nearest-point queries against a polyline that the planner asks many times (projection of
// every candidate entry onto the previous ring, the channel of each hole). Segments are grouped
// in runs, and runs in groups, each with a box, so a query skips what cannot hold the answer.
// Projection answers as GEOS's does: the first nearest segment wins.
#pragma once

#include "geometry.h"

#include <utility>
#include <vector>

namespace kv {

class LineIndex {
public:
    explicit LineIndex(const Polyline& line);  // keeps a reference: line must outlive the index

    const Polyline& line() const { return *line_; }
    const std::vector<double>& cum() const { return cum_; }  // mm from the first point
    double length() const { return cum_.empty() ? 0.0 : cum_.back(); }

    // Length along the line of its point nearest p. hint, when given, names a segment that is
    // probably near (the answer of a neighbouring query) and receives this answer's segment;
    // it only speeds the search up.
    double project(const Point& p, std::size_t* hint = nullptr) const;
    // Squared distance (mm^2) from p to the line.
    double dist2(const Point& p) const;
    // The point at length d (clamped to the ends).
    Point point_at(double d) const;

    // The closest points of two lines that do not cross (a on line a, b on line b), with the
    // segments they lie on (good hints for projecting them back). They lie at a vertex of one
    // line; when several pairs are equally near (parallel edges), a fixed one of them is taken,
    // not necessarily the one GEOS's nearest points would take.
    struct NearestPair {
        Point a, b;
        std::size_t seg_a, seg_b;
    };
    friend NearestPair nearest_pair(const LineIndex& a, const LineIndex& b);
    friend class PairSearch;  // nearest_pair's search

private:
    struct Run {
        Box box;
        std::size_t first, end;  // segments first .. end-1
    };
    struct Near {
        double d2;       // squared distance, infinity when nothing lies within the bound
        double measure;  // length along the line
        Point at;
        std::size_t seg;  // the segment it lies on
    };
    // The line's point nearest p, looking only at what lies strictly nearer than sqrt(bound2).
    Near nearest(const Point& p, double bound2, std::size_t hint) const;

    const Polyline* line_;
    std::vector<double> cum_;
    std::vector<Run> runs_;
    std::vector<Run> groups_;  // first/end index runs_
    std::vector<Run> blocks_;  // first/end index groups_
};

LineIndex::NearestPair nearest_pair(const LineIndex& a, const LineIndex& b);
// nearest_pair's two points.
std::pair<Point, Point> nearest_points(const LineIndex& a, const LineIndex& b);

}  // namespace kv
