// The machine's travelled path on the canvas: a polyline through the window's trace points.
// A status report adds its point in constant time, and a repaint draws only the segments added
// since the last one onto a picture of the view, so neither grows with the length of the job.
#pragma once

#include "geometry.h"

#include <QGraphicsItem>
#include <QImage>
#include <QPen>
#include <QPolygonF>
#include <QTransform>

#include <cstdint>
#include <vector>

namespace kv {

class TraceLine : public QGraphicsItem {
public:
    // points is the window's trace list; it outlives the item. The item draws with pen.
    TraceLine(const std::vector<Point>* points, const QPen& pen, QGraphicsItem* parent = nullptr);

    // Takes in the points appended to the list since the last call; starts afresh when the
    // list has been emptied meanwhile.
    void sync();
    // Points taken in.
    int count() const { return static_cast<int>(poly_.size()); }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    const std::vector<Point>* points_;
    QPen pen_;
    QPolygonF poly_;   // the points taken in so far, mm
    QRectF bounds_;    // their bounds, mm
    std::uint64_t gen_ = 0;  // counts the fresh starts

    // The path as last drawn into the view: a transparent picture of the whole viewport with
    // the view transform, the generation and the number of points it shows.
    QImage pic_;
    QTransform pic_tf_;
    std::uint64_t pic_gen_ = 0;
    qsizetype pic_n_ = 0;
};

}  // namespace kv
