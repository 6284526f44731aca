// Elliptical arcs from SVG's endpoint form to the centre form that the reader samples.
#include "svg_curves.h"

#include <algorithm>
#include <cmath>

namespace kv::svg_detail {
namespace {

double vec_angle(double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
}

}  // namespace

// Endpoint to centre form (the SVG implementation notes); false for a degenerate arc,
// which is drawn as a straight line.
bool arc_to_centre(double x1, double y1, double rx, double ry, double phi_deg, bool large, bool sweep, double x2,
                   double y2, Arc& a) {
    if (std::abs(x1 - x2) < 1e-12 && std::abs(y1 - y2) < 1e-12) return false;
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (rx < 1e-12 || ry < 1e-12) return false;
    const double phi = phi_deg * M_PI / 180.0;
    const double c = std::cos(phi), s = std::sin(phi);
    const double dx = (x1 - x2) / 2, dy = (y1 - y2) / 2;
    const double x1p = c * dx + s * dy, y1p = -s * dx + c * dy;
    const double lambda = x1p * x1p / (rx * rx) + y1p * y1p / (ry * ry);
    if (lambda > 1) {  // radii too small for the chord: scale them up just enough
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
    const double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    double k = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0.0;
    if (large == sweep) k = -k;
    const double cxp = k * rx * y1p / ry, cyp = -k * ry * x1p / rx;
    a.cx = c * cxp - s * cyp + (x1 + x2) / 2;
    a.cy = s * cxp + c * cyp + (y1 + y2) / 2;
    a.rx = rx;
    a.ry = ry;
    a.cos_phi = c;
    a.sin_phi = s;
    const double ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry, vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
    a.theta = vec_angle(1, 0, ux, uy);
    double d = vec_angle(ux, uy, vx, vy);
    // The sweep flag picks the direction: positive angles for sweep 1, negative for 0.
    if (!sweep && d > 0) d -= 2 * M_PI;
    if (sweep && d < 0) d += 2 * M_PI;
    a.delta = d;
    return std::isfinite(a.cx) && std::isfinite(a.cy) && std::isfinite(d);
}

}  // namespace kv::svg_detail
