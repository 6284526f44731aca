// Turns a DXF drawing into polylines in mm: block references expanded, every curve flattened
// to DXF_FLATTEN_TOL, scaled by "$INSUNITS".
#include "dxf_drawing.h"
#include "import.h"
#include "import_detail.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace kv {
namespace {

using namespace dxf_detail;

// Entities produced by block expansion, all references together; every cell of an array
// insert counts as one more, so an empty block repeated a million times is refused too.
constexpr std::size_t MAX_EXPANDED = 1'000'000;
// Block references nested deeper than this (a block that inserts itself) are not expanded.
constexpr int MAX_INSERT_DEPTH = 16;

// Turns entities into flattened polylines in drawing units, block references expanded.
class Flattener {
public:
    Flattener(const DxfDrawing& c, import_detail::Sink& sink, double factor) : c_(c), sink_(sink), factor_(factor) {}

    void run() {
        for (const Entity& e : c_.model) entity(e, Affine{}, 0);
    }

private:
    void count(double n) {
        if (static_cast<double>(expanded_) + n > static_cast<double>(MAX_EXPANDED))
            throw ImportError("Crtezot ima premnogu elementi (poveke od " + std::to_string(MAX_EXPANDED) +
                              " so vmetnatite blokovi).");
        expanded_ += static_cast<std::size_t>(n);
    }

    void entity(const Entity& e, const Affine& t, int depth) {
        count(1);
        switch (e.kind) {
        case Entity::Line: emit({t(e.x1, e.y1), t(e.x2, e.y2)}); break;
        case Entity::Arc:
        case Entity::Circle: {
            const Affine m = t * ocs(e.ext);
            double a1 = e.a1, sweep = 360.0;
            if (e.kind == Entity::Arc) {
                sweep = std::fmod(e.a2 - e.a1, 360.0);
                if (sweep <= 0) sweep += 360.0;
            } else {
                a1 = 0;
            }
            Polyline p;
            arc(p, m, e.x1, e.y1, e.r, a1 * M_PI / 180, sweep * M_PI / 180);
            emit(std::move(p));
            break;
        }
        case Entity::Ellipse: ellipse(e, t); break;
        case Entity::Poly: polyline(e, t); break;
        case Entity::Spline: spline(e, t); break;
        case Entity::Insert: insert(e, t, depth); break;
        }
    }

    void insert(const Entity& e, const Affine& t, int depth) {
        auto it = c_.blocks.find(e.name);
        if (it == c_.blocks.end() || depth >= MAX_INSERT_DEPTH) return;  // skipped without a message
        const Block& b = it->second;
        // The whole array is weighed before any of it is drawn: rows x columns x entities.
        const double cells = static_cast<double>(e.rows) * static_cast<double>(e.cols);
        if (cells * static_cast<double>(std::max<std::size_t>(1, b.entities.size())) > static_cast<double>(MAX_EXPANDED))
            throw ImportError("Crtezot vmetnuva blok \"" + e.name + "\" kako niza od " + std::to_string(e.cols) + " x " +
                              std::to_string(e.rows) + " primeroci: premnogu za eden crtez.");
        const Affine place = t * ocs(e.ext) * translate(e.x1, e.y1) * rotate(e.angle);
        for (int r = 0; r < e.rows; ++r)
            for (int col = 0; col < e.cols; ++col) {
                const Affine m = place * translate(col * e.col_sp, r * e.row_sp) * scale(e.sx, e.sy) * translate(-b.bx, -b.by);
                count(1);
                for (const Entity& child : b.entities) entity(child, m, depth + 1);
            }
    }

    // Chords of an arc in the plane that m maps to the drawing, from angle a (radians) over
    // sweep (signed), none farther than the tolerance from the curve.
    // 0 for a curve too large to be anything but broken input (it is skipped).
    std::size_t arc_steps(double r, double sweep, const Affine& m) {
        const double reff = std::abs(r) * m.max_scale();
        if (!(reff <= MAX_COORD) || !std::isfinite(sweep)) return 0;
        double step = M_PI / 2;
        if (reff > DXF_FLATTEN_TOL) step = std::min(step, 2 * std::acos(1 - DXF_FLATTEN_TOL / reff));
        const double n = std::ceil(std::abs(sweep) / step);
        if (!(n < 1e9)) throw ImportError("Crtezot ima premnogu tocki.");
        sink_.reserve_points(static_cast<std::size_t>(n) + 1);
        return std::max<std::size_t>(1, static_cast<std::size_t>(n));
    }

    void arc(Polyline& p, const Affine& m, double cx, double cy, double r, double a, double sweep) {
        if (!std::isfinite(r) || !std::isfinite(a) || !std::isfinite(sweep)) return;
        const std::size_t n = arc_steps(r, sweep, m);
        if (n == 0) {
            p.clear();  // the whole polyline goes: part of it would be a different shape
            return;
        }
        for (std::size_t i = p.empty() ? 0 : 1; i <= n; ++i) {
            const double u = a + sweep * static_cast<double>(i) / static_cast<double>(n);
            p.push_back(m(cx + r * std::cos(u), cy + r * std::sin(u)));
        }
    }

    void ellipse(const Entity& e, const Affine& t) {
        const Vec3 major{e.mx, e.my, e.mz};
        const Vec3 n = unit(e.ext);
        const Vec3 minor0 = cross(n, major);
        const Vec3 minor{minor0.x * e.ratio, minor0.y * e.ratio, minor0.z * e.ratio};
        double t1 = e.a1, t2 = e.a2;
        while (t2 <= t1) t2 += 2 * M_PI;
        if (t2 - t1 > 2 * M_PI + 1e-9) t2 = t1 + 2 * M_PI;
        const double r = std::sqrt(major.x * major.x + major.y * major.y + major.z * major.z);
        const Affine m = t * Affine{major.x, major.y, minor.x, minor.y, e.x1, e.y1};
        // in the unit-circle frame m maps (cos u, sin u) onto the ellipse
        Polyline p;
        const Affine scaled = m;
        const std::size_t steps = arc_steps(r, t2 - t1, t);
        if (steps == 0 || !import_detail::sane({e.x1, e.y1})) return;
        for (std::size_t i = 0; i <= steps; ++i) {
            const double u = t1 + (t2 - t1) * static_cast<double>(i) / static_cast<double>(steps);
            p.push_back(scaled(std::cos(u), std::sin(u)));
        }
        emit(std::move(p));
    }

    void polyline(const Entity& e, const Affine& t) {
        const Affine m = e.wcs ? t : t * ocs(e.ext);
        const std::size_t n = e.vertices.size();
        if (n == 0) return;
        Polyline p{m(e.vertices[0].x, e.vertices[0].y)};
        const std::size_t segs = e.closed ? n : n - 1;
        for (std::size_t i = 0; i < segs; ++i) {
            const Vertex& a = e.vertices[i];
            const Vertex& b = e.vertices[(i + 1) % n];
            const double bulge = e.wcs ? 0.0 : a.bulge;
            if (std::abs(bulge) < 1e-12 || !std::isfinite(bulge)) {
                sink_.reserve_points(p.size() + 1);
                p.push_back(m(b.x, b.y));
                continue;
            }
            // bulge = tan(sweep / 4); the centre lies left of the chord for a positive bulge
            const double dx = b.x - a.x, dy = b.y - a.y;
            const double k = (1 - bulge * bulge) / (4 * bulge);
            const double cx = (a.x + b.x) / 2 - dy * k, cy = (a.y + b.y) / 2 + dx * k;
            const double r = std::hypot(a.x - cx, a.y - cy);
            arc(p, m, cx, cy, r, std::atan2(a.y - cy, a.x - cx), 4 * std::atan(bulge));
            if (p.empty()) return;
            p.back() = m(b.x, b.y);  // land exactly on the next vertex
        }
        emit(std::move(p));
    }

    // A point of the NURBS curve at parameter u (de Boor on homogeneous points).
    static Point nurbs_at(const Entity& e, const std::vector<double>& kn, double u) {
        const int p = static_cast<int>(e.degree);
        const int nc = static_cast<int>(e.control.size());
        int k = p;
        while (k < nc - 1 && u >= kn[static_cast<std::size_t>(k + 1)]) ++k;
        std::array<double, 3> d[16];
        for (int j = 0; j <= p; ++j) {
            const auto& c = e.control[static_cast<std::size_t>(j + k - p)];
            d[j] = {c[0] * c[2], c[1] * c[2], c[2]};
        }
        for (int r = 1; r <= p; ++r)
            for (int j = p; j >= r; --j) {
                const double lo = kn[static_cast<std::size_t>(j + k - p)];
                const double hi = kn[static_cast<std::size_t>(j + 1 + k - r)];
                const double a = hi > lo ? (u - lo) / (hi - lo) : 0.0;
                for (int q = 0; q < 3; ++q) d[j][q] = (1 - a) * d[j - 1][q] + a * d[j][q];
            }
        const double w = std::abs(d[p][2]) > 1e-300 ? d[p][2] : 1.0;
        return {d[p][0] / w, d[p][1] / w};
    }

    // Splits [u0, u1] until the curve's midpoint and quarter points lie within the tolerance
    // of the chord.
    template <class F>
    void refine(Polyline& p, const F& at, double u0, const Point& p0, double u1, const Point& p1, int depth) {
        const double um = (u0 + u1) / 2;
        const Point pm = at(um);
        auto off = [&](const Point& q) {
            const double dx = p1.x - p0.x, dy = p1.y - p0.y, l = std::hypot(dx, dy);
            return l < 1e-12 ? dist(q, p0) : std::abs((q.x - p0.x) * dy - (q.y - p0.y) * dx) / l;
        };
        if (depth < 14 && (off(pm) > DXF_FLATTEN_TOL || off(at((u0 + um) / 2)) > DXF_FLATTEN_TOL ||
                           off(at((um + u1) / 2)) > DXF_FLATTEN_TOL)) {
            refine(p, at, u0, p0, um, pm, depth + 1);
            refine(p, at, um, pm, u1, p1, depth + 1);
            return;
        }
        sink_.reserve_points(p.size() + 1);
        p.push_back(p1);
    }

    void spline(const Entity& e, const Affine& t) {
        const std::size_t nc = e.control.size();
        if (nc >= 2 && e.degree >= 1 && e.degree <= 15 && nc > e.degree) {
            std::vector<double> kn = e.knots;
            const std::size_t want = nc + e.degree + 1;
            if (kn.size() != want || !std::is_sorted(kn.begin(), kn.end()) ||
                !std::all_of(kn.begin(), kn.end(), [](double v) { return std::isfinite(v); })) {
                kn.assign(want, 0.0);  // a clamped uniform knot vector
                for (std::size_t i = 0; i < want; ++i)
                    kn[i] = static_cast<double>(std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(i) - e.degree, 0,
                                                                           static_cast<std::ptrdiff_t>(nc - e.degree)));
            }
            for (const auto& c : e.control)
                if (!import_detail::sane({c[0], c[1]}) || !std::isfinite(c[2]) || c[2] <= 0) return;
            auto at = [&](double u) {
                const Point q = nurbs_at(e, kn, u);
                return t(q.x, q.y);
            };
            Polyline p;
            const double lo = kn[e.degree], hi = kn[nc];
            Point prev = at(lo);
            p.push_back(prev);
            for (std::size_t s = e.degree; s < nc; ++s) {
                const double a = std::max(lo, kn[s]), b = std::min(hi, kn[s + 1]);
                if (!(b > a)) continue;
                const double m = (a + b) / 2;  // each span at least in halves
                const Point pm = at(m), pb = at(b - (b - a) * 1e-12);
                refine(p, at, a, prev, m, pm, 0);
                refine(p, at, m, pm, b, pb, 0);
                prev = pb;
            }
            emit(std::move(p));
            return;
        }
        if (e.fit.size() >= 2) fit_spline(e, t);
    }

    // A spline given by fit points only: what CAD programs mean by it, the cubic B-spline that
    // interpolates them at chord-length parameters (knots at the fit points), its end
    // derivatives along the entity's tangents when it gives them, else along tangents
    // estimated from five neighbouring points (Akima's rule), with the total chord length as
    // their size (the speed of a chord-length parameter over [0, 1]). A closed one meets
    // itself with one tangent. The curve then flattens as any other B-spline.
    void fit_spline(const Entity& e, const Affine& t) {
        std::vector<Point> q;
        for (const Point& f : e.fit) {
            if (!import_detail::sane(f)) return;
            if (q.empty() || dist(q.back(), f) > 1e-12) q.push_back(f);
        }
        const bool closed = e.closed && q.size() > 2;
        if (closed && dist(q.front(), q.back()) > 1e-12) q.push_back(q.front());
        if (q.size() < 2) return;
        const std::size_t n = q.size() - 1;  // fit points q[0 .. n]
        std::vector<double> u(n + 1, 0.0);
        for (std::size_t k = 1; k <= n; ++k) u[k] = u[k - 1] + dist(q[k - 1], q[k]);
        const double total = u[n];
        if (!(total > 0) || !std::isfinite(total)) return;
        for (double& v : u) v /= total;
        u[n] = 1.0;

        // Chords q[k] - q[k-1] for k = 1 .. n, extended by two on each side: periodically for
        // a closed curve, else by the rule of the estimate (q0 = 2 q1 - q2 and so on).
        const auto N = static_cast<std::ptrdiff_t>(n);
        std::vector<Point> ch(n + 4);  // chord k at ch[k + 1], k = -1 .. n+2
        for (std::ptrdiff_t k = 1; k <= N; ++k) ch[k + 1] = {q[k].x - q[k - 1].x, q[k].y - q[k - 1].y};
        if (closed) {
            ch[1] = ch[N + 1];
            ch[0] = ch[N];
            ch[N + 2] = ch[2];
            ch[N + 3] = ch[3 <= N + 1 ? 3 : 2];
        } else {
            const auto ext = [](const Point& a, const Point& b) { return Point{2 * a.x - b.x, 2 * a.y - b.y}; };
            ch[1] = N >= 2 ? ext(ch[2], ch[3]) : ch[2];
            ch[0] = ext(ch[1], ch[2]);
            ch[N + 2] = N >= 2 ? ext(ch[N + 1], ch[N]) : ch[N + 1];
            ch[N + 3] = ext(ch[N + 2], ch[N + 1]);
        }
        auto chord = [&](std::ptrdiff_t k) { return ch[static_cast<std::size_t>(k + 1)]; };
        auto crossn = [](const Point& a, const Point& b) { return std::abs(a.x * b.y - a.y * b.x); };
        auto estimate = [&](std::ptrdiff_t k) {  // the tangent direction at fit point k
            const Point qm = chord(k - 1), q0 = chord(k), q1 = chord(k + 1), q2 = chord(k + 2);
            const double c0 = crossn(qm, q0), c1 = crossn(q1, q2);
            const double a = c0 + c1 > 0 ? c0 / (c0 + c1) : 0.5;
            Point v{(1 - a) * q0.x + a * q1.x, (1 - a) * q0.y + a * q1.y};
            if (std::hypot(v.x, v.y) == 0) v = k <= 0 ? q1 : q0;
            return v;
        };
        auto derivative = [&](Point d) {
            const double l = std::hypot(d.x, d.y);
            return l > 0 && std::isfinite(l) ? Point{d.x / l * total, d.y / l * total} : Point{0, 0};
        };
        const bool given0 = std::hypot(e.tan0.x, e.tan0.y) > 0, given1 = std::hypot(e.tan1.x, e.tan1.y) > 0;
        Point d0, d1;
        if (n == 1 && !given0 && !given1) {
            d0 = d1 = derivative(chord(1));
        } else if (closed && !given0 && !given1) {
            d0 = d1 = derivative(estimate(0));
        } else {
            d0 = derivative(given0 ? e.tan0 : n == 1 ? chord(1) : estimate(0));
            d1 = derivative(given1 ? e.tan1 : n == 1 ? chord(1) : estimate(N));
        }

        // Knots 0, 0, 0, 0, u1 .. u(n-1), 1, 1, 1, 1; control points P0 .. P(n+2).
        std::vector<double> kn(4, 0.0);
        for (std::size_t k = 1; k < n; ++k) kn.push_back(u[k]);
        kn.insert(kn.end(), 4, 1.0);
        std::vector<Point> P(n + 3);
        const double first = n >= 2 ? u[1] : 1.0, last = n >= 2 ? u[n - 1] : 0.0;
        P[0] = q[0];
        P[1] = {q[0].x + first / 3 * d0.x, q[0].y + first / 3 * d0.y};
        P[n + 1] = {q[n].x - (1 - last) / 3 * d1.x, q[n].y - (1 - last) / 3 * d1.y};
        P[n + 2] = q[n];
        if (n >= 2) {
            // C(u_k) = q_k for k = 1 .. n-1: at a simple knot only N_k, N_k+1, N_k+2 are not
            // zero, a tridiagonal system in P2 .. Pn (diagonally dominant: solved without pivots).
            const std::size_t m = n - 1;
            std::vector<double> sub(m), diag(m), sup(m);
            std::vector<Point> rhs(m);
            for (std::size_t k = 1; k < n; ++k) {
                double b[4];
                basis(kn, k + 3, u[k], b);
                const std::size_t r = k - 1;
                sub[r] = b[0];
                diag[r] = b[1];
                sup[r] = b[2];
                rhs[r] = q[k];
                if (k == 1) rhs[r] = {rhs[r].x - b[0] * P[1].x, rhs[r].y - b[0] * P[1].y};
                if (k == n - 1) rhs[r] = {rhs[r].x - b[2] * P[n + 1].x, rhs[r].y - b[2] * P[n + 1].y};
            }
            for (std::size_t r = 1; r < m; ++r) {
                if (diag[r - 1] == 0) return;
                const double w = sub[r] / diag[r - 1];
                diag[r] -= w * sup[r - 1];
                rhs[r] = {rhs[r].x - w * rhs[r - 1].x, rhs[r].y - w * rhs[r - 1].y};
            }
            for (std::size_t r = m; r-- > 0;) {
                if (diag[r] == 0) return;
                Point v = rhs[r];
                if (r + 1 < m) v = {v.x - sup[r] * P[r + 3].x, v.y - sup[r] * P[r + 3].y};
                P[r + 2] = {v.x / diag[r], v.y / diag[r]};
            }
        }
        Entity c;
        c.kind = Entity::Spline;
        c.degree = 3;
        c.knots = std::move(kn);
        for (const Point& p : P) c.control.push_back({p.x, p.y, 1.0});
        spline(c, t);
    }

    // The cubic B-spline basis functions N_(span-3) .. N_span at u, for U[span] <= u < U[span+1]
    // (The NURBS Book, algorithm A2.2).
    static void basis(const std::vector<double>& U, std::size_t span, double u, double N[4]) {
        double left[4], right[4];
        N[0] = 1.0;
        for (int j = 1; j <= 3; ++j) {
            left[j] = u - U[span + 1 - static_cast<std::size_t>(j)];
            right[j] = U[span + static_cast<std::size_t>(j)] - u;
            double saved = 0.0;
            for (int r = 0; r < j; ++r) {
                const double den = right[r + 1] + left[j - r];
                const double tmp = den != 0 ? N[r] / den : 0.0;
                N[r] = saved + right[r + 1] * tmp;
                saved = left[j - r] * tmp;
            }
            N[j] = saved;
        }
    }

    void emit(Polyline p) {
        for (Point& q : p) {
            q.x *= factor_;
            q.y *= factor_;
        }
        sink_.emit(std::move(p));
    }

    const DxfDrawing& c_;
    import_detail::Sink& sink_;
    double factor_;
    std::size_t expanded_ = 0;
};

}  // namespace

Polylines parse_dxf(const std::string& text) {
    const DxfDrawing d = read_dxf_drawing(text);
    import_detail::Sink sink;
    Flattener(d, sink, d.insunits == 1 ? 25.4 : 1.0).run();
    return sink.take();
}

Polylines load_dxf(const std::string& path) { return parse_dxf(import_detail::read_file(path)); }

}  // namespace kv
