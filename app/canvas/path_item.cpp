#include "path_item.h"

#include "screen_stroke.h"

#include <QPainter>
#include <QPaintDevice>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>

namespace kv {

PathItem::PathItem() { setAcceptedMouseButtons(Qt::NoButton); }

QRectF PathItem::boundingRect() const {
    const double m = pen().widthF() / 2;
    return path().controlPointRect().adjusted(-m, -m, m, m);
}

QPainterPath PathItem::shape() const { return {}; }

void PathItem::append(const QPainterPath& more) {
    _index();
    QPainterPath p = path();
    const int old = p.elementCount();
    if (old == 0) {
        p = more;
    } else {
        // more begins with a move to the point the path ends at; continue the line instead.
        for (int i = 1; i < more.elementCount(); ++i) p.lineTo(more.elementAt(i).x, more.elementAt(i).y);
    }
    _grows = true;
    setPath(p);
    _indexed = path();
    _index_from(old);
}

void PathItem::_index() const {
    const QPainterPath& p = path();
    if (p == _indexed && (p.elementCount() == 0 || !_runs.empty())) return;  // same data: a pointer comparison
    _indexed = p;
    _runs.clear();
    _bands.clear();
    _curves = false;
    _cache_valid = false;
    _index_from(0);
}

void PathItem::_index_from(int first) const {
    const QPainterPath& p = _indexed;
    const int n = p.elementCount();
    // The last run may be short; it is remade with the new elements.
    if (!_runs.empty() && _runs.back().last + 1 - _runs.back().first < RUN) {
        first = _runs.back().first;
        _runs.pop_back();
        _bands.pop_back();
    }
    _pts.resize(static_cast<std::size_t>(n));
    _moves.resize(static_cast<std::size_t>(n));
    for (int i = first; i < n; ++i) {
        const QPainterPath::Element& e = p.elementAt(i);
        _curves = _curves || e.isCurveTo();
        _pts[static_cast<std::size_t>(i)] = QPointF(e.x, e.y);
        _moves[static_cast<std::size_t>(i)] = e.isMoveTo();
    }
    for (int a = first; a < n; a += RUN) {
        const int from = std::max(a - 1, 0), last = std::min(a + RUN, n) - 1;
        double x0 = _pts[static_cast<std::size_t>(from)].x(), x1 = x0, y0 = _pts[static_cast<std::size_t>(from)].y(), y1 = y0;
        for (int i = from + 1; i <= last; ++i) {
            const QPointF& e = _pts[static_cast<std::size_t>(i)];
            x0 = std::min(x0, e.x()), x1 = std::max(x1, e.x()), y0 = std::min(y0, e.y()), y1 = std::max(y1, e.y());
        }
        _runs.push_back({a, last, QRectF(QPointF(x0, y0), QPointF(x1, y1))});
        _bands.emplace_back();
    }
}

const PathItem::RunBand& PathItem::_band(std::size_t run, int level) const {
    if (level != _band_level) {
        for (RunBand& b : _bands) b.made = false;
        _band_level = level;
    }
    RunBand& b = _bands[run];
    if (b.made) return b;
    const Run& r = _runs[run];
    b.pts.clear();
    b.starts.clear();
    // Each sub-path's piece on its own, from the element the line comes in at.
    int a = std::max(r.first - 1, 0);
    for (int i = a + 1; i <= r.last + 1; ++i) {
        if (i <= r.last && !_moves[static_cast<std::size_t>(i)]) continue;
        const QPolygonF piece = ZoomBand::thin(&_pts[static_cast<std::size_t>(a)], i - a, level);
        for (int j = 0; j < piece.size(); ++j) {
            b.pts.push_back(piece[j]);
            b.starts.push_back(j == 0);
        }
        a = i;
    }
    b.made = true;
    return b;
}

namespace {

// The line filler for pen, drawing into img at dpr: the pen's colour and width, and its
// dashes measured in pen widths (at least one pixel), as Qt draws them.
ScreenStroke stroke_for(const QPen& pen, QImage& img, double dpr) {
    const double w = pen.widthF();
    std::vector<double> dashes;
    if (pen.style() != Qt::SolidLine && pen.style() != Qt::NoPen)
        for (const qreal v : pen.dashPattern()) dashes.push_back(v * std::max(w, 1.0) * dpr);
    return ScreenStroke(img, pen.color(), w * dpr, std::move(dashes));
}

}  // namespace

// Qt strokes a cosmetic pen wider than one pixel through its general stroker, which takes
// seconds for a path of a hundred thousand points, and even its one-pixel line drawer takes
// tens of milliseconds. The fast paint maps the runs in reach to the picture's pixels, leaves
// out the points a line within half a pixel of them needs not (see ScreenLine, run over the
// points kept for the zoom's band, see ZoomBand), and draws the pen's width itself (see
// ScreenStroke).
void PathItem::_draw(const QTransform& t, const QRectF& reach, int first) const {
    const double dpr = _cache.image().devicePixelRatio();
    const QTransform to_px =
        t * QTransform::fromTranslate(-_cache_rect.left(), -_cache_rect.top()) * QTransform::fromScale(dpr, dpr);
    const double ax = to_px.m11(), bx = to_px.m21(), cx = to_px.dx(), ay = to_px.m12(), by = to_px.m22(), cy = to_px.dy();
    const auto to_pixels = [&](const QPointF& e) { return QPointF(ax * e.x() + bx * e.y() + cx, ay * e.x() + by * e.y() + cy); };
    const int level = ZoomBand::level(ZoomBand::scale(to_px));
    ScreenStroke stroke = stroke_for(pen(), _cache.image(), dpr);
    // A growing path goes on with the line its last drawing left open, so that the points it
    // keeps are those the whole path would keep; the picture has that line up to the old end.
    ScreenLine& line = _tail;
    const bool resume = first > 0 && _tail_open && _tail_upto == first - 1;
    bool open = resume;       // line holds points
    int shown = resume ? _tail_shown : 0;  // kept points of line already in the picture
    const auto flush = [&] {
        if (open) {
            const QPolygonF& all = line.points();
            stroke.add(all.constData() + std::max(shown - 1, 0), static_cast<int>(all.size()) - std::max(shown - 1, 0));
        }
        open = false;
        shown = 0;
    };
    int prev_end = resume ? first - 1 : -2;  // last element drawn, so neighbouring runs join without a move
    int fed = 0;                             // band points of the last run drawn that are in line
    const QPointF* held = nullptr;           // that run's last band point, when more may move it
    _tail_open = false;
    for (std::size_t ri = 0; ri < _runs.size(); ++ri) {
        const Run& r = _runs[ri];
        if (r.last < first) continue;
        // Edges count: a straight horizontal or vertical run has a box of no width or height,
        // which QRectF::intersects never reports.
        if (r.box.right() < reach.left() || r.box.left() > reach.right() || r.box.bottom() < reach.top() ||
            r.box.top() > reach.bottom())
            continue;
        const RunBand& b = _band(ri, level);
        const int from = std::max(r.first - 1, 0);
        std::size_t j = 0;
        if (resume && r.first < first && prev_end == first - 1)
            j = static_cast<std::size_t>(_tail_fed);  // the run the last drawing ended in
        else if (open && from == prev_end)
            j = 1;  // its first point ends the run before
        else
            flush();
        // The last run of a growing path may be remade with more elements, which can move its
        // last band point: that point is drawn but kept out of the line.
        const bool hold = _grows && ri + 1 == _runs.size() && r.last + 1 - r.first < RUN;
        const std::size_t end = b.pts.size() - (hold ? 1 : 0);
        for (; j < end; ++j) {
            const QPointF d = to_pixels(b.pts[j]);
            if (!open || (j > 0 && b.starts[j])) {
                flush();
                line.start(d);
                open = true;
                continue;
            }
            line.add(d);
        }
        fed = static_cast<int>(std::max(j, end));
        held = hold ? &b.pts.back() : nullptr;
        prev_end = r.last;
    }
    if (open && _grows && prev_end == static_cast<int>(_pts.size()) - 1) {
        stroke.add(held ? line.so_far(shown - 1, to_pixels(*held)) : line.so_far(shown - 1));
        _tail_open = true;
        _tail_upto = prev_end;
        _tail_fed = fed;
        _tail_shown = line.kept();
    } else {
        if (held) {
            if (open)
                line.add(to_pixels(*held));
            else
                line.start(to_pixels(*held));
            open = true;
        }
        flush();
    }
}

void PathItem::paint(QPainter* p, const QStyleOptionGraphicsItem* option, QWidget* widget) {
    const int n = path().elementCount();
    if (n > FAST_PAINT_ELEMENTS && pen().isCosmetic()) _index();
    if (n <= FAST_PAINT_ELEMENTS || !pen().isCosmetic() || _curves) {
        QGraphicsPathItem::paint(p, option, widget);
        return;
    }
    const QTransform t = p->worldTransform();
    const QRect screen(0, 0, p->device()->width(), p->device()->height());
    const QRect bounds = t.mapRect(path().controlPointRect()).toAlignedRect().adjusted(-3, -3, 3, 3);
    const QRect need = bounds & screen;
    if (need.isEmpty()) return;
    const QPointF d = t.map(QPointF(0, 0)) - _cache_t.map(QPointF(0, 0));
    const QPoint shift(static_cast<int>(std::lround(d.x())), static_cast<int>(std::lround(d.y())));
    const bool same_scale =
        t.m11() == _cache_t.m11() && t.m12() == _cache_t.m12() && t.m21() == _cache_t.m21() && t.m22() == _cache_t.m22();
    const bool whole = std::abs(d.x() - shift.x()) < 1e-3 && std::abs(d.y() - shift.y()) < 1e-3;
    const double dpr = p->device()->devicePixelRatioF();
    if (!(_cache_valid && same_scale && whole && _cache_pen == pen() && _cache.image().devicePixelRatio() == dpr &&
          _cache_rect.translated(shift).contains(need))) {
        // A margin around the screen, so short pans keep the picture; a growing path gets
        // the whole view, so that what it grows into is already covered.
        const QRect around = screen.adjusted(-64, -64, 64, 64);
        const QRect region = _grows ? around : bounds & around;
        _cache.clear(region.size() * dpr, dpr);
        _cache_t = t;
        _cache_rect = region;
        _cache_pen = pen();
        _cache_valid = true;
        _drawn = 0;
    }
    if (_drawn < n) {
        // Only what is not in the picture yet: all of it after a change, the new part after
        // an append.
        const QRectF reach = _cache_t.inverted().mapRect(QRectF(_cache_rect).adjusted(-3, -3, 3, 3));
        _draw(_cache_t, reach, _drawn);
        _drawn = n;
    }
    const QPoint at = _cache_rect.topLeft() + (_cache_t == t ? QPoint() : shift);
    p->save();
    p->resetTransform();
    p->drawImage(at, _cache.image());
    p->restore();
}

}  // namespace kv
