/*
 * Turns one loaded image into contours in mm while the user adjusts the controls. The pixels are
 * read once; each trace then goes from _arr through make_mask and trace into _traced (pixel
 * units), and update_size scales _traced into polys. Changes of a trace setting wait behind a
 * single-shot timer, while the width goes straight to update_size, since it needs no new trace.
 * The controls and the timer must exist before update_trace runs, because it reads the former and
 * stops the latter.
 */
#include "image_trace_dialog.h"

#include "range_spin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGraphicsPathItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kv {

// The image is loaded while the private constructor's arguments are evaluated, so an ImageError
// leaves before the QDialog base or a widget exists.
ImageTraceDialog::ImageTraceDialog(QWidget* parent, const QString& path)
    : ImageTraceDialog(parent, path, load_image(path.toStdString())) {}

ImageTraceDialog::ImageTraceDialog(QWidget* parent, const QString& path, std::pair<QImage, PixelArray> loaded)
    : QDialog(parent), _img(std::move(loaded.first)), _arr(std::move(loaded.second)) {
    setWindowTitle("Kontura od slika: " + QFileInfo(path).fileName());
    resize(900, 720);
    _lay_out(_build_controls());
    // Connected after the stored values are in the controls, so restoring them starts no timer;
    // the first trace is the direct call below.
    _connect_trace();
    update_trace();
}

// The settings' controls, each from the last value used, in their form.
QFormLayout* ImageTraceDialog::_build_controls() {
    QSettings s;
    cb_src = new QComboBox;
    for (const TraceSource& src : SOURCES) cb_src->addItem(src.name, QString(src.key));
    cb_src->setToolTip(
        "Koj del od slikata e formata sto se sece.\nAvtomatski: neprovidnoto kaj PNG so providna pozadina, inaku "
        "temnoto.");
    // findData gives -1 for a stored key that is not in SOURCES; the first entry, "auto", is
    // selected then.
    const int src_idx = cb_src->findData(s.value("img_src", "auto").toString());
    cb_src->setCurrentIndex(src_idx < 0 ? 0 : src_idx);

    sl_thr = new QSlider(Qt::Horizontal);
    // The range comes before the value because a slider clamps to its current range: with Qt's
    // default of 0 to 99, a stored 128 would end as 99.
    sl_thr->setRange(1, 254);
    sl_thr->setValue(s.value("img_thr", 128).toInt());
    lbl_thr = new QLabel(QString::number(sl_thr->value()));
    // Room for three digits, so the slider keeps its length when the value goes from 99 to 100.
    lbl_thr->setMinimumWidth(lbl_thr->fontMetrics().horizontalAdvance("000") + 4);
    auto* thr_row = new QHBoxLayout;
    thr_row->addWidget(sl_thr, 1);
    thr_row->addWidget(lbl_thr);

    // Not restored from the settings, and accept does not store it: the box starts unticked for
    // each image.
    cb_inv = new QCheckBox("Obratno (zameni forma i pozadina)");

    sp_smooth = new QSpinBox;
    sp_smooth->setRange(0, 4);
    sp_smooth->setValue(s.value("img_smooth", 2).toInt());
    // valueChanged then comes when the entry is finished, not at each digit; typing 150 as a width
    // does not pass through 1 and 15.
    sp_smooth->setKeyboardTracking(false);
    sp_smooth->setToolTip("0 = tocno po pikselite (skalesto), 2-3 = mazni krivi.");

    sp_speck = new RangeSpin;
    sp_speck->setRange(0, 20);
    sp_speck->setDecimals(2);
    sp_speck->setSingleStep(0.05);
    sp_speck->setSuffix(" %");
    sp_speck->setValue(s.value("img_speck", 0.1).toDouble());
    sp_speck->setKeyboardTracking(false);
    sp_speck->setToolTip("Damki i dupcinja pomali od ova (% od slikata) se ignoriraat.");

    sp_width = new RangeSpin;
    sp_width->setRange(1, 10000);
    sp_width->setDecimals(1);
    sp_width->setSuffix(" mm");
    sp_width->setValue(s.value("img_width", 200.0).toDouble());
    sp_width->setKeyboardTracking(false);

    lbl_size = new QLabel;

    auto* form = new QFormLayout;
    form->addRow("Forma se:", cb_src);
    form->addRow("Prag (svetlina):", thr_row);
    form->addRow("", cb_inv);
    form->addRow("Maznost:", sp_smooth);
    form->addRow("Ignoriraj damki pod:", sp_speck);
    form->addRow("Sirina na formata:", sp_width);
    form->addRow("", lbl_size);
    return form;
}

// The form above the preview and the dialog's buttons.
void ImageTraceDialog::_lay_out(QFormLayout* form) {
    _scene = new QGraphicsScene(this);
    view = new QGraphicsView(_scene);
    view->setRenderHint(QPainter::Antialiasing);
    view->setBackgroundBrush(QColor(40, 40, 44));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    b_ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &ImageTraceDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ImageTraceDialog::reject);

    auto* lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addWidget(view, 1);
    lay->addWidget(buttons);
}

// A change traces again after a pause; the width changes only the size shown.
void ImageTraceDialog::_connect_trace() {
    trace_timer = new QTimer(this);
    trace_timer->setSingleShot(true);
    trace_timer->setInterval(150);
    connect(trace_timer, &QTimer::timeout, this, &ImageTraceDialog::update_trace);
    // start on a running timer begins the wait anew, so dragging the slider gives one trace, 150
    // ms after the last move.
    const auto later = [this] { trace_timer->start(); };
    connect(cb_src, qOverload<int>(&QComboBox::currentIndexChanged), this, later);
    connect(sl_thr, &QSlider::valueChanged, this, [this, later](int v) {
        lbl_thr->setText(QString::number(v));
        later();
    });
    connect(cb_inv, &QCheckBox::toggled, this, later);
    connect(sp_smooth, qOverload<int>(&QSpinBox::valueChanged), this, later);
    connect(sp_speck, qOverload<double>(&QDoubleSpinBox::valueChanged), this, later);
    connect(sp_width, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &ImageTraceDialog::update_size);
}

void ImageTraceDialog::update_trace() {
    // Also called directly, by the constructor and accept; a timeout still pending would only
    // repeat this trace.
    trace_timer->stop();
    const std::string src = cb_src->currentData().toString().toStdString();
    sl_thr->setEnabled(src != "alpha");
    lbl_thr->setText(QString::number(sl_thr->value()));
    _traced = trace(make_mask(_arr, src, sl_thr->value(), cb_inv->isChecked()), sp_smooth->value(), sp_speck->value());

    // clear deletes the items of the previous preview, so no pointer to them may be kept; image
    // and contours are added again.
    _scene->clear();
    auto* pix = _scene->addPixmap(QPixmap::fromImage(_img));
    pix->setOpacity(0.35);
    QPainterPath path;
    // Contours have y up, the scene has y down: in an image 100 pixels high, a point at y = 30 is
    // drawn at 70.
    const double h = _img.height();
    for (const Polyline& ring : _traced) {
        if (ring.empty()) continue;
        path.moveTo(ring[0].x, h - ring[0].y);
        for (std::size_t i = 1; i < ring.size(); ++i) path.lineTo(ring[i].x, h - ring[i].y);
    }
    QPen pen{QColor("#00e5ff")};
    pen.setWidthF(2.0);
    // A cosmetic pen stays 2 pixels wide on screen whatever scale _fit chooses.
    pen.setCosmetic(true);
    _scene->addPath(path, pen);
    _fit();
    update_size();
}

// Starts from _traced every time, so repeated width changes do not add up rounding.
void ImageTraceDialog::update_size() {
    if (_traced.empty()) {
        polys.clear();
        lbl_size->setText("Nema forma - promeni go pragot ili 'Forma se'.");
        b_ok->setEnabled(false);
        return;
    }
    const Box b = bbox(_traced);
    const double bw = b.maxx - b.minx, bh = b.maxy - b.miny;
    // The factor for the label: contours 400 x 300 pixels at a width of 200 mm give 0.5, shown as
    // 200.0 x 150.0. Contours without width take 1.0 instead of dividing by zero.
    const double k = bw > 0 ? sp_width->value() / bw : 1.0;
    polys = scale_to_width(_traced, sp_width->value());
    lbl_size->setText(QString("Golemina: %1 x %2 mm, %3 konturi")
                          .arg(bw * k, 0, 'f', 1)
                          .arg(bh * k, 0, 'f', 1)
                          .arg(_traced.size()));
    b_ok->setEnabled(true);
}

void ImageTraceDialog::accept() {
    // OK can be pressed within the 150 ms wait; this trace may also come out empty, and then the
    // dialog stays open.
    if (trace_timer->isActive()) update_trace();
    if (polys.empty()) return;  // what the dialog now shows has nothing to add
    QSettings s;
    s.setValue("img_src", cb_src->currentData().toString());
    s.setValue("img_thr", sl_thr->value());
    s.setValue("img_smooth", sp_smooth->value());
    s.setValue("img_speck", sp_speck->value());
    s.setValue("img_width", sp_width->value());
    QDialog::accept();
}

void ImageTraceDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The view gets its laid-out size when the dialog is shown, so the fit made in the constructor
    // has to be repeated.
    _fit();
}

void ImageTraceDialog::_fit() { view->fitInView(_scene->itemsBoundingRect(), Qt::KeepAspectRatio); }

}  // namespace kv
