// The kerf calibration dialog: how to cut the test piece, the measured widths, the kerf worked
// out from each and their mean, shown as the user types.
#pragma once

#include "kerf_calibration.h"

#include <QDialog>

class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace kv {

class KerfDialog : public QDialog {
    Q_OBJECT
public:
    // feed: the current cutting speed (mm/min), which the test piece is to be cut at.
    KerfDialog(QWidget* parent, double feed);

    // The estimate for the widths typed now.
    KerfEstimate estimate() const;
    // The mean kerf rounded to the kerf field's 2 decimals (mm).
    double kerf() const;

    QDoubleSpinBox* sp_outer = nullptr;  // measured outer width, mm
    QDoubleSpinBox* sp_hole = nullptr;   // measured hole width, mm
    QPushButton* b_zero = nullptr;       // "Postavi kerf 0": the window connects it
    QLabel* lbl_result = nullptr;
    QDialogButtonBox* buttons = nullptr;

private:
    void update_result();
};

}  // namespace kv
