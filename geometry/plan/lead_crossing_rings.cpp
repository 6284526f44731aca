#include "lead_crossing_rings.h"

#include "regions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kv::crossing_detail {
namespace {

// mm: a move's end this close to an outline starts or ends on it. Entry points are
// interpolated on the outline, so they lie on it to rounding.
constexpr double ON_OUTLINE = 1e-5;

bool near_box(const Point& q, const Box& b) {
    return !(q.x < b.minx - ON_OUTLINE || q.x > b.maxx + ON_OUTLINE || q.y < b.miny - ON_OUTLINE ||
             q.y > b.maxy + ON_OUTLINE);
}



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
            if (j == i || !_bb_inside(bi, bj) || (bi == bj && j > i)) return;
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

}  // namespace kv::crossing_detail
