// The kerf calibration dialog.
#include "kerf_dialog.h"

#include "ui_factory.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace kv {

namespace {
// Explains how to cut and measure the test piece, and turns the two measured widths into a kerf as
// they are typed. A change in either field runs update_result(), which takes a fresh estimate()
// and shows either its error or the figures. No result is cached, so estimate() and kerf() follow
// the fields as they stand at the call.
QString mm(double v) { return QString::number(v, 'f', 2); }
}  // namespace

KerfDialog::KerfDialog(QWidget* parent, double feed) : QDialog(parent) {
    setWindowTitle("Kalibracija na kerf");
    auto* lay = new QVBoxLayout(this);
    auto* how = new QLabel(QString("Testnoto parce (kvadrat %1 x %1 mm so dupka %2 x %2 mm) e na rabotnata "
                                   "povrsina.\n\n1. Iseci go so kerf 0 i brzina %3 mm/min (istata zica, "
                                   "temperatura i stiropor kako za vistinskoto secenje).\n2. Izmeri ja "
                                   "nadvoresnata sirina na parceto i sirinata na dupkata.\n3. Vnesi gi merkite "
                                   "podolu.")
                               .arg(KERF_PIECE_OUTER, 0, 'f', 0)
                               .arg(KERF_PIECE_HOLE, 0, 'f', 0)
                               .arg(feed, 0, 'f', 0));
    how->setWordWrap(true);
    lay->addWidget(how);
    b_zero = new QPushButton("Postavi kerf 0");
    b_zero->setToolTip("Go postavuva kerfot vo postavkite za secenje na 0, za secenje na testnoto parce.");
    lay->addWidget(b_zero, 0, Qt::AlignLeft);

    auto* form = new QFormLayout;
    // Both fields start at the nominal sizes, so the user only corrects them to what was measured.
    sp_outer = dspin(0, 1000, KERF_PIECE_OUTER, 2, " mm", 0.05);
    sp_hole = dspin(0, 1000, KERF_PIECE_HOLE, 2, " mm", 0.05);
    for (QDoubleSpinBox* sp : {sp_outer, sp_hole}) {
        sp->setKeyboardTracking(true);  // the result follows every keystroke
        connect(sp, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this] { update_result(); });
    }
    form->addRow("Izmerena nadvoresna sirina:", sp_outer);
    form->addRow("Izmerena sirina na dupkata:", sp_hole);
    lay->addLayout(form);

    lbl_result = new QLabel;
    lbl_result->setWordWrap(true);
    // Plain text keeps the line breaks of the result and stops a character such as < in an error
    // from being read as markup.
    lbl_result->setTextFormat(Qt::PlainText);
    lay->addWidget(lbl_result);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);
    // Fills the label and sets the OK button for the starting values; it uses both widgets, so it
    // must come after they are created.
    update_result();
}

KerfEstimate KerfDialog::estimate() const { return estimate_kerf(sp_outer->value(), sp_hole->value()); }

// Rounds by way of hundredths: a mean of 0.347 becomes 34.7, then 35, then 0.35. The error is not
// looked at here, so a caller must check estimate() first or rely on OK being disabled.
double KerfDialog::kerf() const { return std::round(estimate().mean * 100.0) / 100.0; }

void KerfDialog::update_result() {
    const KerfEstimate k = estimate();
    if (!k.error.empty()) {
        lbl_result->setStyleSheet("color:#ff5252;");
        lbl_result->setText(QString::fromStdString(k.error));
    } else {
        // Clears the red that an earlier error may have left.
        lbl_result->setStyleSheet({});
        // The mean is taken from kerf(), so the figure shown is the one the caller gets.
        lbl_result->setText(QString("Kerf od nadvoresnata sirina: %1 mm\nKerf od dupkata: %2 mm\nSredno: %3 mm")
                                .arg(mm(k.outer), mm(k.hole), mm(kerf())));
    }
    buttons->button(QDialogButtonBox::Ok)->setEnabled(k.error.empty());
}

}  // namespace kv
