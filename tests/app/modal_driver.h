// Answers the modal dialogs a window command opens (message boxes, file dialogs) while the
// command runs, in the order given, and records what each one said.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <deque>
#include <functional>

namespace kv::test {

class Modals : public QObject {
public:
    struct Answer {
        QString file;  // for a file dialog: the name to choose; empty cancels
        QMessageBox::StandardButton button = QMessageBox::NoButton;  // for a box; none: close it
    };

    Modals() {
        timer.setInterval(5);
        connect(&timer, &QTimer::timeout, this, &Modals::poll);
        timer.start();
    }
    // A file dialog will be answered with file (empty: cancelled).
    Modals& file(const QString& f) {
        answers.push_back({f, QMessageBox::NoButton});
        return *this;
    }
    Modals& press(QMessageBox::StandardButton b) {
        answers.push_back({QString(), b});
        return *this;
    }

    QStringList seen;  // each box's text, each file dialog's title

private:
    void poll() {
        QWidget* m = QApplication::activeModalWidget();
        if (!m || m->property("kv_answered").toBool()) return;
        m->setProperty("kv_answered", true);
        Answer a;
        if (!answers.empty()) {
            a = answers.front();
            answers.pop_front();
        }
        if (auto* box = qobject_cast<QMessageBox*>(m)) {
            seen << box->text();
            if (a.button != QMessageBox::NoButton && box->button(a.button))
                box->button(a.button)->click();
            else
                box->reject();
        } else if (auto* dlg = qobject_cast<QFileDialog*>(m)) {
            seen << dlg->windowTitle();
            if (a.file.isEmpty()) {
                dlg->reject();
            } else {
                dlg->selectFile(a.file);
                static_cast<QDialog*>(dlg)->accept();  // QFileDialog hides it in Qt 6
            }
        }
    }

    QTimer timer;
    std::deque<Answer> answers;
};

// Runs fn on the next modal dialog of type T once it is shown (the caller then exec()s).
template <class T>
void when_shown(std::function<void(T*)> fn) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, fn] {
        if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            fn(d);
        }
    });
    poll->start(10);
}

}  // namespace kv::test
