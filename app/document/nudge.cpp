// Keyboard nudges: one undo step per burst of presses.
#include "nudge.h"

#include "document.h"

namespace kv {

bool NudgeBurst::nudge(double dx, double dy) {
    if (_doc.selection().empty()) return false;
    const bool going = _last.isValid() && _last.elapsed() <= _pause_ms && _doc.step_serial() == _serial;
    if (!going) {
        _doc.push_undo();
        _serial = _doc.step_serial();
    }
    _last.start();
    for (std::size_t row : _doc.selection()) {
        CutObject& o = _doc.at(row);
        o.x += dx;
        o.y += dy;
    }
    return true;
}

}  // namespace kv
