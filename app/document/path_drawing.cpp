// The planned path turned into painter paths in one pass per segment.
#include "path_drawing.h"

#include "cut_job.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

bool finite(const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The segment through lineTo, which checks and compares every point: only for the rare
// segment with a non-finite point, which lineTo leaves out.
void add_checked(QPainterPath& p, const Polyline& pts) {
    p.moveTo(pts.front().x, pts.front().y);
    for (std::size_t i = 1; i < pts.size(); ++i) p.lineTo(pts[i].x, pts[i].y);
}

}  // namespace

PathDrawing path_drawing(const CutPath& path, double area_w, double area_h) {
    PathDrawing d;
    int n_cut = 0, n_lead = 0;
    for (const PathSegment& s : path) (s.kind == SegKind::cut ? n_cut : n_lead) += static_cast<int>(s.points.size());
    d.cut.reserve(n_cut);
    d.lead.reserve(n_lead);
    // addPolygon appends the points as they are, without lineTo's checks per point.
    QPolygonF run;
    for (const PathSegment& s : path) {
        if (s.points.empty()) continue;
        QPainterPath& p = s.kind == SegKind::cut ? d.cut : d.lead;
        if (!std::all_of(s.points.begin(), s.points.end(), finite)) {
            add_checked(p, s.points);
            continue;
        }
        run.resize(static_cast<int>(s.points.size()));
        QPointF* q = run.data();
        for (const Point& pt : s.points) *q++ = QPointF(pt.x, pt.y);
        p.addPolygon(run);
    }
    d.length = path_length(path);
    d.outside = path_outside_area(path, area_w, area_h);
    return d;
}

}  // namespace kv
