// A DXF drawing as it is read, before anything is flattened: its entities in drawing units,
// its blocks, the "$INSUNITS" value, and the affine maps between the coordinate systems.
// Plain C++: dxflib stays behind read_dxf_drawing.
#pragma once

#include "geometry.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace kv::dxf_detail {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};
inline Vec3 cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline Vec3 unit(const Vec3& v) {
    const double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return n > 0 ? Vec3{v.x / n, v.y / n, v.z / n} : Vec3{0, 0, 1};
}

// 2D affine map [a c e; b d f].
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    Point operator()(double x, double y) const { return {a * x + c * y + e, b * x + d * y + f}; }
    Affine operator*(const Affine& n) const {
        return {a * n.a + c * n.b, b * n.a + d * n.b, a * n.c + c * n.d, b * n.c + d * n.d, a * n.e + c * n.f + e,
                b * n.e + d * n.f + f};
    }
    // Largest stretch of the linear part: curves are flattened where they finally lie.
    double max_scale() const {
        const double p = a * a + b * b + c * c + d * d, q = a * d - b * c;
        return std::sqrt(std::max(0.0, (p + std::sqrt(std::max(0.0, p * p - 4 * q * q))) / 2));
    }
};
inline Affine translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
inline Affine rotate(double deg) {
    const double r = deg * M_PI / 180;
    return {std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0};
}
inline Affine scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }

// The object coordinate system of an extrusion direction (DXF's arbitrary axis algorithm),
// seen from above: a mirrored entity (direction 0, 0, -1) comes out with x negated.
inline Affine ocs(const Vec3& n_in) {
    const Vec3 n = unit(n_in);
    const Vec3 ax = unit(std::abs(n.x) < 1.0 / 64 && std::abs(n.y) < 1.0 / 64 ? cross({0, 1, 0}, n) : cross({0, 0, 1}, n));
    const Vec3 ay = unit(cross(n, ax));
    return {ax.x, ax.y, ay.x, ay.y, 0, 0};
}

struct Vertex {
    double x, y, bulge;
};

struct Entity {
    enum Kind { Line, Arc, Circle, Ellipse, Poly, Spline, Insert } kind = Line;
    bool paper = false;                              // in paper space (outside blocks)
    Vec3 ext{0, 0, 1};
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;           // line ends; centre (x1, y1) of curves
    double r = 0, a1 = 0, a2 = 0;                    // arc radius, angles (degrees; ellipse radians)
    double mx = 0, my = 0, mz = 0, ratio = 1;        // ellipse major axis and minor/major ratio
    std::vector<Vertex> vertices;                    // polyline
    bool closed = false, wcs = false;                // closed polyline / spline; 3D polyline
    unsigned degree = 3;
    std::vector<double> knots;
    std::vector<std::array<double, 3>> control;      // x, y, weight
    std::vector<Point> fit;
    Point tan0, tan1;                                // fit splines' end tangents; (0, 0) when not given
    std::string name;                                // insert
    double sx = 1, sy = 1, angle = 0, col_sp = 0, row_sp = 0;
    int cols = 1, rows = 1;
};

struct Block {
    double bx = 0, by = 0;
    std::vector<Entity> entities;
};

struct DxfDrawing {
    std::vector<Entity> model;
    std::map<std::string, Block> blocks;
    int insunits = 4;
};

// The drawing in a DXF file's text: checks the group structure first, reads numbers in the
// "C" locale whatever the program's. Throws ImportError for a file that is not a readable
// DXF or holds more entities than allowed.
DxfDrawing read_dxf_drawing(const std::string& text);

}  // namespace kv::dxf_detail
