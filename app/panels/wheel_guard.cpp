#include "wheel_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace kv {
namespace {

class WheelGuard : public QObject {
public:
    explicit WheelGuard(QScrollArea* area) : QObject(area), area_(area) {}

    bool eventFilter(QObject* obj, QEvent* e) override {
        if (e->type() != QEvent::Wheel || !obj->isWidgetType()) return false;
        QWidget* box = guarded_box(static_cast<QWidget*>(obj));
        if (!box) return false;
        // A box clicked or tabbed into keeps the wheel; otherwise it must not take focus from
        // the wheel either, or the next turn would change it after all.
        box->setFocusPolicy(Qt::StrongFocus);
        if (box->hasFocus()) return false;
        QApplication::sendEvent(area_->verticalScrollBar(), e);
        return true;
    }

private:
    // The number or combo box that obj belongs to, when it lies in the guarded panel.
    QWidget* guarded_box(QWidget* w) const {
        QWidget* content = area_->widget();
        for (; w && w != content; w = w->parentWidget())
            if (qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w))
                return content && content->isAncestorOf(w) ? w : nullptr;
        return nullptr;
    }

    QScrollArea* area_;
};

}  // namespace

void guard_wheel(QScrollArea* area) {
    // Boxes present now must not take focus on a wheel turn before the first event reaches
    // the filter; boxes added later are caught by the filter itself.
    if (QWidget* content = area->widget()) {
        for (auto* b : content->findChildren<QAbstractSpinBox*>()) b->setFocusPolicy(Qt::StrongFocus);
        for (auto* b : content->findChildren<QComboBox*>()) b->setFocusPolicy(Qt::StrongFocus);
    }
    qApp->installEventFilter(new WheelGuard(area));
}

}  // namespace kv
