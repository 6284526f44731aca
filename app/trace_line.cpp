// The travelled path item.
#include "trace_line.h"

#include <QPainter>

#include <algorithm>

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
        update();
    }
    if (n == poly_.size()) return;
    const auto first = poly_.size();
    QRectF grown = bounds_;
    QRectF dirty;
    for (auto i = first; i < n; ++i) {
        const Point& p = (*points_)[static_cast<std::size_t>(i)];
        const QPointF q(p.x, p.y);
        const QPointF from = poly_.isEmpty() ? q : poly_.back();
        poly_.append(q);
        const QRectF seg = QRectF(from, q).normalized();
        dirty = dirty.isNull() ? seg : dirty.united(seg);
        grown = grown.isNull() ? seg : grown.united(seg);
    }
    if (grown != bounds_) {
        prepareGeometryChange();
        bounds_ = grown;
    }
    update(dirty.adjusted(-1, -1, 1, 1));
}

QRectF TraceLine::boundingRect() const {
    // The pen is cosmetic (pixels); a millimetre around the points covers it at working zooms.
    return poly_.isEmpty() ? QRectF() : bounds_.adjusted(-1, -1, 1, 1);
}

void TraceLine::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    // The list may have been emptied since the last sync (a new preview clears it): draw only
    // what is still in it.
    const auto n = std::min(poly_.size(), static_cast<qsizetype>(points_->size()));
    if (n < 2) return;
    painter->setPen(pen_);
    painter->drawPolyline(poly_.constData(), static_cast<int>(n));
}

}  // namespace kv
