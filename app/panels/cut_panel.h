// The cut settings box ("Postavki za secenje"): the planning mode and traverse line, feed,
// kerf, start point and start pause, corner pauses, the return to the start, the work area,
// the start and end code button and the path's info text. It reads and writes the cut record
// (without the codes, which the window keeps) and says by signals when the path must be
// planned again.
#pragma once

#include "gcode.h"
#include "project_file.h"

#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace kv {

class CutPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit CutPanel(QWidget* parent = nullptr);

    QComboBox* cb_mode = nullptr;  // the data is the mode's key
    QDoubleSpinBox *sp_margin = nullptr, *sp_feed = nullptr, *sp_kerf = nullptr, *sp_sx = nullptr;
    QDoubleSpinBox *sp_sy = nullptr, *sp_dwell = nullptr, *sp_aw = nullptr, *sp_ah = nullptr;
    // Corner pauses: seconds at each sharp corner (0: off) and the turn angle (degrees).
    QDoubleSpinBox *sp_cdwell = nullptr, *sp_cangle = nullptr;
    QCheckBox* cb_return = nullptr;
    QPushButton* b_codes = nullptr;
    QLabel* lbl_info = nullptr;

    // The fields as a cut record; the corner fields only while the pause is on.
    CutSettings record() const;
    // Sets the fields from the record's fields present (absent ones stay), as a user's change:
    // clamped, rounded, and the signals follow. A record without the pause turns it off.
    void apply(const CutSettings& c);
    CornerDwell corners() const;
    QString mode() const;

signals:
    // A field the planned path depends on changed.
    void path_changed();
    // The work area's size changed (mm).
    void area_changed();
    void codes_requested();
};

}  // namespace kv
