#include "obj_item.h"

#include "screen_stroke.h"
#include "ui_factory.h"

#include <QBrush>
#include <QColor>
#include <QCursor>
#include <QGraphicsSceneMouseEvent>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPathStroker>
#include <QStyle>
#include <QStyleOptionGraphicsItem>

#include <cmath>
#include <limits>

namespace kv {

namespace {
QPen unselected_pen() { return cosmetic_pen("#4fc3f7", 1.5); }
QPen selected_pen() { return cosmetic_pen("#ffeb3b", 2.5); }
}  // namespace

ObjItem::ObjItem(CutObject& obj_, Callback moved, Callback dbl)
    : obj(obj_), on_moved(std::move(moved)), on_double(std::move(dbl)) {
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
    setZValue(Z);
    setPen(unselected_pen());
    setBrush(Qt::NoBrush);
    rebuild();
}

void ObjItem::rebuild() {
    const Polylines loc = obj.local();
    std::size_t n = 0;
    for (const Polyline& p : loc) n += p.size();
    _points = n;
    _local_box = bbox(loc);
    _rings.clear();
    _ring_boxes.clear();
    QPainterPath path;
#if QT_VERSION >= QT_VERSION_CHECK(5, 13, 0)
    path.reserve(static_cast<int>(n));
#endif
    _rings.reserve(loc.size());
    for (const Polyline& p : loc) {
        if (p.empty()) continue;
        QPolygonF ring;
        ring.reserve(static_cast<int>(p.size()));
        for (const Point& q : p) ring.append(QPointF(q.x, q.y));
        // A move to the first point and a line to each further one; closed contours end on
        // their first point, so no sub-path is closed explicitly.
        path.addPolygon(ring);
        _ring_boxes.push_back(ring.boundingRect());
        _rings.push_back(std::move(ring));
    }
    _shape_valid = false;
    _cache_valid = false;
    _band_rings.clear();
    _band_level = std::numeric_limits<int>::min();
    setPath(path);
    _block = true;
    setPos(obj.x, obj.y);
    _block = false;
}

std::optional<Box> ObjItem::world_box() const {
    if (_points == 0) return std::nullopt;
    return Box{_local_box.minx + obj.x, _local_box.miny + obj.y, _local_box.maxx + obj.x, _local_box.maxy + obj.y};
}

QPainterPath ObjItem::shape() const {
    if (!_shape_valid) {
        // As Qt builds it for a path item, always with the unselected pen, so that selecting
        // does not throw the kept area away.
        const QPen pn = unselected_pen();
        QPainterPathStroker ps;
        ps.setCapStyle(pn.capStyle());
        ps.setWidth(pn.widthF());
        ps.setJoinStyle(pn.joinStyle());
        ps.setMiterLimit(pn.miterLimit());
        _shape = path().isEmpty() ? path() : ps.createStroke(path());
        _shape.addPath(path());
        _shape_valid = true;
    }
    return _shape;
}

QRectF ObjItem::boundingRect() const {
    const double m = pen().widthF() / 2;
    return path().controlPointRect().adjusted(-m, -m, m, m);
}

void ObjItem::paint(QPainter* p, const QStyleOptionGraphicsItem* option, QWidget* widget) {
    if (_points > FAST_PAINT_POINTS)
        _paint_fast(p, option);
    else
        QGraphicsPathItem::paint(p, option, widget);
}

// Qt strokes a cosmetic pen wider than one pixel through its general stroker, which takes a
// few hundred milliseconds for a 60,000-point text, and even its one-pixel line drawer takes
// tens. The fast paint maps the contours to the screen, skips those off it, leaves out the
// points a line within half a pixel of them needs not (see ScreenLine, run over the points
// kept for the zoom's band, see ZoomBand), and draws the pen's width itself (see
// ScreenStroke). The result is kept as a picture and only moved while the item or the view
// moves by whole pixels.
void ObjItem::_render_cache(const QTransform& t, const QRect& region, double dpr) const {
    // The view only scales and shifts, so the mapping is written out, straight into the
    // picture's pixels.
    const QTransform to_px = t * QTransform::fromTranslate(-region.left(), -region.top()) * QTransform::fromScale(dpr, dpr);
    const double ax = to_px.m11(), bx = to_px.m21(), cx = to_px.dx(), ay = to_px.m12(), by = to_px.m22(), cy = to_px.dy();
    QImage& img = _cache.clear(region.size() * dpr, dpr);
    ScreenStroke stroke(img, pen().color(), pen().widthF() * dpr);
    const QRectF reach = QRectF(region).adjusted(-2, -2, 2, 2);
    // The rings thinned for this zoom's band, each when it first comes in view.
    const int level = ZoomBand::level(ZoomBand::scale(to_px));
    if (level != _band_level) {
        _band_rings.assign(_rings.size(), QPolygonF());
        _band_level = level;
    }
    ScreenLine line;
    for (std::size_t r = 0; r < _rings.size(); ++r) {
        if (!t.mapRect(_ring_boxes[r]).intersects(reach)) continue;
        QPolygonF& ring = _band_rings[r];
        if (ring.isEmpty()) ring = ZoomBand::thin(_rings[r].constData(), static_cast<int>(_rings[r].size()), level);
        line.start(QPointF(ax * ring[0].x() + bx * ring[0].y() + cx, ay * ring[0].x() + by * ring[0].y() + cy));
        for (const QPointF& q : ring) line.add(QPointF(ax * q.x() + bx * q.y() + cx, ay * q.x() + by * q.y() + cy));
        stroke.add(line.points());
    }
    _cache_t = t;
    _cache_rect = region;
    _cache_pen = pen();
    _cache_valid = true;
}

void ObjItem::_paint_fast(QPainter* p, const QStyleOptionGraphicsItem* option) const {
    const QTransform t = p->worldTransform();
    const QRect screen(0, 0, p->device()->width(), p->device()->height());
    const QRect need = t.mapRect(path().controlPointRect()).toAlignedRect().adjusted(-3, -3, 3, 3) & screen;
    if (!need.isEmpty()) {
        const QPointF d = t.map(QPointF(0, 0)) - _cache_t.map(QPointF(0, 0));
        const QPoint shift(static_cast<int>(std::lround(d.x())), static_cast<int>(std::lround(d.y())));
        const bool same_scale = t.m11() == _cache_t.m11() && t.m12() == _cache_t.m12() && t.m21() == _cache_t.m21() &&
                                t.m22() == _cache_t.m22();
        const bool whole = std::abs(d.x() - shift.x()) < 1e-3 && std::abs(d.y() - shift.y()) < 1e-3;
        const double dpr = p->device()->devicePixelRatioF();
        if (!(_cache_valid && same_scale && whole && _cache_pen == pen() && _cache.image().devicePixelRatio() == dpr &&
              _cache_rect.translated(shift).contains(need))) {
            // A margin around the screen, so short drags and pans keep the picture.
            const QRect region = t.mapRect(path().controlPointRect()).toAlignedRect().adjusted(-3, -3, 3, 3) &
                                 screen.adjusted(-64, -64, 64, 64);
            _render_cache(t, region, dpr);
            p->save();
            p->resetTransform();
            p->drawImage(region.topLeft(), _cache.image());
            p->restore();
        } else {
            p->save();
            p->resetTransform();
            p->drawImage(_cache_rect.topLeft() + shift, _cache.image());
            p->restore();
        }
    }
    if (option->state & QStyle::State_Selected) {
        // Qt's own selection box for path items: inside the pen, a dashed line on a plain one.
        const double pad = pen().widthF() / 2;
        const QRectF r = boundingRect().adjusted(pad, pad, -pad, -pad);
        const QColor fg = option->palette.windowText().color();
        const QColor bg(fg.red() > 127 ? 0 : 255, fg.green() > 127 ? 0 : 255, fg.blue() > 127 ? 0 : 255);
        p->setBrush(Qt::NoBrush);
        p->setPen(QPen(bg, 0, Qt::SolidLine));
        p->drawRect(r);
        p->setPen(QPen(option->palette.windowText(), 0, Qt::DashLine));
        p->drawRect(r);
    }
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
        on_double(this);
        return;
    }
    QGraphicsPathItem::mouseDoubleClickEvent(e);
}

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
    setCursor(CURSORS[static_cast<std::size_t>(idx)]);
    setToolTip(QString::fromUtf8(HANDLE_TIP));
    hide();
}

void Handle::mousePressEvent(QGraphicsSceneMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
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
    p.addEllipse(QRectF(-9, -38, 18, 18));
    return p;
}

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
    owner->handle_move(IDX, e->scenePos(), (e->modifiers() & Qt::ShiftModifier) != 0);
}

void RotHandle::mouseReleaseEvent(QGraphicsSceneMouseEvent*) { owner->handle_release(); }

}  // namespace kv
