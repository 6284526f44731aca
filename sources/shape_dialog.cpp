/*
 * Lets the user choose a basic shape and its size, and gives the choice back as a ShapeParams
 * record. The constructor fills the controls from the given record or, without one, from the last
 * stored sizes, and then connects the signals that lead to _sync. _sync makes the height follow
 * the width while the square box is ticked, and params reads the controls back for the caller and
 * for accept.
 */
#include "shape_dialog.h"

#include "range_spin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QSettings>
#include <QVBoxLayout>

#include <cmath>

namespace kv {

namespace {
// Range and decimals are set before the value, which the box rounds and clamps: 0.04 in a box
// starting at 0.1 shows 0.1.
QDoubleSpinBox* mm_box(double lo, double hi, double value) {
    auto* b = new RangeSpin;
    b->setRange(lo, hi);
    b->setDecimals(1);
    b->setSuffix(" mm");
    b->setValue(value);
    return b;
}

double num(const ShapeParams& p, const char* key, double fallback) {
    const auto it = p.find(key);
    return it != p.end() && it->is_number() ? it->get<double>() : fallback;
}
}  // namespace

ShapeDialog::ShapeDialog(QWidget* parent, const std::optional<ShapeParams>& given) : QDialog(parent) {
    setWindowTitle("Oblik");
    ShapeParams p = given.value_or(ShapeParams::object());
    if (!given) {
        QSettings s;
        p = {{"kind", "rect"},
             {"w", s.value("shape_w", 100.0).toDouble()},
             {"h", s.value("shape_h", 50.0).toDouble()},
             {"r", s.value("shape_r", 0.0).toDouble()}};
    }
    cb_kind = new QComboBox;
    for (const ShapeKind& k : KINDS) cb_kind->addItem(k.name, QString(k.key));
    const auto kind = p.find("kind");
    const int idx = kind != p.end() && kind->is_string()
                        ? cb_kind->findData(QString::fromStdString(kind->get<std::string>()))
                        : -1;
    // A kind that is absent, not text or not in KINDS gives -1 and selects the first entry,
    // "rect".
    cb_kind->setCurrentIndex(idx < 0 ? 0 : idx);
    const double w = num(p, "w", 100.0), h = num(p, "h", 50.0);
    sp_w = mm_box(0.1, 10000, w);
    sp_h = mm_box(0.1, 10000, h);
    cb_square = new QCheckBox("Ista sirina i visina (kvadrat / krug)");
    // The box starts ticked when the sizes agree, as for 50 x 50; the tolerance absorbs
    // floating-point noise.
    cb_square->setChecked(std::abs(w - h) <= 1e-6);
    sp_r = mm_box(0, 10000, num(p, "r", 0.0));
    sp_r->setToolTip("Zaobluvanje na aglite na pravoagolnikot (0 = ostri agli).");

    auto* form = new QFormLayout;
    form->addRow("Oblik:", cb_kind);
    form->addRow("Sirina:", sp_w);
    form->addRow("Visina:", sp_h);
    form->addRow("", cb_square);
    form->addRow("Zaobleni agli (radius):", sp_r);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &ShapeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ShapeDialog::reject);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addWidget(buttons);

    connect(cb_kind, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { _sync(); });
    connect(cb_square, &QCheckBox::toggled, this, [this] { _sync(); });
    connect(sp_w, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this] { _sync(); });
    // Brings the enabled states and the height in line with the starting values, which were set
    // before the signals were connected.
    _sync();
}

void ShapeDialog::_sync() {
    sp_r->setEnabled(cb_kind->currentData().toString() == "rect");
    sp_h->setEnabled(!cb_square->isChecked());
    // sp_h has no connection to _sync, so this does not call back here. After unticking, the
    // height stays at the copied width.
    if (cb_square->isChecked()) sp_h->setValue(sp_w->value());
}

ShapeParams ShapeDialog::params() const {
    const double w = sp_w->value();
    return {{"kind", cb_kind->currentData().toString().toStdString()},
            {"w", w},
            {"h", cb_square->isChecked() ? w : sp_h->value()},
            {"r", sp_r->value()}};
}

void ShapeDialog::accept() {
    // Read through params, so a ticked square box stores the width as the height too.
    const ShapeParams p = params();
    QSettings s;
    s.setValue("shape_w", p["w"].get<double>());
    s.setValue("shape_h", p["h"].get<double>());
    s.setValue("shape_r", p["r"].get<double>());
    QDialog::accept();
}

}  // namespace kv
