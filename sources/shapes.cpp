/*
 * Builds the closed ring of a rectangle or ellipse from a parameter record, and the name shown for
 * it. Both functions read the record through num and kind_of, which fall back when a value is
 * absent or of another type; a kind other than "ellipse" is treated as a rectangle.
 */
#include "shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kv {

namespace {

double num(const ShapeParams& p, const char* key, double fallback) {
    const auto it = p.find(key);
    return it != p.end() && it->is_number() ? it->get<double>() : fallback;
}

std::string kind_of(const ShapeParams& p) {
    const auto it = p.find("kind");
    return it != p.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// n + 1 points of the arc around (cx, cy), both ends included.
void arc(Polyline& out, double cx, double cy, double rx, double ry, double a0, double a1, int n) {
    for (int i = 0; i <= n; ++i) {
        const double a = a0 + (a1 - a0) * i / n;
        out.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
}

// General format: at most 6 significant digits, no trailing zeros or point.
std::string general(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

Polylines make_shape_polys(const ShapeParams& p) {
    const double w = std::max(num(p, "w", 0.1), 0.1);
    const double h = std::max(num(p, "h", 0.1), 0.1);
    Polyline pts;
    if (kind_of(p) == "ellipse") {
        // The perimeter, taken as pi * (w + h) / 2, in steps of 0.5 mm: 100 x 50 gives 471 points.
        // Small shapes get at least 72.
        const int n = std::max(72, static_cast<int>(M_PI * (w + h) / 2 / 0.5));
        arc(pts, w / 2, h / 2, w / 2, h / 2, 0, 2 * M_PI, n);
        // The arc's last point repeats its first up to rounding; the exact copy added at the end
        // closes the ring.
        pts.pop_back();
    } else {
        // At most half the shorter side, so the corners cannot overlap: 100 x 50 with r = 40 gets
        // 25.
        const double r = std::clamp(num(p, "r", 0.0), 0.0, std::min(w, h) / 2);
        if (r < 0.01) {
            pts = {{0, 0}, {w, 0}, {w, h}, {0, h}};
        } else {
            const int n = std::max(8, static_cast<int>(r * M_PI / 2 / 0.5));
            // Counter-clockwise from the lower right corner; the straight sides are the lines from
            // one arc's end to the next arc's start.
            arc(pts, w - r, r, r, r, -M_PI / 2, 0, n);
            arc(pts, w - r, h - r, r, r, 0, M_PI / 2, n);
            arc(pts, r, h - r, r, r, M_PI / 2, M_PI, n);
            arc(pts, r, r, r, r, M_PI, 3 * M_PI / 2, n);
        }
    }
    pts.push_back(pts.front());
    return {pts};
}

std::string shape_name(const ShapeParams& p) {
    const double w = num(p, "w", 0.0), h = num(p, "h", 0.0);
    if (kind_of(p) == "ellipse") {
        if (std::abs(w - h) <= 1e-6) return "Krug \u00d8" + general(w);
        return "Elipsa " + general(w) + " x " + general(h);
    }
    return "Pravoagolnik " + general(w) + " x " + general(h);
}

}  // namespace kv
