// The canvas's arrow keys: they nudge the selection by 1 mm (with Shift 10 mm) instead of
// scrolling the view; a burst of presses is one undo step.
#include "main_window.h"

#include "canvas.h"
#include "obj_item.h"
#include "qt_compat.h"

#include <QKeySequence>

namespace kv {

void MainWindow::_build_canvas_keys() {
    struct Arrow {
        const char* key;
        double dx, dy;  // direction in the Y-up scene
    };
    const Arrow arrows[] = {{"Left", -1, 0}, {"Right", 1, 0}, {"Up", 0, 1}, {"Down", 0, -1}};
    for (const Arrow& a : arrows) {
        for (const bool big : {false, true}) {
            const double step = big ? NudgeBurst::BIG_STEP : NudgeBurst::STEP;
            // Only while the canvas has the focus, so the arrows still edit fields and lists.
            auto* sc = new QShortcut(QKeySequence(QString(big ? "Shift+%1" : "%1").arg(a.key)), canvas);
            sc->setContext(Qt::WidgetShortcut);
            sc->setAutoRepeat(true);
            connect(sc, &QShortcut::activated, this,
                    [this, a, step] { nudge_selected(a.dx * step, a.dy * step); });
        }
    }
}

void MainWindow::nudge_selected(double dx, double dy) {
    if (!_nudge.nudge(dx, dy)) return;
    _hdrag = std::monostate{};
    std::vector<ObjItem*> sel;
    for (std::size_t row : _doc.selection()) sel.push_back(items[row]);
    for (ObjItem* it : sel) it->rebuild();
    _keep_inside(sel);
    sync_props();
    schedule_preview();
}

}  // namespace kv
