// The one place that bridges Qt 5.15 and Qt 6: where QAction/QShortcut live and how mouse and
// wheel events give their position (widget coordinates, floating point).
#pragma once

#include <QtGlobal>
#include <QMouseEvent>
#include <QWheelEvent>
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QtGui/QAction>
#include <QtGui/QShortcut>
#else
#include <QtWidgets/QAction>
#include <QtWidgets/QShortcut>
#endif

namespace kv {

inline constexpr bool BUILT_ON_QT6 = QT_VERSION >= QT_VERSION_CHECK(6, 0, 0);

inline QPointF event_pos(const QMouseEvent* e) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return e->position();
#else
    return e->localPos();
#endif
}

inline QPointF event_pos(const QWheelEvent* e) {
#if QT_VERSION >= QT_VERSION_CHECK(5, 14, 0)
    return e->position();
#else
    return e->posF();
#endif
}

}  // namespace kv
