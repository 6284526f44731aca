// Keeps the mouse wheel from changing the number and combo boxes of a scrolled panel that
// the user only scrolls past: a box takes the wheel only while it has keyboard focus.
#pragma once

#include <QObject>

class QScrollArea;

namespace kv {

// Guards every number and combo box inside area, including boxes added later. Without focus,
// the wheel scrolls the panel instead. The guard lives as long as area.
void guard_wheel(QScrollArea* area);

}  // namespace kv
