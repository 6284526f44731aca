#include "canvas.h"

#include "ui_factory.h"
#include "qt_compat.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>
#include <limits>

namespace kv {

GridLines grid_lines(QSizeF area) {
    // Fixed in millimetres whatever the zoom: 10 mm fine lines, every 50 mm a bold one.
    const double w = area.width(), h = area.height();
    GridLines g;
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
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only what changed is repainted (a status report moves the small marker and adds a short
    // piece of the travelled path). Qt widens each changed box by 2 pixels for antialiasing,
    // which also covers the cosmetic pens (at most 2.5 pixels wide) that the items' boxes in
    // millimetres leave out at a far zoom.
    setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // drawBackground covers every exposed pixel with opaque colour: no fill beforehand.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

void Canvas::fit_area() {
    const double w = area.width(), h = area.height();
    const double m = 0.05 * std::max(w, h);
    fitInView(QRectF(-m, -m, w + 2 * m, h + 2 * m), Qt::KeepAspectRatio);
}

namespace {

// One kind of grid line: its colour and the screen columns and rows it lies on.
struct GridPixels {
    QColor color;
    std::vector<int> cols, rows;
};

// Fills the lines at the given columns (vertical) or rows over dev, neighbours in one run.
void fill_runs(QPainter* p, const QRect& dev, const std::vector<int>& v, bool vertical, const QColor& color) {
    for (std::size_t i = 0; i < v.size();) {
        std::size_t j = i + 1;
        while (j < v.size() && v[j] == v[j - 1] + 1) ++j;
        const int n = static_cast<int>(j - i);
        const QRect r = vertical ? QRect(v[i], dev.top(), n, dev.height()) : QRect(dev.left(), v[i], dev.width(), n);
        p->fillRect(r.intersected(dev), color);
        i = j;
    }
}

// The same pixels as fill_runs for the fine lines and then the bold ones, written straight
// into an RGB32 image a row at a time: QPainter fills a one-pixel column row by row, each
// row a call, which made the grid the larger part of a repaint at a new zoom.
void write_grid(QImage& img, QRect dev, const GridPixels& fine, const GridPixels& bold) {
    dev &= img.rect();
    if (dev.isEmpty()) return;
    // 0: no line, 1: fine, 2: bold (drawn last, so it wins), per row and column of dev.
    std::vector<std::uint8_t> row_kind(static_cast<std::size_t>(dev.height())), col_kind(static_cast<std::size_t>(dev.width()));
    auto mark = [](const std::vector<int>& at, int from, std::vector<std::uint8_t>& kind, std::uint8_t k) {
        for (const int v : at)
            if (v >= from && v - from < static_cast<int>(kind.size())) kind[static_cast<std::size_t>(v - from)] = k;
    };
    mark(fine.cols, dev.left(), col_kind, 1);
    mark(bold.cols, dev.left(), col_kind, 2);
    mark(fine.rows, dev.top(), row_kind, 1);
    mark(bold.rows, dev.top(), row_kind, 2);
    const QRgb ink[3] = {0, fine.color.rgb(), bold.color.rgb()};
    std::vector<int> cols;  // image columns with a line
    for (std::size_t i = 0; i < col_kind.size(); ++i)
        if (col_kind[i]) cols.push_back(dev.left() + static_cast<int>(i));
    uchar* bits = img.bits();
    const auto bpl = static_cast<std::size_t>(img.bytesPerLine());
    for (int y = dev.top(); y <= dev.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(bits + static_cast<std::size_t>(y) * bpl);
        const std::uint8_t rk = row_kind[static_cast<std::size_t>(y - dev.top())];
        if (rk) std::fill(line + dev.left(), line + dev.right() + 1, ink[rk]);
        if (rk == 2) continue;
        for (const int x : cols) {
            const std::uint8_t ck = col_kind[static_cast<std::size_t>(x - dev.left())];
            if (ck > rk) line[x] = ink[ck];
        }
    }
}

}  // namespace

void Canvas::drawBackground(QPainter* p, const QRectF& rect) {
    if (p->device() != viewport() || p->worldTransform().type() > QTransform::TxScale) {
        _paint_background(p, rect);  // a render elsewhere (a print, a picture) or a turned view
        return;
    }
    const QTransform t = p->worldTransform();
    const double dpr = viewport()->devicePixelRatioF();
    const QSize size = viewport()->size() * dpr;
    if (_bg.size() != size || _bg.devicePixelRatio() != dpr || _bg_t != t || _bg_area != area) {
        // Opaque, so copying it onto the view is a plain copy of pixels.
        if (_bg.size() != size) _bg = QImage(size, QImage::Format_RGB32);
        _bg.setDevicePixelRatio(dpr);
        QPainter bp(&_bg);
        bp.setRenderHints(p->renderHints());
        bp.setTransform(t);
        // At one device pixel per pixel the grid goes straight into the picture.
        _paint_background(&bp, t.inverted().mapRect(QRectF(viewport()->rect())), dpr == 1.0 ? &_bg : nullptr);
        _bg_t = t;
        _bg_area = area;
    }
    // Only the exposed pixels; the painter's clip trims the rest.
    const QRect dev = t.mapRect(rect).toAlignedRect() & viewport()->rect();
    p->save();
    p->resetTransform();
    p->drawImage(QRectF(dev), _bg, QRectF(QPointF(dev.topLeft()) * dpr, QSizeF(dev.size()) * dpr));
    p->restore();
}

void Canvas::_paint_background(QPainter* p, const QRectF& rect, QImage* direct) const {
    p->fillRect(rect, QColor(45, 45, 48));
    const double w = area.width(), h = area.height();
    p->fillRect(QRectF(0, 0, w, h), QColor(28, 28, 30));

    // Grid lines are axis-aligned and one pixel wide, so each is filled as a one-pixel column
    // or row of the screen, only over the visible part of the area; lines that meet on the
    // same pixel (a far zoom on a large area) are filled once, and neighbours in one run.
    // The picture is that of crisp cosmetic lines, at a fraction of the cost of stroking.
    const GridLines g = grid_lines(area);
    const QTransform t = p->worldTransform();
    const QRect dev = t.mapRect(rect.intersected(QRectF(0, 0, w, h))).toAlignedRect();
    // The screen columns and rows of each kind of line, each once and in order.
    auto place = [&](const QVector<QLineF>& lines, std::vector<int>& cols, std::vector<int>& rows) {
        for (const QLineF& l : lines) {
            const QPointF d = t.map(l.p1());
            if (l.x1() == l.x2())
                cols.push_back(static_cast<int>(std::floor(d.x())));
            else
                rows.push_back(static_cast<int>(std::floor(d.y())));
        }
        for (std::vector<int>* v : {&cols, &rows}) {
            std::sort(v->begin(), v->end());
            v->erase(std::unique(v->begin(), v->end()), v->end());
        }
    };
    GridPixels fine{QColor("#3c3c42"), {}, {}}, bold{QColor("#55555c"), {}, {}};
    place(g.fine, fine.cols, fine.rows);
    place(g.bold, bold.cols, bold.rows);
    if (direct) {
        write_grid(*direct, dev, fine, bold);
    } else {
        p->save();
        p->resetTransform();
        p->setRenderHint(QPainter::Antialiasing, false);
        for (const GridPixels* k : {&fine, &bold})
            for (const bool vertical : {true, false}) fill_runs(p, dev, vertical ? k->cols : k->rows, vertical, k->color);
        p->restore();
    }

    p->setPen(cosmetic_pen("#9e9e9e", 1.5));
    p->setBrush(Qt::NoBrush);
    p->drawRect(QRectF(0, 0, w, h));

    const double mark = 0.08 * std::min(w, h);
    p->setPen(cosmetic_pen("#e53935", 2.0));
    p->drawLine(QLineF(0, 0, mark, 0));
    p->setPen(cosmetic_pen("#43a047", 2.0));
    p->drawLine(QLineF(0, 0, 0, mark));
}

void Canvas::wheelEvent(QWheelEvent* e) {
    const QPointF pos = event_pos(e);
    const QPointF anchor = mapToScene(pos.toPoint());
    const double f = e->angleDelta().y() > 0 ? ZOOM_STEP : 1.0 / ZOOM_STEP;
    scale(f, f);
    // Qt anchors under the cursor it reads from the system; scroll by what is left so the
    // scene point under this event's position stays put (also for synthetic events).
    const QPointF now = mapFromScene(anchor);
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
        _pan = pos;
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - d.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() - d.y());
        e->accept();
        return;
    }
    QGraphicsView::mouseMoveEvent(e);
}

void Canvas::mouseReleaseEvent(QMouseEvent* e) {
    if (_pan && (e->button() == Qt::MiddleButton || e->button() == Qt::RightButton)) {
        _pan.reset();
        viewport()->unsetCursor();
        e->accept();
        return;
    }
    QGraphicsView::mouseReleaseEvent(e);
}

}  // namespace kv
