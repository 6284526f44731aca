// The curves of an SVG drawing as the reader samples them: affine matrices, quadratic and cubic
// Béziers and elliptical arcs in output space, with their lengths by Gauss-Legendre quadrature.
// Plain C++; the SVG parser itself stays in the reader.
#pragma once

#include "geometry.h"

#include <array>
#include <cmath>
#include <vector>

namespace kv::svg_detail {

// 2D affine matrix [a c e; b d f] as in SVG's matrix(a b c d e f).
using Matrix = std::array<double, 6>;
inline constexpr Matrix IDENTITY{1, 0, 0, 1, 0, 0};

inline Matrix mul(const Matrix& m, const Matrix& n) {  // m applied after n
    return {m[0] * n[0] + m[2] * n[1], m[1] * n[0] + m[3] * n[1], m[0] * n[2] + m[2] * n[3],
            m[1] * n[2] + m[3] * n[3], m[0] * n[4] + m[2] * n[5] + m[4], m[1] * n[4] + m[3] * n[5] + m[5]};
}

// Gauss-Legendre nodes and weights on [-1, 1], 8 points; used on 8 sub-intervals, which is
// exact to rounding for circles under similarity transforms and ample for any chord count.
inline constexpr double GL_X[8] = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290, -0.1834346424956498,
                            0.1834346424956498,  0.5255324099163290,  0.7966664774136267,  0.9602898564975363};
inline constexpr double GL_W[8] = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873, 0.3626837833783620,
                            0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};

// A curve segment in output space (mm, Y up): point at parameter t in [0, 1] and speed.
struct Curve {
    virtual ~Curve() = default;
    virtual Point at(double t) const = 0;
    virtual Point deriv(double t) const = 0;
    double length() const { return length_by([](const Point& d) { return std::hypot(d.x, d.y); }); }
    // The same with plain square roots: hypot's guard against overflow costs several times
    // more, and the two differ by a few units in the last place.
    double rough_length() const { return length_by([](const Point& d) { return std::sqrt(d.x * d.x + d.y * d.y); }); }

private:
    template <class Norm>
    double length_by(Norm norm) const {
        double s = 0.0;
        const int parts = 8;
        for (int k = 0; k < parts; ++k)
            for (int i = 0; i < 8; ++i) {
                const double t = (k + 0.5 + 0.5 * GL_X[i]) / parts;
                s += GL_W[i] * 0.5 / parts * norm(deriv(t));
            }
        return s;
    }
};

struct Bezier : Curve {
    std::vector<Point> p;  // 3 (quadratic) or 4 (cubic) control points, output space
    Point at(double t) const override {
        const double u = 1 - t;
        if (p.size() == 3)
            return {u * u * p[0].x + 2 * u * t * p[1].x + t * t * p[2].x, u * u * p[0].y + 2 * u * t * p[1].y + t * t * p[2].y};
        return {u * u * u * p[0].x + 3 * u * u * t * p[1].x + 3 * u * t * t * p[2].x + t * t * t * p[3].x,
                u * u * u * p[0].y + 3 * u * u * t * p[1].y + 3 * u * t * t * p[2].y + t * t * t * p[3].y};
    }
    Point deriv(double t) const override {
        const double u = 1 - t;
        if (p.size() == 3)
            return {2 * u * (p[1].x - p[0].x) + 2 * t * (p[2].x - p[1].x), 2 * u * (p[1].y - p[0].y) + 2 * t * (p[2].y - p[1].y)};
        return {3 * u * u * (p[1].x - p[0].x) + 6 * u * t * (p[2].x - p[1].x) + 3 * t * t * (p[3].x - p[2].x),
                3 * u * u * (p[1].y - p[0].y) + 6 * u * t * (p[2].y - p[1].y) + 3 * t * t * (p[3].y - p[2].y)};
    }
};

// An elliptical arc in centre form in user space, mapped to output space by `out`; the
// parameter runs uniformly over the arc's angle.
struct Arc : Curve {
    double cx = 0, cy = 0, rx = 1, ry = 1, cos_phi = 1, sin_phi = 0, theta = 0, delta = 0;
    Matrix out = IDENTITY;
    Point at(double t) const override {
        const double a = theta + t * delta;
        const double ex = rx * std::cos(a), ey = ry * std::sin(a);
        const double x = cx + cos_phi * ex - sin_phi * ey, y = cy + sin_phi * ex + cos_phi * ey;
        return {out[0] * x + out[2] * y + out[4] + 0.0, out[1] * x + out[3] * y + out[5] + 0.0};
    }
    Point deriv(double t) const override {
        const double a = theta + t * delta;
        const double ex = -rx * std::sin(a) * delta, ey = ry * std::cos(a) * delta;
        const double x = cos_phi * ex - sin_phi * ey, y = sin_phi * ex + cos_phi * ey;
        return {out[0] * x + out[2] * y, out[1] * x + out[3] * y};
    }
};

// Endpoint to centre form (the SVG implementation notes); false for a degenerate arc,
// which is drawn as a straight line.
bool arc_to_centre(double x1, double y1, double rx, double ry, double phi_deg, bool large, bool sweep, double x2,
                   double y2, Arc& a);

}  // namespace kv::svg_detail
