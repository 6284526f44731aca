/*
 * Shows a work area as a scrollable, zoomable view and turns mouse input into zooming and panning.
 * The background is computed from the area size on each repaint, while scene items are left to the
 * base class. Zooming changes the view's transform, and panning moves the scroll bars. A pan lives
 * in one optional point: a press sets it, each move advances it and a release clears it.
 */
#include "canvas.h"

#include "ui_factory.h"
#include "qt_compat.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace kv {

GridLines grid_lines(QSizeF area) {
    // Fixed in millimetres whatever the zoom: 10 mm fine lines, every 50 mm a bold one.
    const double w = area.width(), h = area.height();
    GridLines g;
    // The tolerance keeps the line on the far edge if the width falls a hair short: 599.9999999
    // still gets x = 600. A width of 25 gives 0, 10 and 20.
    for (int i = 0; i * 10.0 <= w + 1e-6; ++i) {
        const double x = i * 10.0;
        (std::lround(x) % 50 == 0 ? g.bold : g.fine).append(QLineF(x, 0, x, h));
    }
    for (int i = 0; i * 10.0 <= h + 1e-6; ++i) {
        const double y = i * 10.0;
        (std::lround(y) % 50 == 0 ? g.bold : g.fine).append(QLineF(0, y, w, y));
    }
    return g;
}

Canvas::Canvas(QWidget* parent) : QGraphicsView(parent) {
    auto* sc = new QGraphicsScene(this);
    sc->setSceneRect(-5000, -5000, 15000, 15000);
    // Few items that move often: a spatial index would only cost time on every drag step.
    sc->setItemIndexMethod(QGraphicsScene::NoIndex);
    setScene(sc);
    scale(1.0, -1.0);  // Y up, as on the machine; every zoom multiplies onto this
    setRenderHint(QPainter::Antialiasing);
    setDragMode(QGraphicsView::RubberBandDrag);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    // Hidden bars still hold the scroll position, which wheel zoom and panning change.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setMouseTracking(true);
    // Without tracking on the viewport, mouse_moved would fire only while a button is held.
    viewport()->setMouseTracking(true);
}

void Canvas::fit_area() {
    const double w = area.width(), h = area.height();
    // Taken from the longer side, so both directions get the same margin: 600 x 400 gives 30 and a
    // 660 x 460 rectangle.
    const double m = 0.05 * std::max(w, h);
    fitInView(QRectF(-m, -m, w + 2 * m, h + 2 * m), Qt::KeepAspectRatio);
}

void Canvas::drawBackground(QPainter* p, const QRectF& rect) {
    p->fillRect(rect, QColor(45, 45, 48));
    const double w = area.width(), h = area.height();
    p->fillRect(QRectF(0, 0, w, h), QColor(28, 28, 30));

    const GridLines g = grid_lines(area);
    p->setPen(cosmetic_pen("#3c3c42", 1.0));
    p->drawLines(g.fine);
    p->setPen(cosmetic_pen("#55555c", 1.0));
    // After the fine lines, so bold wins where they cross.
    p->drawLines(g.bold);

    p->setPen(cosmetic_pen("#9e9e9e", 1.5));
    p->setBrush(Qt::NoBrush);
    p->drawRect(QRectF(0, 0, w, h));

    // For 600 x 400 each axis mark is 32 mm long; drawn last, they cover the outline they share.
    const double mark = 0.08 * std::min(w, h);
    p->setPen(cosmetic_pen("#e53935", 2.0));
    p->drawLine(QLineF(0, 0, mark, 0));
    p->setPen(cosmetic_pen("#43a047", 2.0));
    p->drawLine(QLineF(0, 0, 0, mark));
}

void Canvas::wheelEvent(QWheelEvent* e) {
    const QPointF pos = event_pos(e);
    // Must be read before scaling, while the old transform still applies.
    const QPointF anchor = mapToScene(pos.toPoint());
    const double f = e->angleDelta().y() > 0 ? ZOOM_STEP : 1.0 / ZOOM_STEP;
    scale(f, f);
    // Qt anchors under the cursor it reads from the system; scroll by what is left so the
    // scene point under this event's position stays put (also for synthetic events).
    const QPointF now = mapFromScene(anchor);
    // If the anchor lands at 110 with the pointer at 100, the bar advances 10 and the content
    // shifts back left.
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + static_cast<int>(std::lround(now.x() - pos.x())));
    verticalScrollBar()->setValue(verticalScrollBar()->value() + static_cast<int>(std::lround(now.y() - pos.y())));
    e->accept();
}

void Canvas::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::MiddleButton || e->button() == Qt::RightButton) {
        _pan = event_pos(e).toPoint();
        viewport()->setCursor(Qt::ClosedHandCursor);
        e->accept();
        return;
    }
    QGraphicsView::mousePressEvent(e);
}

void Canvas::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = event_pos(e).toPoint();
    const QPointF s = mapToScene(pos);
    emit mouse_moved(s.x(), s.y());
    if (_pan) {
        const QPoint d = pos - *_pan;
        // Keeps each step relative to the previous move, not the press.
        _pan = pos;
        // Subtracted so the content follows the pointer: 12 pixels right lowers the value by 12.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - d.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() - d.y());
        e->accept();
        return;
    }
    QGraphicsView::mouseMoveEvent(e);
}

void Canvas::mouseReleaseEvent(QMouseEvent* e) {
    // Other buttons released during a pan go to the base class and leave it running.
    if (_pan && (e->button() == Qt::MiddleButton || e->button() == Qt::RightButton)) {
        _pan.reset();
        viewport()->unsetCursor();
        e->accept();
        return;
    }
    QGraphicsView::mouseReleaseEvent(e);
}

}  // namespace kv
