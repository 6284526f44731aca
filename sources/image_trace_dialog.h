// The "Kontura od slika" dialog: one image traced live with the user's settings, shown faintly
// under its contours, and scaled to the chosen width in mm. Made for one image.
#pragma once

#include "image_trace.h"

#include <QDialog>
#include <QImage>
#include <QString>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;

namespace kv {

class ImageTraceDialog : public QDialog {
    Q_OBJECT
public:
    // Reads the image once; throws ImageError when it cannot be read (no dialog then).
    ImageTraceDialog(QWidget* parent, const QString& path);

    // The contours in mm, lower-left corner at (0, 0), as wide as the width box; empty when
    // nothing is traced. Read after an accepted run.
    Polylines polys;

    // Mask and trace with the controls' settings, redraw the preview, then update_size.
    void update_trace();
    // Rescales the last trace to the width box; label and OK follow.
    void update_size();
    // Runs a pending trace first, so that polys belongs to the settings shown; stores the
    // five settings and closes as accepted.
    void accept() override;

    QComboBox* cb_src = nullptr;
    QSlider* sl_thr = nullptr;
    QLabel* lbl_thr = nullptr;
    QCheckBox* cb_inv = nullptr;
    QSpinBox* sp_smooth = nullptr;
    QDoubleSpinBox* sp_speck = nullptr;
    QDoubleSpinBox* sp_width = nullptr;
    QLabel* lbl_size = nullptr;
    QGraphicsView* view = nullptr;
    QPushButton* b_ok = nullptr;
    QTimer* trace_timer = nullptr;  // 150 ms after the last change of a trace setting

    const QImage& image() const { return _img; }
    const Polylines& traced() const { return _traced; }  // pixel units, last trace

protected:
    void showEvent(QShowEvent* e) override;

private:
    ImageTraceDialog(QWidget* parent, const QString& path, std::pair<QImage, PixelArray> loaded);
    QFormLayout* _build_controls();
    void _lay_out(QFormLayout* form);
    void _connect_trace();
    void _fit();

    QImage _img;
    PixelArray _arr;
    Polylines _traced;
    QGraphicsScene* _scene = nullptr;
};

}  // namespace kv
