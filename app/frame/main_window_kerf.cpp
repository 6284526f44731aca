// Kerf calibration from the window: the test piece placed as one object (one undo step), then
// the dialog that turns the user's measurements into the kerf field's value.
#include "main_window.h"

#include "cut_panel.h"

#include "kerf_calibration.h"
#include "kerf_dialog.h"

#include <QDoubleSpinBox>
#include <QPushButton>

#include <algorithm>

namespace kv {

namespace {
constexpr const char* KERF_PIECE_NAME = "Kerf test 50 x 50";
}  // namespace

void MainWindow::kerf_calibration() {
    // Opened again to type the measurements, the dialog does not place a second piece.
    const bool placed = std::any_of(items.begin(), items.end(), [](const ObjItem* it) {
        return it->obj.name == KERF_PIECE_NAME;
    });
    if (!placed) {
        CutObject piece(KERF_PIECE_NAME, kerf_test_piece());
        place_new(piece);
        add_object(std::move(piece));
        log(QString("Vneseno: %1 (testno parce za kerf)").arg(KERF_PIECE_NAME));
    }
    KerfDialog dlg(this, _cutp->sp_feed->value());
    connect(dlg.b_zero, &QPushButton::clicked, this, [this] { _cutp->sp_kerf->setValue(0.0); });
    if (dlg.exec() != QDialog::Accepted) return;
    _cutp->sp_kerf->setValue(dlg.kerf());
    log(QString("Kerf postaven na %1 mm (od kalibracijata).").arg(_cutp->sp_kerf->value(), 0, 'f', 2));
}

}  // namespace kv
