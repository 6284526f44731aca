// Factories every part of the window uses for its pens and number boxes, so that all of
// them look and behave alike.
#pragma once

#include <QPen>
#include <QString>

class QDoubleSpinBox;

namespace kv {

// A pen whose width is in screen pixels whatever the zoom; color is a hex text like "#ef5350".
QPen cosmetic_pen(const QString& color, double width = 1.0, Qt::PenStyle style = Qt::SolidLine);

// A number box that reports a value only when editing is finished (Enter, focus out, arrows).
// The value is set after range, decimals and step, so it is clamped and shown rounded. A
// typed value beyond the range is set to its nearest end with a notice (RangeSpin).
QDoubleSpinBox* dspin(double minimum, double maximum, double value, int decimals = 2,
                      const QString& suffix = {}, double step = 1.0);

}  // namespace kv
