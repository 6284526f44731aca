// The compose settings dialog.
#include "compose_dialog.h"

#include "ui_factory.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QSettings>
#include <QVBoxLayout>

namespace kv {

// Builds a form of five inputs from the values stored under the cmp_ keys, or from the defaults
// given here when a key has none yet. The values go back to the store only through accept(), so
// Cancel leaves the stored ones as they were. Both methods spell out the same keys, and these must
// stay equal or a setting would not return the next time the dialog opens.
ComposeDialog::ComposeDialog(QWidget* parent, QSettings& settings) : QDialog(parent), _settings(settings) {
    setWindowTitle("Poredi vo red + postament");
    auto* lay = new QVBoxLayout(this);
    auto* intro = new QLabel(
        "Izbranite objekti (pr. tekst 'I', znak srce, tekst 'you') se redat levo -> desno, se poramnuvaat na ista "
        "linija i se spojuvaat so zaednicka greda vo edno parce.");
    intro->setWordWrap(true);
    lay->addWidget(intro);

    sp_gap = dspin(-500, 1000, settings.value("cmp_gap", 10.0).toDouble(), 1, " mm", 1);
    sp_gap->setToolTip("Rastojanie megju objektite. Negativno = se preklopuvaat.");
    cb_base = new QCheckBox("Dodaj postament i spoi vo edno parce");
    cb_base->setChecked(settings.value("cmp_base", true).toBool());
    sp_bh = dspin(1, 2000, settings.value("cmp_bh", 20.0).toDouble(), 1, " mm", 1);
    sp_bo = dspin(0, 500, settings.value("cmp_bo", 5.0).toDouble(), 1, " mm", 1);
    sp_bo->setToolTip("Kolku gredata vleguva vo dolniot del na objektite, za da se spojat.");
    sp_bm = dspin(-500, 2000, settings.value("cmp_bm", 10.0).toDouble(), 1, " mm", 1);

    auto* form = new QFormLayout;
    form->addRow("Rastojanie megju objektite:", sp_gap);
    form->addRow(cb_base);
    form->addRow("Visina na gredata:", sp_bh);
    form->addRow("Preklop so objektite:", sp_bo);
    form->addRow("Dodatok levo/desno:", sp_bm);
    lay->addLayout(form);

    // The gap stays editable either way; only the three bar sizes follow the check box.
    auto set_bar_enabled = [this](bool on) {
        for (QDoubleSpinBox* sp : {sp_bh, sp_bo, sp_bm}) sp->setEnabled(on);
    };
    // toggled is emitted only on a change, so a box that starts unticked needs this first call, or
    // its bar fields would open enabled.
    set_bar_enabled(cb_base->isChecked());
    connect(cb_base, &QCheckBox::toggled, this, set_bar_enabled);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &ComposeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ComposeDialog::reject);
    lay->addWidget(buttons);
}

void ComposeDialog::accept() {
    _settings.setValue("cmp_gap", sp_gap->value());
    _settings.setValue("cmp_base", cb_base->isChecked());
    _settings.setValue("cmp_bh", sp_bh->value());
    // The bar sizes are saved even while their fields are disabled, so switching the bar off does
    // not lose them.
    _settings.setValue("cmp_bo", sp_bo->value());
    _settings.setValue("cmp_bm", sp_bm->value());
    // Closing comes last, so the store already holds the new values when the caller learns of the
    // acceptance.
    QDialog::accept();
}

}  // namespace kv
