// The machine's travelled path on the canvas: a polyline through the window's trace points that
// grows by the points appended since the last look, so a status report costs the same however
// long the job has run.
#pragma once

#include "geometry.h"

#include <QGraphicsItem>
#include <QPen>
#include <QPolygonF>

#include <vector>

namespace kv {

class TraceLine : public QGraphicsItem {
public:
    // points is the window's trace list; it outlives the item. The item draws with pen.
    TraceLine(const std::vector<Point>* points, const QPen& pen, QGraphicsItem* parent = nullptr);

    // Takes in the points appended to the list since the last call; starts afresh when the
    // list has been emptied meanwhile.
    void sync();
    // Points drawn (after the last sync).
    int count() const { return static_cast<int>(poly_.size()); }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    const std::vector<Point>* points_;
    QPen pen_;
    QPolygonF poly_;  // the points taken in so far, mm
    QRectF bounds_;   // their bounds, mm
};

}  // namespace kv
