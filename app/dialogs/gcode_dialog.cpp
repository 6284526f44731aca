// The start and end G-code dialog.
#include "gcode_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace kv {

// Shows the two given texts in plain text editors and hands back what they hold through
// start_code() and end_code(); nothing is stored here, and the editors keep their edits after
// Cancel too, so the dialog's result decides whether the texts count.
GcodeDialog::GcodeDialog(QWidget* parent, const QString& start_code, const QString& end_code) : QDialog(parent) {
    setWindowTitle("Start / kraj G-kod");
    resize(450, 380);
    auto* lay = new QVBoxLayout(this);
    ed_start = new QPlainTextEdit(start_code);
    ed_end = new QPlainTextEdit(end_code);
    lay->addWidget(new QLabel("G-kod na pocetok (pr. vklucuvanje na zica so M3 S1000):"));
    lay->addWidget(ed_start);
    lay->addWidget(new QLabel("G-kod na kraj (pr. M5 za isklucuvanje):"));
    lay->addWidget(ed_end);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);
}

// Lines come back separated by '\n', and an emptied editor gives an empty string.
QString GcodeDialog::start_code() const { return ed_start->toPlainText(); }

QString GcodeDialog::end_code() const { return ed_end->toPlainText(); }

}  // namespace kv
