/*
 * Shows one cut object as an outline on the scene, and the handles that resize and rotate what is
 * selected. The item keeps its own copy of the object. A drag passes through itemChange(), which
 * writes the new position into that copy and then calls the moved callback. After a change to the
 * object's data, rebuild() must run to bring the outline and position up to date. The handles
 * change no geometry: they pass presses, moves and releases in scene coordinates to their owner.
 */
#include "obj_item.h"

#include "ui_factory.h"

#include <QBrush>
#include <QColor>
#include <QCursor>
#include <QGraphicsSceneMouseEvent>

namespace kv {

namespace {
QPen unselected_pen() { return cosmetic_pen("#4fc3f7", 1.5); }
QPen selected_pen() { return cosmetic_pen("#ffeb3b", 2.5); }
}  // namespace

ObjItem::ObjItem(CutObject obj_, Callback moved, Callback dbl)
    : obj(std::move(obj_)), on_moved(std::move(moved)), on_double(std::move(dbl)) {
    // ItemSendsGeometryChanges is needed for itemChange() to hear of position changes; without it
    // a drag would move the outline and leave obj.x and obj.y behind.
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
    setZValue(Z);
    setPen(unselected_pen());
    setBrush(Qt::NoBrush);
    rebuild();
}

void ObjItem::rebuild() {
    const Polylines loc = obj.local();
    // Counts the points of all contours first, so that the path can reserve its room once.
    std::size_t n = 0;
    for (const Polyline& p : loc) n += p.size();
    QPainterPath path;
#if QT_VERSION >= QT_VERSION_CHECK(5, 13, 0)
    path.reserve(static_cast<int>(n));
#endif
    for (const Polyline& p : loc) {
        if (p.empty()) continue;
        // Closed contours end on their first point, so no sub-path is closed explicitly.
        path.moveTo(p.front().x, p.front().y);
        for (std::size_t i = 1; i < p.size(); ++i) path.lineTo(p[i].x, p[i].y);
    }
    // The cached outline belongs to the old path, so shape() has to compute it anew.
    _shape_valid = false;
    setPath(path);
    // setPos() reaches itemChange() at once. The flag keeps a placement made by code from being
    // reported through on_moved as if the user had dragged the item.
    _block = true;
    setPos(obj.x, obj.y);
    _block = false;
}

QPainterPath ObjItem::shape() const {
    // The base class strokes the whole path for a shape, which is costly on long contours, so the
    // result is kept between hit tests.
    if (!_shape_valid) {
        _shape = QGraphicsPathItem::shape();
        _shape_valid = true;
    }
    return _shape;
}

QRectF ObjItem::boundingRect() const {
    const double m = pen().widthF() / 2;
    // The path has straight segments only, so the box of its control points is its exact box and
    // cheaper to get.
    return path().controlPointRect().adjusted(-m, -m, m, m);
}

QVariant ObjItem::itemChange(GraphicsItemChange change, const QVariant& value) {
    if (change == ItemPositionHasChanged && !_block) {
        obj.x = pos().x();
        obj.y = pos().y();
        if (on_moved) on_moved(this);
    } else if (change == ItemSelectedHasChanged) {
        setPen(value.toBool() ? selected_pen() : unselected_pen());
    }
    return QGraphicsPathItem::itemChange(change, value);
}

void ObjItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* e) {
    if (on_double) {
        // The base handler would treat the double click as another press, so it runs only when no
        // callback is set.
        on_double(this);
        return;
    }
    QGraphicsPathItem::mouseDoubleClickEvent(e);
}

// Indexed by the handle's number: even ones get diagonal cursors, odd ones straight ones. Opposite
// handles are four apart and share a cursor, as 1 and 5 do.
const std::array<Qt::CursorShape, 8> CURSORS{
    Qt::SizeBDiagCursor, Qt::SizeVerCursor, Qt::SizeFDiagCursor, Qt::SizeHorCursor,
    Qt::SizeBDiagCursor, Qt::SizeVerCursor, Qt::SizeFDiagCursor, Qt::SizeHorCursor,
};

namespace {
const char* const HANDLE_TIP =
    "Vleci za golemina. Aglite gi cuvaat proporciite\n(ako e vkluceno 'Zadrzi proporcii'), "
    "stranite rastegnuvaat.";
const char* const ROT_TIP =
    "Vleci za rotacija na izbranite objekti (zaedno, okolu nivniot centar).\nSo Shift: skokovi po 15°.";
}  // namespace

Handle::Handle(int idx_, HandleOwner* owner_) : QGraphicsRectItem(-5, -5, 10, 10), idx(idx_), owner(owner_) {
    setBrush(QColor("#ffeb3b"));
    setPen(cosmetic_pen("#202020", 1.0));
    setZValue(Z);
    setFlag(ItemIgnoresTransformations);
    // idx must be 0 to 7, as the lookup has no bounds check.
    setCursor(CURSORS[static_cast<std::size_t>(idx)]);
    setToolTip(QString::fromUtf8(HANDLE_TIP));
    hide();
}

void Handle::mousePressEvent(QGraphicsSceneMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        // An ignored press goes on to the item below; an accepted one makes the handle the mouse
        // grabber, so the moves and the release come here.
        e->ignore();
        return;
    }
    owner->handle_press(idx, e->scenePos());
    e->accept();
}

void Handle::mouseMoveEvent(QGraphicsSceneMouseEvent* e) { owner->handle_move(idx, e->scenePos(), false); }

void Handle::mouseReleaseEvent(QGraphicsSceneMouseEvent*) { owner->handle_release(); }

RotHandle::RotHandle(HandleOwner* owner_) : owner(owner_) {
    // Pixels above the handle's point (it ignores the view's flip, so -y is up on screen).
    QPainterPath p;
    p.moveTo(0, -5);
    p.lineTo(0, -22);
    // The circle spans y from -36 to -22, so its lowest point meets the end of the stem.
    p.addEllipse(QRectF(-7, -36, 14, 14));
    setPath(p);
    setBrush(QColor("#4caf50"));
    setPen(cosmetic_pen("#202020", 1.0));
    setZValue(Handle::Z);
    setFlag(ItemIgnoresTransformations);
    setCursor(Qt::OpenHandCursor);
    setToolTip(QString::fromUtf8(ROT_TIP));
    hide();
}

QPainterPath RotHandle::shape() const {
    QPainterPath p;
    // Only the knob can be grabbed, not the stem. This circle has the knob's centre (0, -29) and a
    // radius of 9 instead of 7.
    p.addEllipse(QRectF(-9, -38, 18, 18));
    return p;
}

// The grab circle reaches up to -38, above the drawn knob, and Qt needs the bounding box to
// contain the shape.
QRectF RotHandle::boundingRect() const { return QGraphicsPathItem::boundingRect().united(QRectF(-9, -38, 18, 18)); }

void RotHandle::mousePressEvent(QGraphicsSceneMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    owner->handle_press(IDX, e->scenePos());
    e->accept();
}

void RotHandle::mouseMoveEvent(QGraphicsSceneMouseEvent* e) {
    // Shift is read on each move, so it can be pressed or let go during a drag.
    owner->handle_move(IDX, e->scenePos(), (e->modifiers() & Qt::ShiftModifier) != 0);
}

void RotHandle::mouseReleaseEvent(QGraphicsSceneMouseEvent*) { owner->handle_release(); }

}  // namespace kv
