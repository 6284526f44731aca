// The travelled path item.
#include "trace_line.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kv {

TraceLine::TraceLine(const std::vector<Point>* points, const QPen& pen, QGraphicsItem* parent)
    : QGraphicsItem(parent), points_(points), pen_(pen) {
    setAcceptedMouseButtons(Qt::NoButton);
}

void TraceLine::sync() {
    const auto n = static_cast<qsizetype>(points_->size());
    if (n < poly_.size()) {
        prepareGeometryChange();
        poly_.clear();
        bounds_ = QRectF();
        ++gen_;
        update();
    }
    if (n == poly_.size()) return;
    QRectF grown = bounds_;
    QRectF dirty;
    for (qsizetype i = poly_.size(); i < n; ++i) {
        const Point& p = (*points_)[static_cast<std::size_t>(i)];
        const QPointF q(p.x, p.y);
        const QPointF from = poly_.isEmpty() ? q : poly_.back();
        poly_.append(q);
        const QRectF seg = QRectF(from, q).normalized();
        dirty = dirty.isNull() ? seg : dirty.united(seg);
        if (!grown.contains(q)) {
            // Grow by a good margin, so that the bounds change only now and then.
            const QRectF u = grown.isNull() ? QRectF(q, q) : grown.united(QRectF(q, q));
            const double m = std::max({50.0, 0.25 * u.width(), 0.25 * u.height()});
            grown = u.adjusted(-m, -m, m, m);
        }
    }
    if (grown != bounds_) {
        prepareGeometryChange();
        bounds_ = grown;
    }
    // The pen is in pixels: its square caps reach 0.71 of its width past a point, plus the
    // antialiasing, which a margin of the width and a pixel covers at any zoom.
    double mm_per_px = 1.0;
    if (scene() && !scene()->views().isEmpty()) {
        const double det = std::abs(scene()->views().constFirst()->transform().determinant());
        if (det > 0) mm_per_px = 1.0 / std::sqrt(det);
    }
    const double m = std::max(1.0, (pen_.widthF() + 1.0) * mm_per_px);
    update(dirty.adjusted(-m, -m, m, m));
}

QRectF TraceLine::boundingRect() const { return poly_.isEmpty() ? QRectF() : bounds_; }

void TraceLine::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget* widget) {
    // The list may have been emptied since the last sync (a new preview clears it): draw only
    // what is still in it.
    const qsizetype n = std::min<qsizetype>(poly_.size(), static_cast<qsizetype>(points_->size()));
    if (n < 2) return;
    if (!widget) {  // a render into something other than the view
        painter->setPen(pen_);
        painter->drawPolyline(poly_.constData(), static_cast<int>(n));
        return;
    }
    const QTransform tf = painter->worldTransform();
    const qreal dpr = widget->devicePixelRatioF();
    const QSize size = widget->size() * dpr;
    if (pic_.size() != size || pic_tf_ != tf || pic_gen_ != gen_ || pic_n_ > n) {
        // A new zoom, scroll, view size or trace: draw it all again, once.
        if (pic_.size() != size) pic_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
        pic_.setDevicePixelRatio(dpr);
        pic_.fill(Qt::transparent);
        pic_tf_ = tf;
        pic_gen_ = gen_;
        pic_n_ = 0;
    }
    if (pic_n_ < n) {
        QPainter p(&pic_);
        p.setRenderHints(painter->renderHints());
        p.setTransform(tf);
        p.setPen(pen_);
        const qsizetype from = std::max<qsizetype>(pic_n_ - 1, 0);
        p.drawPolyline(poly_.constData() + from, static_cast<int>(n - from));
        pic_n_ = n;
    }
    painter->save();
    painter->resetTransform();
    painter->drawImage(QPointF(0, 0), pic_);
    painter->restore();
}

}  // namespace kv
