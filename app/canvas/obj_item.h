// Canvas items: one outline item per placed object, which writes the position the user drags
// it to back into its object, and the eight resize handles and the rotation handle of the
// selection, drawn in screen pixels whatever the zoom.
#pragma once

#include "geometry.h"
#include "screen_stroke.h"

#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QImage>
#include <QPen>
#include <QPainterPath>
#include <QPolygonF>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace kv {

// What a handle reports to; the window implements it and decides what a drag means.
class HandleOwner {
public:
    virtual ~HandleOwner() = default;
    // scene_pos: the pointer in scene mm (the rotation handle needs it for its start angle).
    virtual void handle_press(int idx, QPointF scene_pos) = 0;
    // snap: Shift held (only the rotation handle asks for it).
    virtual void handle_move(int idx, QPointF scene_pos, bool snap = false) = 0;
    virtual void handle_release() = 0;
};

class ObjItem : public QGraphicsPathItem {
public:
    using Callback = std::function<void(ObjItem*)>;

    static constexpr double Z = 10.0;

    // The item shows an object of the document, which outlives it; the window reaches the
    // object as item->obj.
    ObjItem(CutObject& obj, Callback on_moved, Callback on_double = {});

    CutObject& obj;
    Callback on_moved;   // after the user moved the item
    Callback on_double;  // on a double click, when set
    bool _block = false;  // set while the item moves itself, so that is not a user move

    // Re-reads the object after any change of contours, scale, rotation or position.
    void rebuild();
    // obj.size() and the bounding box of obj.world() as of the last rebuild, kept so that the
    // fields and handles need not transform every point again on each drag step. The world
    // box follows obj.x and obj.y, so it stays right while the item is dragged. Absent
    // box: the object has no points.
    std::array<double, 2> size() const { return {_local_box.maxx, _local_box.maxy}; }
    std::optional<Box> world_box() const;

    // Qt's own hit area for a path item (enclosed area plus the outline's stroke), kept until
    // the next rebuild: building it strokes every contour, far too slow for each pointer move.
    QPainterPath shape() const override;
    // The outline's extent plus half the pen; Qt's own would stroke the whole path for it.
    QRectF boundingRect() const override;
    // Outlines above this many points are drawn the fast way (see paint).
    static constexpr std::size_t FAST_PAINT_POINTS = 5000;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void _paint_fast(QPainter* painter, const QStyleOptionGraphicsItem* option) const;

    void _render_cache(const QTransform& t, const QRect& region, double dpr) const;

    std::vector<QPolygonF> _rings;  // the local contours, for the fast paint
    std::vector<QRectF> _ring_boxes;
    // _rings thinned for the zoom band at _band_level (see ZoomBand); empty: not yet.
    mutable std::vector<QPolygonF> _band_rings;
    mutable int _band_level = 0;
    std::size_t _points = 0;
    Box _local_box;  // of obj.local(), starting at (0, 0)
    // The fast paint's picture of the outline on screen, reused while only the item's or the
    // view's position changes by whole pixels (drags, pans, repaints).
    mutable KeptPicture _cache;
    mutable QTransform _cache_t;  // item to screen, when the picture was drawn
    mutable QRect _cache_rect;    // screen pixels it covers
    mutable QPen _cache_pen;
    mutable bool _cache_valid = false;
    mutable QPainterPath _shape;
    mutable bool _shape_valid = false;
};

// Where handle i sits as a fraction (u, v) of the selection's box: u from left (0) to right
// (1), v from bottom (0) to top (1) in the Y-up scene.
inline constexpr std::array<std::array<double, 2>, 8> SPOTS{{
    {0.0, 0.0}, {0.5, 0.0}, {1.0, 0.0}, {1.0, 0.5}, {1.0, 1.0}, {0.5, 1.0}, {0.0, 1.0}, {0.0, 0.5},
}};
extern const std::array<Qt::CursorShape, 8> CURSORS;

class Handle : public QGraphicsRectItem {
public:
    static constexpr double Z = 50.0;
    Handle(int idx, HandleOwner* owner);
    int idx;
    HandleOwner* owner;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
};

class RotHandle : public QGraphicsPathItem {
public:
    static constexpr int IDX = 8;
    explicit RotHandle(HandleOwner* owner);
    HandleOwner* owner;
    // Only the knob (a circle of 18 px) reacts, not the stem.
    QPainterPath shape() const override;
    QRectF boundingRect() const override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
};

}  // namespace kv
