// The playback controls: built disabled but for the button, which the window opens once a
// path is there.
#include "playback_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace kv {

// Only builds and lays out the widgets; no signal is connected here, so whoever drives the
// playback connects to the public members.
PlaybackBar::PlaybackBar(QWidget* parent) : QWidget(parent) {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* pv_row = new QHBoxLayout;
    b_preview = new QPushButton("▶ Pregled");
    b_preview->setToolTip("Animacija na secenjeto so postavenite parametri (bez masina)");
    cb_pv_speed = new QComboBox;
    // The factor is stored as the item's data, so code can read the number 25 instead of parsing
    // "25x".
    for (int f : {1, 2, 5, 10, 25, 50, 100}) cb_pv_speed->addItem(QString("%1x").arg(f), f);
    // Selects by text, so it must equal one of the captions made above; an unknown text would
    // leave 1x selected.
    cb_pv_speed->setCurrentText("10x");
    cb_pv_speed->setToolTip("Brzina na animacijata (1x = vistinsko vreme)");
    pv_row->addWidget(b_preview);
    pv_row->addWidget(cb_pv_speed);
    lay->addLayout(pv_row);
    pv_slider = new QSlider(Qt::Horizontal);
    pv_slider->setRange(0, 1000);
    lay->addWidget(pv_slider);
    lbl_pv = new QLabel;
    lay->addWidget(lbl_pv);
    for (QWidget* w : std::initializer_list<QWidget*>{cb_pv_speed, pv_slider}) w->setEnabled(false);
}

}  // namespace kv
