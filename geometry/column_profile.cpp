#include "column_profile.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv {
namespace {

constexpr double COLUMN_W = 0.25;      // mm: narrow, so few columns hold a bend of a piece
constexpr std::size_t MAX_COLUMNS = 1 << 16;

struct Edge {
    Point p, q;  // p.x < q.x
    double m;    // slope
    double y_at(double x) const { return p.y + (x - p.x) * m; }
};

// The chord between consecutive vertex x's is linear: a..b with the limits va, vb at its ends.
struct Span {
    double a, b, va, vb;
    double at(double x) const {
        const double t = b > a ? std::clamp((x - a) / (b - a), 0.0, 1.0) : 0.0;
        return va + (vb - va) * t;
    }
};

}  // namespace

ColumnProfile::ColumnProfile(double x0, double x1) : x0_(x0), x1_(std::max(x0, x1)) {
    const double W = x1_ - x0_;
    // Clamped as a double first: a huge or broken extent must not overflow the conversion.
    const double want = std::ceil(W / COLUMN_W);
    const std::size_t n = want >= 1.0 ? static_cast<std::size_t>(std::min(want, static_cast<double>(MAX_COLUMNS))) : 1;
    w_ = W > 0.0 ? W / static_cast<double>(n) : 1.0;
    margin_ = 1e-12 * (1.0 + std::max(std::abs(x0_), std::abs(x1_)));
    cols_.assign(n, Column{});
}

bool ColumnProfile::add(const RegionRings& region, std::uint32_t id) {
    if (cols_.empty() || region.empty()) return false;
    // Scratch reused between calls: a profile takes many pieces.
    thread_local std::vector<Edge> edges;
    thread_local std::vector<double> xs;
    thread_local std::vector<std::pair<double, double>> verticals;  // x and length of vertical edges
    thread_local std::vector<Span> spans;
    thread_local std::vector<const Edge*> active;
    edges.clear();
    xs.clear();
    verticals.clear();
    spans.clear();
    active.clear();
    double mag = 1.0;
    for (const Polyline& ring : region.rings())
        for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
            const Point& p = ring[i];
            const Point& q = ring[i + 1];
            xs.push_back(p.x);
            mag = std::max({mag, std::abs(p.x), std::abs(p.y)});
            if (p.x == q.x) verticals.push_back({p.x, std::abs(q.y - p.y)});
            else edges.push_back(p.x < q.x ? Edge{p, q, (q.y - p.y) / (q.x - p.x)} : Edge{q, p, (p.y - q.y) / (p.x - q.x)});
        }
    if (xs.empty()) return false;
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.p.x < b.p.x; });
    std::sort(verticals.begin(), verticals.end());

    // Sweep the intervals between vertex x's: the edges spanning one are paired bottom to top
    // in their order at its middle, as the parity walk pairs crossings.
    std::size_t next = 0, most = 0;
    for (std::size_t j = 0; j + 1 < xs.size(); ++j) {
        const double a = xs[j], b = xs[j + 1];
        active.erase(std::remove_if(active.begin(), active.end(), [&](const Edge* e) { return e->q.x <= a; }),
                     active.end());
        while (next < edges.size() && edges[next].p.x <= a) {
            if (edges[next].q.x > a) active.push_back(&edges[next]);
            ++next;
        }
        if (active.size() % 2 != 0) return false;
        most = std::max(most, active.size());
        const double mid = 0.5 * (a + b);
        // Few edges span an interval, and their order changes little from one to the next.
        for (std::size_t k = 1; k < active.size(); ++k)
            for (std::size_t i = k; i > 0 && active[i]->y_at(mid) < active[i - 1]->y_at(mid); --i)
                std::swap(active[i], active[i - 1]);
        double va = 0.0, vb = 0.0;
        for (std::size_t k = 0; k + 1 < active.size(); k += 2) {
            va += active[k + 1]->y_at(a) - active[k]->y_at(a);
            vb += active[k + 1]->y_at(b) - active[k]->y_at(b);
        }
        spans.push_back({a, b, std::max(va, 0.0), std::max(vb, 0.0)});
    }
    const double err = 1e-11 * mag * static_cast<double>(4 + most);

    const double lo_x = xs.front(), hi_x = xs.back();
    const int c_first = column_of(lo_x - margin_), c_last = column_of(hi_x + margin_);
    std::size_t p = 0, sp = 0, vp = 0;  // first vertex x, span and vertical edge not left of the column
    for (int c = c_first; c <= c_last; ++c) {
        Column& col = cols_[static_cast<std::size_t>(c)];
        const double c0 = x0_ + c * w_ - margin_, c1 = x0_ + (c + 1) * w_ + margin_;
        ++col.count;
        col.err += err;
        while (p < xs.size() && xs[p] < c0) ++p;
        if (p > 0 && p < xs.size() && xs[p] > c1) {
            // No bend inside: the chord is one linear piece across the column.
            const Span& s = spans[p - 1];
            const double slope = (s.vb - s.va) / (s.b - s.a);
            col.v0 += s.at(x0_ + c * w_);
            col.s += slope;
            continue;
        }
        // A bend (or an end of the piece) inside: bound the chord by its extremes here.
        const double l = std::max(c0, lo_x), h = std::min(c1, hi_x);
        double mn = (c0 < lo_x || c1 > hi_x) ? 0.0 : std::numeric_limits<double>::infinity();
        double mx = 0.0;
        while (sp < spans.size() && spans[sp].b < l) ++sp;
        for (std::size_t k = sp; k < spans.size() && spans[k].a <= h; ++k) {
            const double u0 = spans[k].at(std::max(l, spans[k].a)), u1 = spans[k].at(std::min(h, spans[k].b));
            mn = std::min({mn, u0, u1});
            mx = std::max({mx, u0, u1});
        }
        if (!(mn <= mx)) mn = 0.0;
        while (vp < verticals.size() && verticals[vp].first < c0) ++vp;
        for (std::size_t k = vp; k < verticals.size() && verticals[k].first <= c1; ++k) mx += verticals[k].second;
        col.lo += mn;
        col.hi += mx;
        links_.push_back({id, col.bends});
        col.bends = static_cast<std::int32_t>(links_.size() - 1);
    }
    return true;
}

}  // namespace kv
