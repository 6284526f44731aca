#include "path_item.h"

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
    }
    for (int i = first; i < n && !_curves; ++i) _curves = p.elementAt(i).isCurveTo();
    for (int a = first; a < n; a += RUN) {
        const int from = std::max(a - 1, 0), last = std::min(a + RUN, n) - 1;
        double x0 = p.elementAt(from).x, x1 = x0, y0 = p.elementAt(from).y, y1 = y0;
        for (int i = from + 1; i <= last; ++i) {
            const QPainterPath::Element& e = p.elementAt(i);
            x0 = std::min(x0, e.x), x1 = std::max(x1, e.x), y0 = std::min(y0, e.y), y1 = std::max(y1, e.y);
        }
        _runs.push_back({a, last, QRectF(QPointF(x0, y0), QPointF(x1, y1))});
    }
}

// Qt strokes a cosmetic pen wider than one pixel through its general stroker, which takes
// seconds for a path of a hundred thousand points. The fast paint maps the runs in reach to
// the screen, drops points closer than a pixel to the last kept one, and builds the pen's
// width from one-pixel passes shifted by half a pixel, which Qt draws with its fast cosmetic
// line drawer; the look matches the pen closely.
void PathItem::_draw(QPainter& ip, const QTransform& t, const QRectF& reach, int first) const {
    const QPainterPath& path = _indexed;
    const int n = path.elementCount();
    const double ax = t.m11(), bx = t.m21(), cx = t.dx(), ay = t.m12(), by = t.m22(), cy = t.dy();
    QPainterPath dev;
    QPolygonF out;
    const auto flush = [&] {
        if (out.size() >= 2) dev.addPolygon(out);
        out.clear();
    };
    int prev_end = -2;  // last element drawn, so neighbouring runs join without a move
    for (const Run& r : _runs) {
        if (r.last < first) continue;
        // Edges count: a straight horizontal or vertical run has a box of no width or height,
        // which QRectF::intersects never reports.
        if (r.box.right() < reach.left() || r.box.left() > reach.right() || r.box.bottom() < reach.top() ||
            r.box.top() > reach.bottom())
            continue;
        const int start = std::max({r.first - 1, first - 1, 0});
        if (start != prev_end) flush();
        for (int i = (start == prev_end ? start + 1 : start); i <= r.last; ++i) {
            const QPainterPath::Element& e = path.elementAt(i);
            const QPointF d(ax * e.x + bx * e.y + cx, ay * e.x + by * e.y + cy);
            if (e.isMoveTo()) {
                flush();
                out.append(d);
                continue;
            }
            const bool ends = i + 1 >= n || path.elementAt(i + 1).isMoveTo();
            if (!out.isEmpty() && !ends && std::abs(d.x() - out.back().x()) < 1.0 && std::abs(d.y() - out.back().y()) < 1.0)
                continue;
            out.append(d);
        }
        prev_end = r.last;
    }
    flush();

    const double w = pen().widthF();
    QPen thin = pen();
    thin.setWidthF(1.0);
    if (thin.style() != Qt::SolidLine && thin.style() != Qt::NoPen) {
        // Dashes are measured in pen widths; keep their length on screen.
        QVector<qreal> dashes = pen().dashPattern();
        for (qreal& v : dashes) v *= w;
        thin.setDashPattern(dashes);
    }
    ip.setRenderHint(QPainter::Antialiasing);
    ip.setPen(thin);
    ip.setBrush(Qt::NoBrush);
    static const QPointF ONE[] = {{0, 0}};
    static const QPointF TWO[] = {{-0.35, -0.35}, {0.35, 0.35}};
    // Neighbouring passes stay less than a pixel apart across any line, so no gap shows.
    static const QPointF FOUR[] = {{-0.6, -0.6}, {0.6, -0.6}, {-0.6, 0.6}, {0.6, 0.6}};
    const QPointF* offsets = w <= 1.0 ? ONE : w <= 2.0 ? TWO : FOUR;
    const int passes = w <= 1.0 ? 1 : w <= 2.0 ? 2 : 4;
    const QTransform base = ip.transform();
    for (int i = 0; i < passes; ++i) {
        // The same path every pass, so Qt converts it once.
        ip.setTransform(base * QTransform::fromTranslate(offsets[i].x(), offsets[i].y()));
        ip.drawPath(dev);
    }
    ip.setTransform(base);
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
    if (!(_cache_valid && same_scale && whole && _cache_pen == pen() && _cache.devicePixelRatio() == dpr &&
          _cache_rect.translated(shift).contains(need))) {
        // A margin around the screen, so short pans keep the picture; a growing path gets
        // the whole view, so that what it grows into is already covered.
        const QRect around = screen.adjusted(-64, -64, 64, 64);
        const QRect region = _grows ? around : bounds & around;
        _cache = QImage(region.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        _cache.setDevicePixelRatio(dpr);
        _cache.fill(Qt::transparent);
        _cache_t = t;
        _cache_rect = region;
        _cache_pen = pen();
        _cache_valid = true;
        _drawn = 0;
    }
    if (_drawn < n) {
        // Only what is not in the picture yet: all of it after a change, the new part after
        // an append.
        QPainter ip(&_cache);
        ip.setTransform(QTransform::fromTranslate(-_cache_rect.left(), -_cache_rect.top()));
        const QRectF reach = _cache_t.inverted().mapRect(QRectF(_cache_rect).adjusted(-3, -3, 3, 3));
        _draw(ip, _cache_t, reach, _drawn);
        _drawn = n;
    }
    const QPoint at = _cache_rect.topLeft() + (_cache_t == t ? QPoint() : shift);
    p->save();
    p->resetTransform();
    p->drawImage(at, _cache);
    p->restore();
}

}  // namespace kv
