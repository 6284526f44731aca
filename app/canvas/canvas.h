// The work-area view: a Y-up millimetre scene with the machine's area, its grid and axes,
// wheel zoom under the pointer and right/middle-button panning.
#pragma once

#include <QGraphicsView>
#include <QImage>
#include <QLineF>
#include <QPoint>
#include <QTransform>
#include <QVector>

#include <optional>

class QGraphicsScene;

namespace kv {

// The work area's grid lines (mm): every 10 mm across the area, those at multiples of 50 bold.
struct GridLines {
    QVector<QLineF> fine, bold;
};
GridLines grid_lines(QSizeF area);

class Canvas : public QGraphicsView {
    Q_OBJECT
public:
    // Zoom factor of one wheel step.
    static constexpr double ZOOM_STEP = 1.15;

    explicit Canvas(QWidget* parent = nullptr);

    // Work area width and height (mm); the window sets it and asks for a repaint.
    QSizeF area{600.0, 400.0};
    // Last pointer position (viewport pixels) while a pan is under way.
    std::optional<QPoint> _pan;

    // Zooms and scrolls so that the work area with a 5 % margin fills the view.
    void fit_area();

signals:
    // Pointer position in scene millimetres, on every move (also during pans and drags).
    void mouse_moved(double x, double y);

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Draws the fills, grid, area outline and axes over rect (scene mm) with p's transform.
    // direct: the RGB32 image p paints on at one device pixel per pixel, whose grid lines
    // are then written straight into its pixels.
    void _paint_background(QPainter* p, const QRectF& rect, QImage* direct = nullptr) const;

    // The background of the whole viewport as last drawn, kept until the view's transform
    // (zoom, scroll), its size or the area changes, so that a repaint only copies pixels.
    QImage _bg;
    QTransform _bg_t;
    QSizeF _bg_area;
};

}  // namespace kv
