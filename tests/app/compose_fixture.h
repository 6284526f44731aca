// What the weld, compose and split tests share: a window with helpers to make objects, an
// answerer for the message boxes and the compose dialog those commands open, and the check
// for whether text outlines can be made yet.
#pragma once

#include "compose_dialog.h"
#include "text_tool.h"
#include "window_fixture.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTimer>

#include <functional>
#include <stdexcept>

namespace kv::test {

// Answers every modal window that opens while it lives: a message box is recorded (title and
// text) and closed; a compose dialog is filled by fill and accepted, or rejected.
class ModalAnswer {
public:
    std::function<void(ComposeDialog&)> fill;
    bool accept = true;
    QStringList texts, titles;
    int dialogs = 0;

    ModalAnswer() {
        _timer.setInterval(5);
        QObject::connect(&_timer, &QTimer::timeout, [this] { answer(); });
        _timer.start();
    }

private:
    void answer() {
        QWidget* m = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(m)) {
            texts << box->text();
            titles << box->windowTitle();
            box->done(QMessageBox::Ok);
        } else if (auto* d = qobject_cast<ComposeDialog*>(m)) {
            ++dialogs;
            if (fill) fill(*d);
            if (accept)
                d->accept();
            else
                d->reject();
        }
    }
    QTimer _timer;
};

// The compose dialog's five values, set on an open dialog.
struct ComposeValues {
    double gap = 10.0;
    bool base = true;
    double bh = 20.0, bo = 5.0, bm = 10.0;
    void operator()(ComposeDialog& d) const {
        d.sp_gap->setValue(gap);
        d.cb_base->setChecked(base);
        d.sp_bh->setValue(bh);
        d.sp_bo->setValue(bo);
        d.sp_bm->setValue(bm);
    }
};

// Text outlines are made by the text tool; until it exists, its entry points refuse.
inline bool text_ready() {
    TextParams p = DEFAULT_PARAMS;
    p["text"] = "I";
    try {
        return !make_text_polys(p).empty();
    } catch (const std::runtime_error&) {
        return false;
    }
}
#define KV_NEED_TEXT() \
    if (!::kv::test::text_ready()) GTEST_SKIP() << "text outlines are not available in this build"

// Text parameters: the tool's defaults with the given text and bar.
inline TextParams text_params(const std::string& text, bool base = false) {
    TextParams p = DEFAULT_PARAMS;
    p["text"] = text;
    p["base"] = base;
    return p;
}

inline Box box_union(const Box& a, const Box& b) {
    return {std::min(a.minx, b.minx), std::min(a.miny, b.miny), std::max(a.maxx, b.maxx), std::max(a.maxy, b.maxy)};
}

class ComposeTest : public WindowTest {
protected:
    // A w x h rectangle named name with its lower-left corner at (x, y), added and selected.
    ObjItem* rect(const char* name, double x, double y, double wd, double ht) { return add_rect(x, y, wd, ht, 0.0, name); }

    // An object of the given contours (any frame), placed with its corner at (x, y).
    ObjItem* object(const char* name, Polylines polys, double x, double y) {
        CutObject o(name, std::move(polys));
        o.x = x;
        o.y = y;
        w->_add_object(std::move(o));
        settle();
        return w->items.back();
    }

    // A text object the way the window makes one: the outlines with their box at (0, 0).
    ObjItem* text(const std::string& s, double x, double y, bool base = false) {
        const TextParams p = text_params(s, base);
        CutObject o("Tekst: " + s, make_text_polys(p));
        o.text = p;
        o.x = x;
        o.y = y;
        w->_add_object(std::move(o));
        settle();
        return w->items.back();
    }

    void select(std::initializer_list<ObjItem*> list) {
        w->canvas->scene()->clearSelection();
        for (ObjItem* it : list) it->setSelected(true);
        settle();
    }
    QString status() const { return w->statusBar()->currentMessage(); }
    QString console() const { return w->console->toPlainText(); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const ObjItem* it : w->items) out.push_back(it->obj.name);
        return out;
    }
    int selected_count() const { return static_cast<int>(w->selected_items().size()); }
};

}  // namespace kv::test
