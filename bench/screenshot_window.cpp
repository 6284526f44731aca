// Builds the main window off screen with a few objects, one of them selected, their planned
// path and the playback under way, and saves a picture of it: screenshot_window [out.png]
// (default docs/screenshot.png).
#include "job_panel.h"
#include "cut_panel.h"
#include "main_window.h"
#include "playback_bar.h"
#include "canvas.h"
#include "startup.h"

#include "support/scratch_settings.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QTemporaryDir>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QTimer>

#include <cmath>
#include <numbers>

namespace {

kv::Polyline ring(double cx, double cy, double r, int n, double wobble = 0.0, int lobes = 0) {
    kv::Polyline p;
    for (int i = 0; i <= n; ++i) {
        const double a = 2 * std::numbers::pi * (i % n) / n;
        const double rr = r * (1.0 + wobble * std::cos(lobes * a));
        p.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
    }
    return p;
}

kv::Polyline rect(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window reads its settings store; point it at a throw-away folder, never the user's.
    QTemporaryDir settings_dir;
    kv::test::use_scratch_settings(settings_dir.path());
    QApplication app(argc, argv);
    kv::dark_palette(app);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("docs/screenshot.png");

    kv::MainWindow w;
    w.resize(1400, 850);
    w.show();
    QApplication::processEvents();
    w._add_object(kv::CutObject("zvezda", {ring(0, 0, 60, 200, 0.35, 5)}));
    w.items.back()->obj.x = 60;
    w.items.back()->obj.y = 200;
    w.items.back()->rebuild();
    w._add_object(kv::CutObject("ramka", {rect(0, 0, 160, 90), rect(20, 20, 140, 70)}));
    w.items.back()->obj.x = 300;
    w.items.back()->obj.y = 60;
    w.items.back()->obj.rot = 15;
    w.items.back()->rebuild();
    w._add_object(kv::CutObject("krug", {ring(0, 0, 45, 120)}));
    w.items.back()->obj.x = 420;
    w.items.back()->obj.y = 230;
    w.items.back()->rebuild();
    w.canvas->scene()->clearSelection();
    w.items[1]->setSelected(true);
    // The planned path with its length and estimate, and the playback a third of the way in.
    w.cut_panel()->sp_kerf->setValue(0.3);
    w.preview_timer->stop();
    w.update_preview();
    w.player->seek(330);
    w.canvas->fit_area();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    // The side panel scrolled down to the info text and the playback row.
    if (auto* side = w.findChild<QScrollArea*>()) side->ensureWidgetVisible(w.playback()->lbl_pv);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    if (!w.grab().save(out)) {
        fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}
