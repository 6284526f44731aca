/*
 * Sets up pens and number boxes completely before returning them. The pen is returned by value;
 * the box is a RangeSpin without a parent, so the caller must place it in a layout or otherwise
 * own it.
 */
#include "ui_factory.h"

#include "range_spin.h"

#include <QColor>
#include <QDoubleSpinBox>

namespace kv {

QPen cosmetic_pen(const QString& color, double width, Qt::PenStyle style) {
    QPen pen{QColor(color)};
    pen.setCosmetic(true);
    pen.setWidthF(width);
    pen.setStyle(style);
    return pen;
}

QDoubleSpinBox* dspin(double minimum, double maximum, double value, int decimals, const QString& suffix,
                      double step) {
    auto* sp = new RangeSpin;
    sp->setRange(minimum, maximum);
    sp->setDecimals(decimals);
    sp->setSingleStep(step);
    sp->setValue(value);
    if (!suffix.isEmpty()) sp->setSuffix(suffix);
    sp->setKeyboardTracking(false);
    return sp;
}

}  // namespace kv
