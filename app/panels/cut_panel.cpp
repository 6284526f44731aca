// The cut settings box's fields, their ranges, texts and tool tips, their enabling (the
// traverse line only outside "auto", the corner angle only with a pause) and the cut record.
#include "cut_panel.h"

#include "app_constants.h"
#include "ui_factory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

namespace kv {

namespace {
// A string_view need not end in a zero byte, so the length is passed along.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
}  // namespace

// Builds the fields with their starting values, puts them in the form and connects the signals
// last, so that none of the set-up is announced as a change.
CutPanel::CutPanel(QWidget* parent) : QGroupBox("Postavki za secenje", parent) {
    auto* form = new QFormLayout(this);
    cb_mode = new QComboBox;
    // The label is what the user sees; the key goes in as item data, which mode() returns and
    // apply() searches. The first entry is also the fallback for an unknown mode.
    for (const auto& [key, label] : MODES) cb_mode->addItem(qs(label), qs(key));
    cb_mode->setToolTip(
        "Avtomatski: zicata odi od parce do parce po najkratkiot pat.\nSekoja bukva posebno: zicata se dvizi po "
        "linija nad (ili pod) crtezot,\nnadvor od stiroporot, se spusta do bukvata, ja sece i izleguva po istiot pat.");
    sp_margin = dspin(0, 1000, 10, 1, " mm", 1);
    sp_margin->setToolTip("Kolku e oddalecena linijata za premin od crtezot.\nTreba da bide nadvor od stiroporot.");
    sp_feed = dspin(1, 10000, 300, 0, " mm/min", 10);
    sp_kerf = dspin(-10, 10, 0, 2, " mm", 0.1);
    sp_kerf->setToolTip(
        "Sirina na rezot sto ja topi zicata.\nPozitivno: rezot odi nadvor od formata (parceto ja zadrzuva tocnata "
        "mera).\nNegativno: rezot odi navnatre (za dupki / kalapi).");
    sp_sx = dspin(-10000, 10000, 0, 2, " mm", 1);
    sp_sy = dspin(-10000, 10000, 0, 2, " mm", 1);
    sp_dwell = dspin(0, 120, 0, 1, " s", 1);
    sp_dwell->setToolTip("Cekanje na start pozicija pred da pocne secenjeto (zagrevanje na zica).");
    sp_cdwell = dspin(0, 5, 0, 1, " s", 0.1);
    sp_cdwell->setToolTip(
        "Cekanje vo sekoj oster agol na rezot, za zicata sto se svitkuva nanazad da go stigne agolot\npred da "
        "svrti (inaku go zaobluva). 0 = bez pauza.");
    sp_cangle = dspin(10, 170, 60, 0, "°", 5);
    sp_cangle->setToolTip("Agol e mesto kade pravecot na rezot svrtuva poveke od ova.");
    // The pause starts at 0 and its signal is not yet connected, so the disabled state has to be
    // set by hand here.
    sp_cangle->setEnabled(false);  // only while there is a pause
    cb_return = new QCheckBox("Vrati se na start po istiot rez");
    cb_return->setChecked(true);
    sp_aw = dspin(10, 10000, 600, 0, " mm", 10);
    sp_ah = dspin(10, 10000, 400, 0, " mm", 10);
    b_codes = new QPushButton("Start / kraj G-kod...");
    lbl_info = new QLabel;
    lbl_info->setTextFormat(Qt::RichText);
    lbl_info->setWordWrap(true);

    // Adding a row also gives the widgets, made without a parent, to the panel, which then deletes
    // them.
    form->addRow("Nacin:", cb_mode);
    form->addRow("Linija za premin:", sp_margin);
    form->addRow("Brzina:", sp_feed);
    form->addRow("Kerf (rez):", sp_kerf);
    form->addRow("Start X:", sp_sx);
    form->addRow("Start Y:", sp_sy);
    form->addRow("Pauza na start:", sp_dwell);
    form->addRow("Pauza vo agli:", sp_cdwell);
    form->addRow("Agol:", sp_cangle);
    form->addRow(cb_return);
    form->addRow("Povrsina sirina:", sp_aw);
    form->addRow("Povrsina visina:", sp_ah);
    form->addRow(b_codes);
    form->addRow(lbl_info);

    sp_margin->setEnabled(false);  // only for the per-letter modes, never for "auto"
    // These fields share one signal, as each of them affects the planned path. The work area's two
    // sizes are left out because they report through area_changed. qOverload picks the double
    // version where Qt also has a text version of the signal.
    for (QDoubleSpinBox* sp : {sp_feed, sp_kerf, sp_sx, sp_sy, sp_dwell, sp_margin, sp_cdwell, sp_cangle})
        connect(sp, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &CutPanel::path_changed);
    // A second connection on the same field, for the enabling alone. A pause of 0.1 s opens the
    // angle field and 0 closes it; the angle keeps its value meanwhile.
    connect(sp_cdwell, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            [this](double v) { sp_cangle->setEnabled(v > 0.0); });
    connect(cb_return, &QCheckBox::toggled, this, &CutPanel::path_changed);
    // Connected after the items were added, since filling an empty combo box already changes its
    // index.
    connect(cb_mode, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        // The traverse line exists only in the per-letter modes.
        sp_margin->setEnabled(mode() != "auto");
        emit path_changed();
    });
    connect(sp_aw, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &CutPanel::area_changed);
    connect(sp_ah, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &CutPanel::area_changed);
    connect(b_codes, &QPushButton::clicked, this, &CutPanel::codes_requested);
}

// Gives the key and not the label, so code comparing modes does not depend on the display text.
// With no item selected it is empty.
QString CutPanel::mode() const { return cb_mode->currentData().toString(); }

// The angle is given even when the pause is 0, so callers must look at the seconds to know whether
// corner pauses are on.
CornerDwell CutPanel::corners() const { return {sp_cdwell->value(), sp_cangle->value()}; }

// Reads the fields as they stand, including disabled ones: the margin is recorded in "auto" mode
// too and is there again when the mode changes.
CutSettings CutPanel::record() const {
    CutSettings c;
    c.feed = sp_feed->value();
    c.kerf = sp_kerf->value();
    c.start_x = sp_sx->value();
    c.start_y = sp_sy->value();
    c.dwell = sp_dwell->value();
    c.return_home = cb_return->isChecked();
    c.mode = mode().toStdString();
    c.margin = sp_margin->value();
    c.area_w = sp_aw->value();
    c.area_h = sp_ah->value();
    // Pause and angle are stored as a pair or not at all. With 0.3 s and 60° both are set; with 0
    // s both stay empty, and apply() later reads that as off.
    if (sp_cdwell->value() > 0.0) {
        c.corner_dwell = sp_cdwell->value();
        c.corner_angle = sp_cangle->value();
    }
    return c;
}

// Each setter that really changes a value emits its signal at once, so one record can cause
// several path_changed signals, the early ones while later fields still hold old values. Setting a
// field to the value it already has emits nothing.
void CutPanel::apply(const CutSettings& c) {
    if (c.feed) sp_feed->setValue(*c.feed);
    if (c.kerf) sp_kerf->setValue(*c.kerf);
    if (c.start_x) sp_sx->setValue(*c.start_x);
    if (c.start_y) sp_sy->setValue(*c.start_y);
    if (c.dwell) sp_dwell->setValue(*c.dwell);
    if (c.return_home) cb_return->setChecked(*c.return_home);
    if (c.mode) {
        // findData() gives -1 for a key this list does not have, and the first mode is then
        // chosen, as -1 would leave the box with no selection.
        const int i = cb_mode->findData(QString::fromStdString(*c.mode));
        cb_mode->setCurrentIndex(i < 0 ? 0 : i);
    }
    // Setting a disabled field works as usual, so the margin is taken over whatever the mode is.
    if (c.margin) sp_margin->setValue(*c.margin);
    if (c.area_w) sp_aw->setValue(*c.area_w);
    if (c.area_h) sp_ah->setValue(*c.area_h);
    // Written only while on: a cut record without the pause is one made with it off.
    sp_cdwell->setValue(c.corner_dwell.value_or(0.0));
    // Without an angle in the record the field keeps its last value, unlike the pause, which falls
    // back to 0.
    if (c.corner_angle) sp_cangle->setValue(*c.corner_angle);
}

}  // namespace kv
