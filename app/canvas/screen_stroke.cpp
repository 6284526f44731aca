#include "screen_stroke.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace kv {

namespace {

// c scaled by a / 255 in every channel, rounded (c premultiplied ARGB).
inline std::uint32_t scaled(std::uint32_t c, std::uint32_t a) {
    std::uint32_t rb = (c & 0x00ff00ffU) * a + 0x00800080U;
    rb = ((rb + ((rb >> 8) & 0x00ff00ffU)) >> 8) & 0x00ff00ffU;
    std::uint32_t ag = ((c >> 8) & 0x00ff00ffU) * a + 0x00800080U;
    ag = (ag + ((ag >> 8) & 0x00ff00ffU)) & 0xff00ff00U;
    return rb | ag;
}

// floor and ceil for values well inside int's range, without the library call that std::floor
// and std::ceil cost on a plain x86-64 build.
inline int floor_int(double v) {
    const int i = static_cast<int>(v);
    return i - (v < i);
}
inline int ceil_int(double v) {
    const int i = static_cast<int>(v);
    return i + (v > i);
}
// Rounded half away from zero, as std::llround, without its library call.
inline std::int64_t round_i64(double v) { return static_cast<std::int64_t>(v >= 0 ? v + 0.5 : v - 0.5); }

}  // namespace

void ScreenLine::start(QPointF p) {
    _out.clear();
    _out.append(p);
    _base = p;
    _pending = false;
    _aimed = false;
}

void ScreenLine::_open(QPointF p) {
    // A new chord from the last kept point; points within TOL_PX of it need no direction.
    const double ex = p.x() - _base.x(), ey = p.y() - _base.y();
    const double sq = ex * ex + ey * ey;
    _end = p;
    _pending = true;
    if (sq < TOL_PX * TOL_PX) return;
    const double len = std::sqrt(sq);
    _aimed = true;
    _ux = ex / len, _uy = ey / len;
    _lo_n = -TOL_PX, _hi_n = TOL_PX, _lo_d = _hi_d = len;
    _far = len;
}

void ScreenLine::add(QPointF p) {
    if (_out.isEmpty()) {
        start(p);
        return;
    }
    if (!_aimed) {
        _open(p);
        return;
    }
    const double ex = p.x() - _base.x(), ey = p.y() - _base.y();
    const double along = _ux * ex + _uy * ey, across = _ux * ey - _uy * ex;
    // p may end the chord if the chord to it passes every point left out (their slopes) and
    // it lies no nearer along than they do (so they all fall beside the chord, not past it).
    // Slopes are kept as fractions (along is positive here), so no division is needed.
    if (along >= _far && across * _lo_d >= _lo_n * along && across * _hi_d <= _hi_n * along) {
        if ((across - TOL_PX) * _lo_d > _lo_n * along) _lo_n = across - TOL_PX, _lo_d = along;
        if ((across + TOL_PX) * _hi_d < _hi_n * along) _hi_n = across + TOL_PX, _hi_d = along;
        _far = along;
        _end = p;
        return;
    }
    _out.append(_end);
    _base = _end;
    _aimed = false;
    _open(p);
}

const QPolygonF& ScreenLine::points() {
    if (_pending) _out.append(_end), _base = _end;
    _pending = false;
    _aimed = false;
    return _out;
}

QPolygonF ScreenLine::so_far(int from) const {
    QPolygonF part;
    for (int i = std::clamp(from, 0, static_cast<int>(_out.size())); i < _out.size(); ++i) part.append(_out[i]);
    if (_pending) part.append(_end);
    return part;
}

QPolygonF ScreenLine::so_far(int from, QPointF then) const {
    if (_out.isEmpty()) return QPolygonF() << then;
    // Adding a point only reads the last kept one and may keep the chord's end, so a copy of
    // the chord with that one point ends the same way.
    ScreenLine end = *this;
    end._out = QPolygonF() << _base;
    end.add(then);
    const QPolygonF& tail = end.points();
    QPolygonF part;
    for (int i = std::clamp(from, 0, static_cast<int>(_out.size())); i + 1 < _out.size(); ++i) part.append(_out[i]);
    for (const QPointF& q : tail) part.append(q);
    return part;
}

double ZoomBand::scale(const QTransform& t) {
    return std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
}

QPolygonF ZoomBand::thin(const QPointF* pts, int n, int level) {
    if (n <= 0) return {};
    // In units of half the pixel at the band's largest scale.
    const double k = std::ldexp(1.0, level + 2), back = 1.0 / k;
    ScreenLine line;
    line.start(pts[0] * k);
    for (int i = 1; i < n; ++i) line.add(pts[i] * k);
    QPolygonF out = line.points();
    for (QPointF& q : out) q *= back;
    return out;
}

QImage& KeptPicture::clear(QSize size, double dpr) {
    const auto n = static_cast<std::size_t>(std::max(size.width(), 0)) * static_cast<std::size_t>(std::max(size.height(), 0));
    if (_img.size() != size || _img.constBits() != reinterpret_cast<const uchar*>(_mem.data())) {
        _img = QImage();
        if (_mem.size() < n) _mem.assign(n, 0);
        _img = QImage(reinterpret_cast<uchar*>(_mem.data()), size.width(), size.height(), size.width() * 4,
                      QImage::Format_ARGB32_Premultiplied);
    }
    _img.setDevicePixelRatio(dpr);
    std::fill(_mem.begin(), _mem.begin() + static_cast<std::ptrdiff_t>(n), 0U);  // transparent: all zero
    return _img;
}

ScreenStroke::ScreenStroke(QImage& img, const QColor& color, double width, std::vector<double> dashes)
    : _w(img.width()), _h(img.height()), _bits(img.bits()), _bpl(static_cast<std::size_t>(img.bytesPerLine())),
      _half(0.5 * std::max(width, 1.0)), _peak(std::clamp(width, 0.0, 1.0)) {
    Q_ASSERT(img.format() == QImage::Format_ARGB32_Premultiplied);
    if (width <= 0) _peak = 1.0;  // Qt's zero width: one pixel
    const std::uint32_t src = qPremultiply(color.rgba());
    for (std::uint32_t v = 0; v < 256; ++v) _ink[v] = scaled(src, v);
    // A pattern without length (or with a negative entry) would never advance: draw solid.
    const bool usable = !dashes.empty() && std::accumulate(dashes.begin(), dashes.end(), 0.0) > 1e-6 &&
                        std::all_of(dashes.begin(), dashes.end(), [](double v) { return v >= 0; });
    if (usable) _dashes = std::move(dashes);
}

void ScreenStroke::add(const QPointF* pts, int n) {
    if (!_dashes.empty()) {
        _dashed(pts, n);
        return;
    }
    // A joint where the line bends a little, going on the same way along the same axis, needs
    // far less overlap than the square caps give: half a pixel, so that every column there
    // is covered in full by one of the two segments, or the miter's length, so that the
    // outer corner is filled.
    // A thin pen's caps reach little more than that half pixel: not worth looking.
    const bool joints = _half > 0.75;
    double in = -1;  // the reach at the start of the segment under way (-1: the square cap)
    for (int i = 0; i + 1 < n; ++i) {
        const double out = joints && i + 2 < n ? _joint_reach(pts[i], pts[i + 1], pts[i + 2]) : -1;
        _segment(pts[i], pts[i + 1], in, out);
        in = out;
    }
}

// How far (pixels along the major axis) the segments a-b and b-c go on past b for their
// joint to look as with square caps: -1 where it needs the caps.
double ScreenStroke::_joint_reach(QPointF a, QPointF b, QPointF c) const {
    const double ux = b.x() - a.x(), uy = b.y() - a.y(), vx = c.x() - b.x(), vy = c.y() - b.y();
    const bool across_u = std::abs(ux) >= std::abs(uy), across_v = std::abs(vx) >= std::abs(vy);
    if (across_u != across_v) return -1;
    if (across_u ? (ux > 0) != (vx > 0) : (uy > 0) != (vy > 0)) return -1;
    const double dot = ux * vx + uy * vy, cross = std::abs(ux * vy - uy * vx);
    const double lens = std::sqrt((ux * ux + uy * uy) * (vx * vx + vy * vy));
    if (!(dot > 0.5 * lens)) return -1;  // a bend of more than 60 degrees, or no length
    // Half the width times the tangent of half the bend: where the outer edges meet.
    const double miter = _half * cross / (lens + dot);
    return std::max(0.5, miter);
}

void ScreenStroke::_dashed(const QPointF* pts, int n) {
    std::size_t k = 0;        // the pattern entry under way; even entries are dashes
    double left = _dashes[0];  // pixels of it still to go
    for (int i = 0; i + 1 < n; ++i) {
        const QPointF a = pts[i], b = pts[i + 1];
        const double len = std::sqrt((b.x() - a.x()) * (b.x() - a.x()) + (b.y() - a.y()) * (b.y() - a.y()));
        double at = 0;
        while (at < len) {
            if (left <= 0) {
                k = (k + 1) % _dashes.size();
                left = _dashes[k];
                continue;
            }
            const double step = std::min(left, len - at);
            if (k % 2 == 0) _segment(a + (b - a) * (at / len), a + (b - a) * ((at + step) / len), -1, -1);
            at += step;
            left -= step;
        }
    }
}

// A segment is walked along its major axis (x when it runs more across than up), one pixel
// column (or row) at a time; the line covers the span of half the width over the cosine of
// its slope either side of its centre there, and each pixel of that column gets the part of
// it the span covers (times the part of the column the segment's length covers). Both ends
// go on by half the width, as Qt's square caps do, or less at a gentle joint (see add): at a
// joint the two segments overlap, which fills the outer corner, and the maximum keeps the
// overlap from darkening.
void ScreenStroke::_segment(QPointF a, QPointF b, double reach_a, double reach_b) {
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    if (!std::isfinite(a.x() + a.y() + dx + dy)) return;
    if (std::abs(dx) >= std::abs(dy))
        _walk(a.x(), a.y(), dx, dy, false, reach_a, reach_b);
    else
        _walk(a.y(), a.x(), dy, dx, true, reach_a, reach_b);
}

namespace {

// A segment's columns as the walk fills them: positions across in 1/2^24 pixels (a pixel's
// 256 coverage steps and 16 bits below them, so that the line's position can be carried from
// column to column by one addition).
struct Columns {
    uchar* bits;
    std::size_t step, stride;  // bytes from one column, and one pixel across, to the next
    int size_n;                // pixels across
    int c0, c1;                // the columns, both included
    std::int64_t lo;           // the span's low end in column c0
    std::int64_t slope;        // its change from column to column
    int width;                 // the span's width, 1/256 pixels
    int span;                  // pixels it can touch
    int scale, scale0, scale1; // coverage times this is the colour's index times 2^16 (first, last)
    const std::uint32_t* ink;  // the colour at each index
};

// The picture holds one colour only, so more alpha means more coverage.
inline void put(uchar* px, std::uint32_t ink) {
    auto* p = reinterpret_cast<std::uint32_t*>(px);
    const std::uint32_t old = *p;
    *p = (ink >> 24) > (old >> 24) ? ink : old;
}

inline int cover_of(int f, int width, int j) {
    return std::clamp(std::min(f + width, 256 * (j + 1)) - std::max(f, 256 * j), 0, 256);
}

// SPAN pixels a column, none clipped across (0: as many as the span, clipped to the picture).
template <int SPAN>
void fill_columns(const Columns& k) {
    std::int64_t lo = k.lo;
    for (int c = k.c0; c <= k.c1; ++c, lo += k.slope) {
        const int f = static_cast<int>((lo >> 16) & 255);
        const std::int64_t k0 = lo >> 24;  // the pixel the low end lies in
        const int scale = c == k.c0 ? k.scale0 : c == k.c1 ? k.scale1 : k.scale;
        if constexpr (SPAN > 0) {
            uchar* px = k.bits + static_cast<std::ptrdiff_t>(c) * static_cast<std::ptrdiff_t>(k.step) +
                        static_cast<std::ptrdiff_t>(k0) * static_cast<std::ptrdiff_t>(k.stride);
            for (int j = 0; j < SPAN; ++j, px += k.stride) put(px, k.ink[(cover_of(f, k.width, j) * scale + 32768) >> 16]);
        } else {
            const std::int64_t j0 = std::max<std::int64_t>(0, -k0), j1 = std::min<std::int64_t>(k.span, k.size_n - k0);
            if (j0 >= j1) continue;
            uchar* px = k.bits + static_cast<std::ptrdiff_t>(c) * static_cast<std::ptrdiff_t>(k.step) +
                        static_cast<std::ptrdiff_t>(k0 + j0) * static_cast<std::ptrdiff_t>(k.stride);
            for (int j = static_cast<int>(j0); j < j1; ++j, px += k.stride)
                put(px, k.ink[(cover_of(f, k.width, j) * scale + 32768) >> 16]);
        }
    }
}

}  // namespace

// Each column writes the same few pixels from the one the span's low end lies in, each with
// the part the span covers (none past its high end), in integer arithmetic and without the
// branches on where the span starts and ends that a processor would mispredict column after
// column; only a segment near the picture's edge across is clipped there pixel by pixel.
void ScreenStroke::_walk(double am, double an, double dm, double dn, bool upright, double reach_a, double reach_b) {
    // m: the major axis (pixel columns, or rows when upright), n: the other one.
    const int size_m = upright ? _h : _w, size_n = upright ? _w : _h;
    const double len = std::sqrt(dm * dm + dn * dn);
    const double cosm = len > 1e-9 ? std::abs(dm) / len : 1.0;
    const double slope = len > 1e-9 ? dn / dm : 0.0;
    const double reach = _half * cosm;              // the square cap, along m
    const double half_n = _half / cosm;             // half the span across, along n
    // Past each end: the square cap, or less at a joint that needs less.
    const double past_a = reach_a < 0 ? reach : std::min(reach, reach_a);
    const double past_b = reach_b < 0 ? reach : std::min(reach, reach_b);
    const double m_lo = dm >= 0 ? am - past_a : am + dm - past_b, m_hi = dm >= 0 ? am + dm + past_b : am + past_a;
    // A column's centre lies up to half a column past the ends, so up to half a pixel more.
    const double n_lo = std::min(an, an + dn) - reach * std::abs(slope) - half_n - 0.5;
    const double n_hi = std::max(an, an + dn) + reach * std::abs(slope) + half_n + 0.5;
    if (m_hi < 0 || m_lo > size_m || n_hi < 0 || n_lo > size_n) return;
    // The columns, unclipped (but within int's reach, which a far off end at a close zoom is not).
    const int first = floor_int(std::max(m_lo, -1e9)), last = ceil_int(std::min(m_hi, 1e9)) - 1;
    Columns k;
    k.c0 = std::max(0, first);
    k.c1 = std::min(size_m - 1, last);
    if (k.c0 > k.c1) return;
    k.bits = _bits;
    // Pixel (m, n) in bytes from the picture's start.
    k.step = upright ? _bpl : 4;
    k.stride = upright ? 4 : _bpl;
    k.size_n = size_n;
    k.width = static_cast<int>(2 * half_n * 256 + 0.5);
    k.span = (k.width + 255) / 256 + 1;
    // From the first column the segment has, wherever the picture starts, so that the same
    // segment gets the same pixels in any picture.
    constexpr double UNIT = 1 << 24;
    const double at_first = std::clamp((an + (first + 0.5 - am) * slope - half_n) * UNIT, -1e15, 1e15);
    k.slope = round_i64(slope * UNIT);
    k.lo = round_i64(at_first) + static_cast<std::int64_t>(k.c0 - first) * k.slope;
    const double peak = _peak * 255.0 * 256.0;
    const auto scale_at = [&](int c) {
        return static_cast<int>((std::min(c + 1.0, m_hi) - std::max(double(c), m_lo)) * peak + 0.5);  // part of the column
    };
    k.scale = static_cast<int>(peak + 0.5);
    k.scale0 = scale_at(k.c0);
    k.scale1 = scale_at(k.c1);
    k.ink = _ink;
    // No column needs clipping across (a pixel to spare for the carried position's rounding).
    const bool inside = n_lo >= 1 && n_hi + k.span + 1 < size_n;
    switch (inside ? k.span : 0) {
        case 2: fill_columns<2>(k); break;
        case 3: fill_columns<3>(k); break;
        case 4: fill_columns<4>(k); break;
        case 5: fill_columns<5>(k); break;
        default: fill_columns<0>(k); break;
    }
}

}  // namespace kv
