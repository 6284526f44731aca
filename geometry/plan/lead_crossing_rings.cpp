#include "lead_crossing_rings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kv::crossing_detail {
namespace {

// mm: a move's end this close to an outline starts or ends on it. Entry points are
// interpolated on the outline, so they lie on it to rounding.
constexpr double ON_OUTLINE = 1e-5;

// Edges per run box. RegionRings skips its runs of this many edges by the tests inside_length
// repeats below: skipping the same runs keeps the lengths equal to its own to the last bit.
constexpr std::uint32_t RUN = 8;

bool near_box(const Point& q, const Box& b) {
    return !(q.x < b.minx - ON_OUTLINE || q.x > b.maxx + ON_OUTLINE || q.y < b.miny - ON_OUTLINE ||
             q.y > b.maxy + ON_OUTLINE);
}

bool within(const Box& inner, const Box& outer) {
    return inner.minx >= outer.minx && inner.maxx <= outer.maxx && inner.miny >= outer.miny && inner.maxy <= outer.maxy;
}


double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

double two_sum(double a, double b, double& err) {
    const double s = a + b, bv = s - a;
    err = (a - (s - bv)) + (b - bv);
    return s;
}

// (b - a) x (p - a) with dx = b.x - a.x, dy = b.y - a.y: the rounded value where it is larger
// than its error bound, else summed without rounding (error-free differences and products into
// a nonoverlapping expansion, after Shewchuk), so that its sign is exact; with `accurate`,
// always summed so. The same arithmetic as the planner's material measure, whose lengths these
// must equal.
double side(const Point& a, const Point& b, const Point& p, double dx, double dy, bool accurate = false) {
    const double l = dx * (p.y - a.y), r = dy * (p.x - a.x);
    const double det = l - r;
    constexpr double EPS = std::numeric_limits<double>::epsilon() / 2;
    const double bound = (3.0 + 16.0 * EPS) * EPS * (std::abs(l) + std::abs(r));
    if (!std::isfinite(det) || (!accurate && std::abs(det) > bound)) return det;
    double e[2][2], f[2][2];  // each difference as hi + lo
    e[0][0] = two_sum(b.x, -a.x, e[0][1]);
    e[1][0] = two_sum(b.y, -a.y, e[1][1]);
    f[0][0] = two_sum(p.x, -a.x, f[0][1]);
    f[1][0] = two_sum(p.y, -a.y, f[1][1]);
    double terms[16];  // the four products of each side, each as hi + lo by fma
    int n = 0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const double u = e[0][i] * f[1][j], v = e[1][i] * f[0][j];
            terms[n++] = u;
            terms[n++] = std::fma(e[0][i], f[1][j], -u);
            terms[n++] = -v;
            terms[n++] = -std::fma(e[1][i], f[0][j], -v);
        }
    double x[16];  // grow-expansion: nonoverlapping, increasing magnitude
    int m = 0;
    for (double q : terms) {
        for (int i = 0; i < m; ++i) q = two_sum(q, x[i], x[i]);
        x[m++] = q;
    }
    double sum = 0.0;
    for (int i = 0; i < m; ++i) sum += x[i];
    return sum;
}
double accurate_side(const Point& a, const Point& b, const Point& p) { return side(a, b, p, b.x - a.x, b.y - a.y, true); }

// Writes the boxes of r's runs of RUN edges to out and returns r's box, in one pass; nan tells
// whether a run's box holds a NaN. Every walk reads all points of the drawing here, so x and y
// go side by side where the compiler offers it: one instruction then keeps the smaller (larger)
// of both, with the same comparisons as the plain loop.
#if defined(__GNUC__)
typedef double XY __attribute__((vector_size(16)));
static_assert(sizeof(Point) == sizeof(XY));
XY xy(const Point& p) {
    XY v;
    std::memcpy(&v, &p, sizeof v);
    return v;
}
Box edge_runs(const Polyline& r, Box* out, bool& nan) {
    bool bad = false;
    XY LO = xy(r[0]), HI = LO;
    for (std::size_t s = 0; s + 1 < r.size(); s += RUN) {
        const std::size_t e = std::min(r.size() - 1, s + RUN);
        XY lo = xy(r[s]), hi = lo;
        for (std::size_t i = s + 1; i <= e; ++i) {
            const XY q = xy(r[i]);
            lo = q < lo ? q : lo;
            hi = hi < q ? q : hi;
        }
        *out++ = {lo[0], lo[1], hi[0], hi[1]};
        bad = bad || lo[0] != lo[0] || lo[1] != lo[1] || hi[0] != hi[0] || hi[1] != hi[1];
        LO = lo < LO ? lo : LO;
        HI = HI < hi ? hi : HI;
    }
    nan = bad;
    return {LO[0], LO[1], HI[0], HI[1]};
}
#else
Box edge_runs(const Polyline& r, Box* out, bool& nan) {
    bool bad = false;
    double X0 = r[0].x, Y0 = r[0].y, X1 = X0, Y1 = Y0;
    for (std::size_t s = 0; s + 1 < r.size(); s += RUN) {
        const std::size_t e = std::min(r.size() - 1, s + RUN);
        double x0 = r[s].x, y0 = r[s].y, x1 = x0, y1 = y0;
        for (std::size_t i = s + 1; i <= e; ++i) {
            const double x = r[i].x, y = r[i].y;
            x0 = x < x0 ? x : x0;
            y0 = y < y0 ? y : y0;
            x1 = x1 < x ? x : x1;
            y1 = y1 < y ? y : y1;
        }
        *out++ = {x0, y0, x1, y1};
        bad = bad || x0 != x0 || y0 != y0 || x1 != x1 || y1 != y1;
        X0 = x0 < X0 ? x0 : X0;
        Y0 = y0 < Y0 ? y0 : Y0;
        X1 = X1 < x1 ? x1 : X1;
        Y1 = Y1 < y1 ? y1 : Y1;
    }
    nan = bad;
    return {X0, Y0, X1, Y1};
}
#endif

}  // namespace

Cells::Cells(const std::vector<Box>& boxes) : mark_(boxes.size(), 0) {
    if (boxes.empty()) return;
    area_ = boxes[0];
    double sum = 0.0;
    for (const Box& b : boxes) {
        area_.minx = std::min(area_.minx, b.minx);
        area_.miny = std::min(area_.miny, b.miny);
        area_.maxx = std::max(area_.maxx, b.maxx);
        area_.maxy = std::max(area_.maxy, b.maxy);
        sum += std::max(b.maxx - b.minx, b.maxy - b.miny);
    }
    // Cells of the typical box's size, so each box lands in a handful, within a few cells per
    // box even when the boxes are tiny and far apart; one cell when the sizes are not finite.
    const double n = static_cast<double>(boxes.size());
    const double w = area_.maxx - area_.minx, h = area_.maxy - area_.miny, limit = 4.0 * n + 16.0;
    double cell = sum / n;
    if (!(cell > 0.0) || (w / cell + 1) * (h / cell + 1) > limit)
        cell = std::max(std::sqrt(std::max(w * h, 1e-12) / limit), std::max(w, h) / limit);
    if (cell > 0.0 && w / cell < limit && h / cell < limit) {
        per_mm_ = 1.0 / cell;
        nx_ = static_cast<int>(w / cell) + 1;
        ny_ = static_cast<int>(h / cell) + 1;
    } else {
        nx_ = ny_ = 1;
    }
    const std::size_t cells = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_);
    start_.assign(cells + 1, 0);
    const auto each_cell = [&](const Box& b, auto f) {
        for (int y = cy(b.miny), y1 = cy(b.maxy); y <= y1; ++y)
            for (int x = cx(b.minx), x1 = cx(b.maxx); x <= x1; ++x) f(static_cast<std::size_t>(y) * nx_ + x);
    };
    for (const Box& b : boxes) each_cell(b, [&](std::size_t c) { ++start_[c + 1]; });
    for (std::size_t c = 0; c < cells; ++c) start_[c + 1] += start_[c];
    items_.resize(start_[cells]);
    std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
    for (std::uint32_t i = 0; i < boxes.size(); ++i) each_cell(boxes[i], [&](std::size_t c) { items_[fill[c]++] = i; });
}

void Cells::overlapping(const Box& b, const std::vector<Box>& boxes, std::vector<std::uint32_t>& out) {
    out.clear();
    if (start_.empty() || !overlaps(b, area_)) return;
    if (++stamp_ == 0) std::fill(mark_.begin(), mark_.end(), 0), stamp_ = 1;
    bool ascending = true;
    for (int y = cy(b.miny), y1 = cy(b.maxy); y <= y1; ++y)
        for (int x = cx(b.minx), x1 = cx(b.maxx); x <= x1; ++x) {
            const std::size_t c = static_cast<std::size_t>(y) * nx_ + x;
            for (std::uint32_t k = start_[c]; k < start_[c + 1]; ++k) {
                const std::uint32_t i = items_[k];
                if (mark_[i] == stamp_) continue;
                mark_[i] = stamp_;
                if (!overlaps(boxes[i], b)) continue;
                ascending = ascending && (out.empty() || out.back() < i);
                out.push_back(i);
            }
        }
    if (!ascending) std::sort(out.begin(), out.end());
}

Material::Material(const Polylines& contours) {
    for (const Polyline& c : contours)
        if (is_closed(c)) rings_.push_back(&c);
    const std::size_t n = rings_.size();
    run_first_.assign(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) run_first_[i + 1] = run_first_[i] + static_cast<std::uint32_t>((rings_[i]->size() - 1 + RUN - 1) / RUN);
    runs_.resize(run_first_[n]);
    ring_boxes_.resize(n);
    std::vector<char> nan(n, 0);  // bool: a run's box of the ring holds a NaN
    for (std::size_t i = 0; i < n; ++i) {
        bool bad = false;
        ring_boxes_[i] = edge_runs(*rings_[i], runs_.data() + run_first_[i], bad);
        nan[i] = bad;
    }
    // Rings around a ring nest, and so do their boxes: the smallest box is the nearest ring.
    // Every box holding ring i's box holds its lower left corner, so that corner's cell names them.
    const auto size = [&](std::size_t i) {
        const Box& b = ring_boxes_[i];
        return (b.maxx - b.minx) * (b.maxy - b.miny);
    };
    const Cells rings_grid(ring_boxes_);
    std::vector<int> depth(n, 0);
    std::vector<std::int32_t> parent(n, -1);
    for (std::uint32_t i = 0; i < n; ++i) {
        const Box& bi = ring_boxes_[i];
        rings_grid.at({bi.minx, bi.miny}, [&](std::uint32_t j) {
            // Equal boxes (a ring drawn twice): the earlier one holds the later.
            const Box& bj = ring_boxes_[j];
            if (j == i || !within(bi, bj) || (bi == bj && j > i)) return;
            if (!inside_ring((*rings_[i])[0], j)) return;
            ++depth[i];
            if (parent[i] < 0 || size(j) < size(static_cast<std::size_t>(parent[i]))) parent[i] = static_cast<std::int32_t>(j);
        });
    }
    group(depth, parent, nan);
    for (const Piece& g : pieces_) boxes_.push_back(ring_boxes_[g.outer]);
    grid_ = Cells(boxes_);
}

// Every even-depth ring a piece with the odd-depth rings directly inside it as its holes.
void Material::group(const std::vector<int>& depth, const std::vector<std::int32_t>& parent, const std::vector<char>& ring_nan) {
    const std::size_t n = rings_.size();
    std::vector<std::int32_t> piece_of(n, -1);
    for (std::uint32_t i = 0; i < n; ++i)
        if (depth[i] % 2 == 0) {
            piece_of[i] = static_cast<std::int32_t>(pieces_.size());
            pieces_.push_back({i, 0, 0, -1, {}});
        }
    const auto owner = [&](std::size_t i) {
        return depth[i] % 2 == 0 || parent[i] < 0 ? -1 : piece_of[static_cast<std::size_t>(parent[i])];
    };
    // Holes counted per piece, then placed in ring order.
    std::vector<std::uint32_t> fill(pieces_.size() + 1, 0);
    for (std::size_t i = 0; i < n; ++i)
        if (owner(i) >= 0) ++fill[static_cast<std::size_t>(owner(i)) + 1];
    for (std::size_t p = 0; p < pieces_.size(); ++p) fill[p + 1] += fill[p];
    hole_rings_.resize(fill.back());
    for (std::size_t p = 0; p < pieces_.size(); ++p) pieces_[p].holes_first = pieces_[p].holes_end = fill[p];
    for (std::uint32_t i = 0; i < n; ++i)
        if (const std::int32_t o = owner(i); o >= 0) hole_rings_[pieces_[static_cast<std::size_t>(o)].holes_end++] = i;
    for (std::uint32_t p = 0; p < pieces_.size(); ++p) {
        Piece& g = pieces_[p];
        // A piece standing in a hole is held by the piece that the hole belongs to.
        if (const std::int32_t hole = parent[g.outer]; hole >= 0)
            if (const std::int32_t around = parent[static_cast<std::size_t>(hole)]; around >= 0)
                g.holder = piece_of[static_cast<std::size_t>(around)];
        // The region's box as RegionRings finds it: its runs' boxes combined, or every point
        // when a run box holds a NaN.
        bool nan = false;
        g.region = ring_boxes_[g.outer];
        for_each_ring(p, [&](std::uint32_t r) {
            const Box& b = ring_boxes_[r];
            nan = nan || ring_nan[r];
            g.region.minx = b.minx < g.region.minx ? b.minx : g.region.minx;
            g.region.miny = b.miny < g.region.miny ? b.miny : g.region.miny;
            g.region.maxx = g.region.maxx < b.maxx ? b.maxx : g.region.maxx;
            g.region.maxy = g.region.maxy < b.maxy ? b.maxy : g.region.maxy;
        });
        if (nan) {
            Polylines rings;
            for_each_ring(p, [&](std::uint32_t r) { rings.push_back(*rings_[r]); });
            g.region = bbox(rings);
        }
    }
}

// Even-odd ray test; a point on the ring may go either way. A run wholly above q's height or
// not above it at all has no edge that the ray from q crosses (the same comparisons decide
// it), so only the runs at q's height are read.
bool Material::inside_ring(const Point& q, std::uint32_t ring) const {
    const Polyline& r = *rings_[ring];
    bool in = false;
    for (std::uint32_t k = run_first_[ring]; k < run_first_[ring + 1]; ++k) {
        if (runs_[k].miny > q.y || !(runs_[k].maxy > q.y)) continue;
        const std::size_t first = (k - run_first_[ring]) * RUN;
        for (std::size_t i = first; i < std::min(r.size() - 1, first + RUN); ++i) {
            const Point& a = r[i];
            const Point& b = r[i + 1];
            if ((a.y > q.y) != (b.y > q.y) && q.x < a.x + (q.y - a.y) * (b.x - a.x) / (b.y - a.y)) in = !in;
        }
    }
    return in;
}

bool Material::on_ring(const Point& q, std::uint32_t ring) const {
    if (!near_box(q, ring_boxes_[ring])) return false;
    const Polyline& r = *rings_[ring];
    for (std::uint32_t k = run_first_[ring]; k < run_first_[ring + 1]; ++k) {
        if (!near_box(q, runs_[k])) continue;
        const std::size_t first = (k - run_first_[ring]) * RUN;
        for (std::size_t i = first; i < std::min(r.size() - 1, first + RUN); ++i) {
            const Point& a = r[i];
            const Point& b = r[i + 1];
            // An edge whose box lies farther than twice the tolerance from q is farther than it
            // by any rounding of the distance below, which is worked out only for the rest.
            if (q.x < std::min(a.x, b.x) - 2 * ON_OUTLINE || q.x > std::max(a.x, b.x) + 2 * ON_OUTLINE ||
                q.y < std::min(a.y, b.y) - 2 * ON_OUTLINE || q.y > std::max(a.y, b.y) + 2 * ON_OUTLINE)
                continue;
            const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
            const double t = l2 > 0.0 ? std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
            const double ex = a.x + t * dx - q.x, ey = a.y + t * dy - q.y;
            if (ex * ex + ey * ey <= ON_OUTLINE * ON_OUTLINE) return true;
        }
    }
    return false;
}

void Material::pieces_at(const Point& q, const std::vector<std::uint32_t>& among, std::vector<std::uint32_t>& out) const {
    for (std::uint32_t p : among) {
        if (!near_box(q, boxes_[p])) continue;
        const Piece& g = pieces_[p];
        // Holes first: a point off a hole leaves it at its small box, while the outer ring's box
        // holds every point of the piece, so a channel's end in a hole would read all its runs.
        bool on = false;
        for (std::uint32_t k = g.holes_first; !on && k < g.holes_end; ++k) on = on_ring(q, hole_rings_[k]);
        on = on || on_ring(q, g.outer);
        for (std::int32_t h = on ? static_cast<std::int32_t>(p) : -1; h >= 0; h = pieces_[static_cast<std::size_t>(h)].holder)
            out.push_back(static_cast<std::uint32_t>(h));
    }
}

// RegionRings::inside_length over the piece's rings in place: the same runs skipped by the same
// tests, the same crossings from the same arithmetic (each vertex's side worked out once, not
// once per edge, which gives the same value). The edges along the move and those crossing it
// are found in the same walk, over the runs that come near the move. A ring whose box misses
// both stretches has no run that meets them, which RegionRings finds run by run.
double Material::measure(std::uint32_t p, const Point& a, const Point& b, MaterialScratch& scratch, std::vector<double>& t,
                         double& along) const {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    if (!(len2 > 0.0)) return 0.0;
    // Walk the line through a and b from a point outside the region (beyond the region's box)
    // to b, flipping inside/outside at every crossing.
    constexpr double INF = std::numeric_limits<double>::infinity();
    const Box& box = pieces_[p].region;
    double lo = -INF, hi = INF;
    const auto slab = [&](double o, double d, double mn, double mx) {
        if (d == 0.0) {
            if (o < mn || o > mx) lo = INF;
            return;
        }
        double t0 = (mn - o) / d, t1 = (mx - o) / d;
        if (t0 > t1) std::swap(t0, t1);
        lo = std::max(lo, t0);
        hi = std::min(hi, t1);
    };
    slab(a.x, dx, box.minx - 1.0, box.maxx + 1.0);
    slab(a.y, dy, box.miny - 1.0, box.maxy + 1.0);
    if (!(lo <= hi) || hi < 0.0 || lo > 1.0) return 0.0;  // the segment misses the region's box
    const double t_lo = std::min(lo, 0.0);                 // a point outside the region
    const Point w{a.x + t_lo * dx, a.y + t_lo * dy};
    const Box wb{std::min(w.x, b.x), std::min(w.y, b.y), std::max(w.x, b.x), std::max(w.y, b.y)};
    std::vector<double>& cross_t = scratch.cross_t;
    std::vector<std::pair<double, double>>& spans = scratch.spans;
    cross_t.clear();
    spans.clear();
    const auto inside_edge = [&](const Point& pp, const Point& q, double o1, double o2) {
        if (o1 == 0.0 && o2 == 0.0) {  // along the line: boundary, which is inside
            const double tp = ((pp.x - a.x) * dx + (pp.y - a.y) * dy) / len2;
            const double tq = ((q.x - a.x) * dx + (q.y - a.y) * dy) / len2;
            const double s0 = std::max(0.0, std::min(tp, tq)), s1 = std::min(1.0, std::max(tp, tq));
            if (s0 < s1) spans.push_back({s0, s1});
            return;
        }
        if ((o1 >= 0.0) == (o2 >= 0.0)) return;
        const double ex = q.x - pp.x, ey = q.y - pp.y;
        const double den = cross(dx, dy, ex, ey);
        double tt = cross(pp.x - a.x, pp.y - a.y, ex, ey) / den;
        if (!(std::abs(den) > 1e-6 * std::sqrt(len2 * (ex * ex + ey * ey)))) {
            // Nearly parallel: the sides of a and b against the edge decide, and with them the
            // well-conditioned fraction of the way from a to b.
            const double fa = accurate_side(pp, q, a), fb = accurate_side(pp, q, b);
            if ((fa > 0 && fb > 0) || (fa < 0 && fb < 0))
                tt = std::abs(fa) > std::abs(fb) ? INF : t_lo;  // beyond b, or before a
            else
                tt = fa == fb ? 0.0 : std::clamp(fa / (fa - fb), 0.0, 1.0);
        }
        if (tt < 1.0) cross_t.push_back(std::max(tt, t_lo));
    };
    // The move's own frame for the edges along it or across it.
    const double l = dist(a, b);
    const double ux = (b.x - a.x) / l, uy = (b.y - a.y) / l;
    constexpr double OFF = 1e-7;  // mm from the move's line that still counts as on it
    // OFF and more than any rounding of the tests below.
    const double g = OFF + 1e-9 * (1.0 + std::max({std::abs(a.x), std::abs(a.y), std::abs(b.x), std::abs(b.y)}));
    const Box near{std::min(a.x, b.x) - g, std::min(a.y, b.y) - g, std::max(a.x, b.x) + g, std::max(a.y, b.y) + g};
    along = 0.0;
    t.clear();
    const auto pass_edge = [&](double oc, double od, double tc, double td) {
        if (std::abs(oc) <= OFF && std::abs(od) <= OFF) {
            along += std::max(0.0, std::min(l, std::max(tc, td)) - std::max(0.0, std::min(tc, td)));
            return;
        }
        // Half-open: an edge ending on the line counts on one side only, so a move through a
        // vertex crosses once and one that grazes it crosses twice or not at all.
        if ((oc >= 0.0) == (od >= 0.0)) return;
        const double s = (tc + (td - tc) * oc / (oc - od)) / l;
        if (s >= 0.0 && s <= 1.0) t.push_back(s);
    };
    for_each_ring(p, [&](std::uint32_t ring) {
        const bool ring_in = overlaps(ring_boxes_[ring], wb), ring_near = overlaps(ring_boxes_[ring], near);
        if (!ring_in && !ring_near) return;
        const Polyline& r = *rings_[ring];
        for (std::uint32_t k = run_first_[ring]; k < run_first_[ring + 1]; ++k) {
            const Box& rb = runs_[k];
            bool in = ring_in && !(rb.minx > wb.maxx || rb.maxx < wb.minx || rb.miny > wb.maxy || rb.maxy < wb.miny);
            if (in) {
                // A run whose box lies wholly on one side of the line cannot cross it.
                const double c1 = cross(dx, dy, rb.minx - a.x, rb.miny - a.y);
                const double c2 = cross(dx, dy, rb.maxx - a.x, rb.miny - a.y);
                const double c3 = cross(dx, dy, rb.minx - a.x, rb.maxy - a.y);
                const double c4 = cross(dx, dy, rb.maxx - a.x, rb.maxy - a.y);
                in = !((c1 > 0 && c2 > 0 && c3 > 0 && c4 > 0) || (c1 < 0 && c2 < 0 && c3 < 0 && c4 < 0));
            }
            const bool by = ring_near && overlaps(rb, near);
            if (!in && !by) continue;
            const std::size_t first = (k - run_first_[ring]) * RUN, last = std::min(r.size() - 1, first + RUN);
            double o1 = in ? side(a, b, r[first], dx, dy) : 0.0;
            double oc = (r[first].x - a.x) * uy - (r[first].y - a.y) * ux, tc = (r[first].x - a.x) * ux + (r[first].y - a.y) * uy;
            for (std::size_t i = first; i < last; ++i) {
                const Point& q = r[i + 1];
                if (in) {
                    const double o2 = side(a, b, q, dx, dy);
                    inside_edge(r[i], q, o1, o2);
                    o1 = o2;
                }
                if (by) {
                    const double od = (q.x - a.x) * uy - (q.y - a.y) * ux, td = (q.x - a.x) * ux + (q.y - a.y) * uy;
                    pass_edge(oc, od, tc, td);
                    oc = od;
                    tc = td;
                }
            }
        }
    });
    std::sort(t.begin(), t.end());
    std::sort(cross_t.begin(), cross_t.end());
    for (std::size_t k = 0; k < cross_t.size(); k += 2) {
        const double s0 = std::max(0.0, cross_t[k]);
        const double s1 = k + 1 < cross_t.size() ? std::min(1.0, cross_t[k + 1]) : 1.0;  // still inside at b
        if (s0 < s1) spans.push_back({s0, s1});
    }
    if (spans.empty()) return 0.0;
    std::sort(spans.begin(), spans.end());
    double inside = 0.0, cur_lo = spans[0].first, cur_hi = spans[0].second;
    for (std::size_t k = 1; k < spans.size(); ++k) {
        if (spans[k].first > cur_hi) {
            inside += cur_hi - cur_lo;
            cur_lo = spans[k].first;
        }
        cur_hi = std::max(cur_hi, spans[k].second);
    }
    inside += cur_hi - cur_lo;
    return inside * std::sqrt(len2);
}
}  // namespace kv::crossing_detail
