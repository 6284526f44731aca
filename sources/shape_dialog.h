// The "Oblik" dialog: which basic shape and its size; remembers the last width, height and
// radius (not the kind) in the settings store when accepted.
#pragma once

#include "shapes.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;

namespace kv {

class ShapeDialog : public QDialog {
    Q_OBJECT
public:
    explicit ShapeDialog(QWidget* parent = nullptr, const std::optional<ShapeParams>& params = std::nullopt);
    // The controls' shape: kind, w, h (w again while the square box is ticked), r.
    ShapeParams params() const;
    // Stores "shape_w", "shape_h" and "shape_r", then closes as accepted.
    void accept() override;

    QComboBox* cb_kind = nullptr;
    QDoubleSpinBox *sp_w = nullptr, *sp_h = nullptr, *sp_r = nullptr;
    QCheckBox* cb_square = nullptr;

private:
    void _sync();
};

}  // namespace kv
