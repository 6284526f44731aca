// The settings of "Poredi + postament": the gap between the objects and the common base bar
// (height, overlap into the objects, extra length left and right), kept in the settings store.
#pragma once

#include <QDialog>

class QCheckBox;
class QDoubleSpinBox;
class QSettings;

namespace kv {

class ComposeDialog : public QDialog {
    Q_OBJECT
public:
    // Starts from the stored values (or their defaults) of settings, which must outlive it.
    ComposeDialog(QWidget* parent, QSettings& settings);

    QDoubleSpinBox* sp_gap = nullptr;  // mm between neighbouring bounding boxes; negative overlaps
    QCheckBox* cb_base = nullptr;      // add the bar and weld everything into one piece
    QDoubleSpinBox* sp_bh = nullptr;   // mm, bar height below the line
    QDoubleSpinBox* sp_bo = nullptr;   // mm, how far the bar reaches up into the objects
    QDoubleSpinBox* sp_bm = nullptr;   // mm, bar beyond the row on each side; negative shortens

    // Writes all five values back to the store, then closes.
    void accept() override;

private:
    QSettings& _settings;
};

}  // namespace kv
