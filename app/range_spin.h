// The number box every field of the program uses: a value typed beyond the field's range is
// kept while it is typed (Qt would drop the keystroke, so 720 became 72), then set to the
// nearest end of the range, and the window's status bar says so.
#pragma once

#include <QDoubleSpinBox>
#include <QLocale>
#include <QMainWindow>
#include <QStatusBar>
#include <QString>
#include <QToolTip>
#include <QValidator>

#include <algorithm>
#include <optional>

namespace kv {

class RangeSpin : public QDoubleSpinBox {
public:
    // How long the notice stays in the status bar (ms): as long as a warning.
    static constexpr int NOTICE_MS = 10000;

    using QDoubleSpinBox::QDoubleSpinBox;

    QValidator::State validate(QString& input, int& pos) const override {
        const QValidator::State s = QDoubleSpinBox::validate(input, pos);
        if (s != QValidator::Invalid) return s;
        const std::optional<double> v = typed(input);
        return v && (*v < minimum() || *v > maximum()) ? QValidator::Intermediate : s;
    }

    void fixup(QString& input) const override {
        const std::optional<double> v = typed(input);
        if (!v || (*v >= minimum() && *v <= maximum())) {
            QDoubleSpinBox::fixup(input);
            return;
        }
        const double kept = std::clamp(*v, minimum(), maximum());
        input = prefix() + textFromValue(kept) + suffix();
        const QString unit = suffix().trimmed().isEmpty() ? QString() : " " + suffix().trimmed();
        tell(QString("Vnesenata vrednost %1%2 e nadvor od opsegot %3 do %4%2; postaveno e %5%2.")
                 .arg(QLocale::c().toString(*v, 'g', 12), unit, textFromValue(minimum()), textFromValue(maximum()),
                      textFromValue(kept)));
    }

private:
    // The number in a field's text without prefix and suffix (either decimal sign), if any.
    std::optional<double> typed(const QString& input) const {
        QString t = input;
        if (!prefix().isEmpty() && t.startsWith(prefix())) t.remove(0, prefix().size());
        if (!suffix().isEmpty() && t.endsWith(suffix())) t.chop(suffix().size());
        t = t.trimmed();
        if (!suffix().trimmed().isEmpty() && t.endsWith(suffix().trimmed())) t.chop(suffix().trimmed().size());
        bool ok = false;
        double v = locale().toDouble(t, &ok);
        if (!ok) v = QLocale::c().toDouble(QString(t).replace(',', '.'), &ok);
        return ok ? std::optional<double>(v) : std::nullopt;
    }

    // The notice goes to the status bar of the main window the field (or its dialog) belongs
    // to; without one, next to the field.
    void tell(const QString& text) const {
        for (const QWidget* p = this; p; p = p->parentWidget())
            if (const auto* mw = qobject_cast<const QMainWindow*>(p)) {
                mw->statusBar()->showMessage(text, NOTICE_MS);
                return;
            }
        QToolTip::showText(mapToGlobal(rect().bottomLeft()), text, const_cast<RangeSpin*>(this));
    }
};

}  // namespace kv
