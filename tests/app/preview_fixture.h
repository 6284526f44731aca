// The window with objects made in code and the preview run on demand, plus a driver for the
// modal dialogs that export opens, for the preview, playback and export tests.
#pragma once

#include "window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <functional>
#include <memory>

namespace kv::test {

// What a modal dialog showed: its class, title and text (message boxes), seen at all.
struct ModalSeen {
    bool seen = false;
    QString cls, title, text;
};

// Acts on the next modal dialog as soon as it is shown: a modal dialog runs its own event
// loop, so the test can reach it only from a timer. A message box is recorded and closed;
// any other dialog is handed to act (which must close it). The watch ends when the returned
// record is dropped, so an unused one never catches a later test's dialog.
inline std::shared_ptr<ModalSeen> on_next_modal(std::function<void(QDialog*)> act = {}) {
    auto seen = std::make_shared<ModalSeen>();
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act, watch = std::weak_ptr<ModalSeen>(seen)] {
        const std::shared_ptr<ModalSeen> seen = watch.lock();
        if (!seen) {
            timer->deleteLater();
            return;
        }
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        timer->stop();
        timer->deleteLater();
        seen->seen = true;
        seen->cls = d->metaObject()->className();
        seen->title = d->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(d)) {
            seen->text = box->text();
            box->accept();
        } else if (act) {
            act(d);
        } else {
            d->reject();
        }
    });
    timer->start();
    return seen;
}

class PreviewTest : public WindowTest {
protected:
    // Runs the pending preview now rather than after the 60 ms quiet time, so that a later
    // timeout cannot reset a playback under way.
    void plan() const {
        w->preview_timer->stop();
        w->update_preview();
    }
    // obj placed with its box's lower-left corner at (x, y) mm, added without an undo step.
    ObjItem* put(CutObject obj, double x, double y) const {
        obj.x = x;
        obj.y = y;
        w->_add_object(std::move(obj));
        return w->items.back();
    }
    // A straight open stroke of len mm along x.
    static CutObject stroke(double len, const char* name = "linija") { return CutObject(name, {{{0, 0}, {len, 0}}}); }
    static CutObject square(double side, const char* name = "kvadrat") { return CutObject(name, {rect_ring(side, side)}); }
    void set_mode(const char* key) const { w->cut_panel()->cb_mode->setCurrentIndex(w->cut_panel()->cb_mode->findData(QString(key))); }

    // The 100 mm stroke from the start at 300 mm/min with a 5 s pause and no return: 25 s.
    void hundred_mm_example() const {
        put(stroke(100), 0, 0);
        w->cut_panel()->cb_return->setChecked(false);
        w->cut_panel()->sp_dwell->setValue(5);
        plan();
    }
};

}  // namespace kv::test
