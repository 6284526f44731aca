#include "column_profile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <type_traits>

namespace kv {
namespace {

constexpr double COLUMN_W = 0.25;  // mm: narrower columns bound a drop more tightly, so fewer drops measure the bends
constexpr std::size_t MAX_COLUMNS = 1 << 16;



// Sorts v[0..n) ascending by less, through buf: a natural merge sort, quick on a ring's edges
// and vertices in path order, which come in few runs that rise or fall in x. Elements that
// compare equal may come out in any order.
template <class T, class Less>
void sort_runs(T* v, std::size_t n, std::vector<T>& buf, std::vector<std::size_t>& bounds, Less less) {
    bounds.clear();
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i + 1;
        if (j < n && less(v[j], v[j - 1])) {
            while (j < n && less(v[j], v[j - 1])) ++j;
            std::reverse(v + i, v + j);  // strictly falling: reversed, it rises
        } else {
            while (j < n && !less(v[j], v[j - 1])) ++j;
        }
        bounds.push_back(i);
        i = j;
    }
    bounds.push_back(n);
    buf.resize(n);
    T* src = v;
    T* dst = buf.data();
    while (bounds.size() > 2) {  // merge neighbouring runs pairwise
        std::size_t runs = 0;
        for (std::size_t r = 0; r + 1 < bounds.size(); r += 2) {
            const std::size_t lo = bounds[r], mid = bounds[r + 1], hi = r + 2 < bounds.size() ? bounds[r + 2] : mid;
            std::merge(src + lo, src + mid, src + mid, src + hi, dst + lo, less);
            bounds[runs++] = lo;
        }
        bounds[runs++] = n;
        bounds.resize(runs);
        std::swap(src, dst);
    }
    if (src != v) std::copy(src, src + n, v);
}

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

void ColumnProfile::reserve(std::size_t vertices, std::size_t ids) {
    if (cols_.empty()) return;
    chord_spans_.reserve(vertices);
    chord_verts_.reserve(vertices);
    chords_.reserve(ids);
    // A region bends in a column only where one of its vertices lies (or the margin of one),
    // and ends in two more.
    links_.reserve(vertices + 2 * ids);
}

int ColumnProfile::jump_slot(Column& col, double x) {
    if (col.jump_rec < 0) {
        col.jump_rec = static_cast<std::int32_t>(jumps_.size());
        jumps_.emplace_back();
    }
    JumpSlots& slots = jumps_[static_cast<std::size_t>(col.jump_rec)];
    std::uint32_t j = 0;
    while (j < col.jumps && slots.x[j] != x) ++j;
    if (j == col.jumps) {
        if (j == MAX_JUMPS) return -1;
        slots.x[j] = x;
        ++col.jumps;
    }
    return static_cast<int>(j);
}

bool ColumnProfile::gather(const RegionRings& region) {
    Scratch& z = scratch_;
    std::size_t total = 0;
    z.closed = true;  // every ring ends where it starts: each vertex is one place
    for (const Polyline& ring : region.rings()) {
        total += ring.size() >= 2 ? ring.size() - 1 : 0;
        z.closed = z.closed && (ring.size() < 2 || ring.front() == ring.back());
    }
    if (total == 0) return false;
    // Sized once per call and filled through plain pointers, as every edge passes through here.
    z.edges.resize(total);
    z.xs.resize(total);
    z.vxs.resize(total);
    z.left_out.resize(total);
    z.left_in.resize(total);
    z.verticals.resize(total);
    std::size_t ne = 0, nv = 0, nx = 0;
    double mag = 1.0;
    for (const Polyline& ring : region.rings()) {
        const Point* pt = ring.data();
        const std::size_t n = ring.size();
        const std::size_t base = nx;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const Point& p = pt[i];
            const Point& q = pt[i + 1];
            const std::size_t v = nx;
            const std::size_t w = i + 2 < n ? v + 1 : base;  // q's place (a closed ring's last is its first)
            z.vxs[nx++] = {p.x, static_cast<std::uint32_t>(v)};
            mag = std::max({mag, std::abs(p.x), std::abs(p.y)});
            z.left_out[v] = -1;
            z.left_in[w] = -1;
            if (p.x == q.x) {
                z.verticals[nv++] = {p.x, std::abs(q.y - p.y)};
            } else if (p.x < q.x) {
                z.left_out[v] = static_cast<std::int32_t>(ne);
                z.edges[ne++] = Edge{p, q, (q.y - p.y) / (q.x - p.x), 0.0};
            } else {
                z.left_in[w] = static_cast<std::int32_t>(ne);
                z.edges[ne++] = Edge{q, p, (p.y - q.y) / (p.x - q.x), 0.0};
            }
        }
    }
    z.ne = ne;
    z.nv = nv;
    z.nx = nx;
    z.mag = mag;
    return true;
}

void ColumnProfile::order_edges() {
    Scratch& z = scratch_;
    const auto by_x = [](const auto& a, const auto& b) { return a.first < b.first; };
    // The sorted distinct x's are the same whatever the sort (up to the sign of a zero, which
    // no bound can tell).
    sort_runs(z.vxs.data(), z.nx, z.vxs_buf, z.runs, by_x);
    z.order.resize(z.ne);
    if (z.closed) {
        // The edges by their left x come with the vertices: each starts at one vertex.
        std::size_t no = 0, nd = 0;
        for (std::size_t k = 0; k < z.nx; ++k) {
            const double x = z.vxs[k].first;
            if (nd == 0 || !(z.xs[nd - 1] == x)) z.xs[nd++] = x;  // as std::unique
            const std::uint32_t v = z.vxs[k].second;
            if (z.left_out[v] >= 0) z.order[no++] = {x, static_cast<std::uint32_t>(z.left_out[v])};
            if (z.left_in[v] >= 0) z.order[no++] = {x, static_cast<std::uint32_t>(z.left_in[v])};
        }
        z.nx = nd;
    } else {
        std::size_t nd = 0;
        for (std::size_t k = 0; k < z.nx; ++k)
            if (nd == 0 || !(z.xs[nd - 1] == z.vxs[k].first)) z.xs[nd++] = z.vxs[k].first;
        z.nx = nd;
        for (std::size_t k = 0; k < z.ne; ++k) z.order[k] = {z.edges[k].p.x, static_cast<std::uint32_t>(k)};
        sort_runs(z.order.data(), z.ne, z.order_buf, z.runs, by_x);
    }
    std::sort(z.verticals.data(), z.verticals.data() + z.nv);
}

// Sweep the intervals between vertex x's: the edges spanning one are paired bottom to top in
// their order at its middle, as the parity walk pairs crossings. With no two of them level
// there, that order is the one sorted order, however the edges came in; when two are level (or
// not comparable), the edges come again in the order of a std::sort of them on p.x, which the
// sweep has always used for such ties. Plain pointers in locals: the stores into the active
// list would otherwise make the compiler reload every member on each edge. The level test is a
// constant of each instance.
template <class StopAtLevel>
ColumnProfile::Sweep ColumnProfile::sweep(StopAtLevel stop_at_level, ChordSpan* out, std::size_t& most) {
    Scratch& z = scratch_;
    const double* X = z.xs.data();
    const std::pair<double, std::uint32_t>* ord = z.order.data();
    Edge* E = z.edges.data();
    Active* A = z.active.data();
    const std::size_t n_x = z.nx, n_e = z.ne;
    std::size_t next = 0, na = 0, most_na = 0;
    for (std::size_t j = 0; j + 1 < n_x; ++j) {
        const double a = X[j], b = X[j + 1];
        const double mid = 0.5 * (a + b);
        std::size_t kept = 0;  // those still spanning, in their order, with their height at mid
        for (std::size_t k = 0; k < na; ++k)
            if (!(A[k].e->q.x <= a)) A[kept++] = {A[k].e, A[k].e->y_at(mid)};
        na = kept;
        while (next < n_e && ord[next].first <= a) {
            Edge& e = E[ord[next].second];
            if (e.q.x > a) {
                e.ya = e.y_at(a);
                A[na++] = {&e, e.y_at(mid)};
            }
            ++next;
        }
        if (na % 2 != 0) return Sweep::ODD;
        most_na = std::max(most_na, na);
        // Few edges span an interval, and their order changes little from one to the next.
        // Every pair left side by side was compared last where an insertion stopped (or
        // swapped, which is strict), so a level pair shows there.
        for (std::size_t k = 1; k < na; ++k) {
            if (A[k - 1].y < A[k].y) continue;  // in order, and not level: as below
            std::size_t i = k;
            for (; i > 0 && A[i].y < A[i - 1].y; --i) std::swap(A[i], A[i - 1]);
            if (stop_at_level && i > 0 && !(A[i - 1].y < A[i].y)) return Sweep::LEVEL;
        }
        double va = 0.0, vb = 0.0;
        for (std::size_t k = 0; k + 1 < na; k += 2) {
            // An edge that spans the next interval too is read there at this b.
            Edge& e0 = *A[k].e;
            Edge& e1 = *A[k + 1].e;
            va += e1.ya - e0.ya;
            const double y1 = e1.y_at(b), y0 = e0.y_at(b);
            vb += y1 - y0;
            e0.ya = y0;
            e1.ya = y1;
        }
        out[j] = {a, b, std::max(va, 0.0), std::max(vb, 0.0)};
    }
    most = most_na;
    return Sweep::DONE;
}

// Each column the region reaches: the linear part where no bend lies inside, else the chord's
// extremes there and a link to the region's chord.
void ColumnProfile::bound_columns(const Chords& ch, std::uint32_t id) {
    const Scratch& z = scratch_;
    const std::size_t nx = z.nx;
    const double* x = z.xs.data();
    ChordWalk walk{chord_spans_.data() + ch.span0, nx - 1, z.verticals.data(), z.nv, x[0], x[nx - 1]};
    const double x0 = x0_, w = w_, margin = margin_, err = ch.err;
    const int c_first = column_of(walk.lo_x - margin), c_last = column_of(walk.hi_x + margin);
    std::size_t p = 0;             // first vertex x not left of the column
    double xl = x0 + c_first * w;  // the column's left edge; its right edge is the next one's left
    Column* cols = cols_.data();   // a local: links_ grows below, which would reload cols_
    for (int c = c_first; c <= c_last; ++c) {
        Column& col = cols[c];
        const double xr = x0 + (c + 1) * w;
        const double c0 = xl - margin, c1 = xr + margin;
        ++col.count;
        col.err += err;
        while (p < nx && x[p] < c0) ++p;
        if (p > 0 && p < nx && x[p] > c1) {
            // No bend inside: the chord is one linear piece across the column.
            const ChordSpan& s = walk.sp[p - 1];
            const double slope = (s.vb - s.va) / (s.b - s.a);
            col.v0 += s.at(xl);
            col.s += slope;
            xl = xr;
            continue;
        }
        xl = xr;
        bound_bent_column(col, c0, c1, walk);
        links_.push_back({id, col.bends, ch.span0 + static_cast<std::uint32_t>(walk.s0)});
        col.bends = static_cast<std::int32_t>(links_.size() - 1);
    }
}

// The chord is read where it bends and at the column's ends (0 beyond the piece), left to
// right. Where a vertical edge makes it jump the column keeps the jump (while it has room),
// and the extremes are those of the rest.
void ColumnProfile::bound_bent_column(Column& col, double c0, double c1, ChordWalk& walk) {
    const ChordSpan* sp = walk.sp;
    const double lo_x = walk.lo_x, hi_x = walk.hi_x;
    const double l = std::max(c0, lo_x), h = std::min(c1, hi_x);
    double mn = std::numeric_limits<double>::infinity(), mx = 0.0;
    double shift = 0.0, px = std::numeric_limits<double>::quiet_NaN(), pv = 0.0;
    const auto read = [&](double at_x, double v) {
        if (at_x == px && std::abs(v - pv) > 1e-6) {
            const int j = jump_slot(col, at_x);
            if (j >= 0) {
                JumpSlots& slots = jumps_[static_cast<std::size_t>(col.jump_rec)];
                const double d = v - pv;
                slots.d[j] += d;
                slots.lo[j] += std::max(0.0, d);
                slots.hi[j] += std::min(0.0, d);
                shift += d;
            }
        }
        px = at_x;
        pv = v;
        mn = std::min(mn, v - shift);
        mx = std::max(mx, v - shift);
    };
    if (c0 < lo_x) {
        read(c0, 0.0);
        read(lo_x, 0.0);
    }
    while (walk.s0 < walk.ns && sp[walk.s0].b < l) ++walk.s0;
    for (std::size_t k = walk.s0; k < walk.ns && sp[k].a <= h; ++k) {
        // A span that ends inside the column is read at that end, where at() needs no
        // division: t is 0 at a, and 1 at b as d / d is for any finite d > 0.
        const ChordSpan& s = sp[k];
        const double d = s.b - s.a;
        const double u0 = s.a >= l && d > 0.0 ? s.va + (s.vb - s.va) * 0.0 : s.at(std::max(l, s.a));
        const double u1 = s.b <= h && d > 0.0 && d <= std::numeric_limits<double>::max()
                              ? s.va + (s.vb - s.va) * 1.0
                              : s.at(std::min(h, s.b));
        read(std::max(l, s.a), u0);
        read(std::min(h, s.b), u1);
    }
    if (c1 > hi_x) {
        read(hi_x, 0.0);
        read(c1, 0.0);
    }
    if (!(mn <= mx)) mn = 0.0;
    const std::pair<double, double>* vert = walk.vert;
    while (walk.vp < walk.nv && vert[walk.vp].first < c0) ++walk.vp;
    for (std::size_t k = walk.vp; k < walk.nv && vert[k].first <= c1; ++k) {
        const int j = jump_slot(col, vert[k].first);
        if (j >= 0)
            jumps_[static_cast<std::size_t>(col.jump_rec)].hi[j] += vert[k].second;
        else
            mx += vert[k].second;
    }
    col.lo += mn;
    col.hi += mx;
}

bool ColumnProfile::add(const RegionRings& region, std::uint32_t id) {
    if (cols_.empty() || region.empty()) return false;
    if (!gather(region)) return false;
    order_edges();
    Scratch& z = scratch_;
    // The spans go straight into the chord store (taken back if the rings do not pair up).
    const auto span0 = static_cast<std::uint32_t>(chord_spans_.size());
    chord_spans_.resize(chord_spans_.size() + (z.nx - 1));
    z.active.resize(z.ne);
    std::size_t most = 0;
    Sweep r = sweep(std::true_type{}, chord_spans_.data() + span0, most);
    if (r == Sweep::LEVEL) {
        for (std::size_t k = 0; k < z.ne; ++k) z.order[k] = {z.edges[k].p.x, static_cast<std::uint32_t>(k)};
        std::sort(z.order.begin(), z.order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        r = sweep(std::false_type{}, chord_spans_.data() + span0, most);
    }
    if (r == Sweep::ODD) {
        chord_spans_.resize(span0);
        return false;
    }
    // The chord itself, for drops that need it more closely than the columns bound it.
    if (chords_.size() <= id) chords_.resize(static_cast<std::size_t>(id) + 1);
    Chords& ch = chords_[id];
    ch.span0 = span0;
    ch.span1 = static_cast<std::uint32_t>(chord_spans_.size());
    ch.vert0 = static_cast<std::uint32_t>(chord_verts_.size());
    chord_verts_.insert(chord_verts_.end(), z.verticals.data(), z.verticals.data() + z.nv);
    ch.vert1 = static_cast<std::uint32_t>(chord_verts_.size());
    ch.err = 1e-11 * z.mag * static_cast<double>(4 + most);
    ch.lo_x = ch.span1 > ch.span0 ? chord_spans_[ch.span0].a : std::numeric_limits<double>::infinity();
    ch.hi_x = ch.span1 > ch.span0 ? chord_spans_[ch.span1 - 1].b : -std::numeric_limits<double>::infinity();
    bound_columns(ch, id);
    return true;
}

ColumnProfile::Chord ColumnProfile::bent_chords(double x) const {
    constexpr std::size_t MEMO = 4096;
    if (cols_.empty() || !(x >= x0_ - margin_ && x <= x1_ + margin_)) return {};
    if (memo_.empty()) memo_.resize(MEMO);
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    Memo& m = memo_[(bits ^ (bits >> 29) ^ (bits >> 47)) % MEMO];
    if (m.x_bits == bits && m.links == links_.size()) return m.chord;
    const std::int32_t head = cols_[static_cast<std::size_t>(column_of(x))].bends;
    if (m.x_bits == bits && m.links <= links_.size()) {
        // The column's list has only grown at its front since: the sum of the rest holds (to
        // a rounding of the order of the additions, far inside the regions' allowances).
        const Chord fresh = bent_chords_now(x, m.head);
        m.chord.lo = fresh.lo + m.chord.lo;
        m.chord.hi = fresh.hi + m.chord.hi;
    } else {
        m.chord = bent_chords_now(x, -1);
        m.x_bits = bits;
    }
    m.links = links_.size();
    m.head = head;
    return m.chord;
}

ColumnProfile::Chord ColumnProfile::bent_chords_now(double x, std::int32_t stop) const {
    Chord sum;
    walk_.clear();
    for (std::int32_t k = cols_[static_cast<std::size_t>(column_of(x))].bends; k != stop && k >= 0; k = links_[k].next) {
        const Link& l = links_[k];
        const Chords& ch = chords_[l.id];
        if (x >= ch.lo_x && x <= ch.hi_x) {
#if defined(__GNUC__)
            __builtin_prefetch(chord_spans_.data() + l.span);
#endif
            walk_.push_back(&l);
        }
    }
    // Newest first, as the links run; a region the line misses adds nothing, as chord_from says.
    for (const Link* l : walk_) {
        const Chord c = chord_from(chords_[l->id], l->span, x);
        sum.lo += c.lo;
        sum.hi += c.hi;
    }
    return sum;
}

ColumnProfile::Chord ColumnProfile::chord_from(const Chords& ch, std::uint32_t span, double x) const {
    Chord out;
    const ChordSpan* first = chord_spans_.data() + ch.span0;
    const ChordSpan* last = chord_spans_.data() + ch.span1;
    if (first == last || !(x >= ch.lo_x && x <= ch.hi_x)) return out;  // outside: no material
    // The last span that starts at or before x (spans meet end to end).
    const ChordSpan* s = chord_spans_.data() + span;
    while (s + 1 < last && (s + 1)->a <= x) ++s;
    double lo = 0.0, hi = 0.0;
    if (x != s->a && x != s->b) {
        const double t = s->b > s->a ? std::clamp((x - s->a) / (s->b - s->a), 0.0, 1.0) : 0.0;
        lo = hi = s->va + (s->vb - s->va) * t;
    } else {
        // At a vertex x: the line's section holds the sections just left (l) and just right
        // (r) of it, which differ only along vertical edges there (length V): so it measures
        // at least max(l, r) and at most min(l, r) + V.
        const double l = x == s->a ? (s == first ? 0.0 : (s - 1)->vb) : s->vb;
        const double r = x == s->a ? s->va : 0.0;  // x == b only at the last span
        double V = 0.0;
        const auto* v0 = chord_verts_.data() + ch.vert0;
        const auto* v1 = chord_verts_.data() + ch.vert1;
        for (const auto* v = std::lower_bound(v0, v1, std::pair<double, double>{x, -1.0}); v != v1 && v->first == x; ++v)
            V += v->second;
        lo = std::max(l, r);
        hi = std::min(l, r) + V;
    }
    out.lo = std::max(0.0, lo - ch.err);
    out.hi = hi + ch.err;
    return out;
}

}  // namespace kv
