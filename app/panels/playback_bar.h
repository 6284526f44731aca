// The playback controls under the job box: "▶ Pregled" with its speed, the position slider
// and the time label. The window's playback drives them and hears the user through them.
#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace kv {

class PlaybackBar : public QWidget {
    Q_OBJECT
public:
    explicit PlaybackBar(QWidget* parent = nullptr);

    QPushButton* b_preview = nullptr;
    QComboBox* cb_pv_speed = nullptr;  // 1x to 100x, the data is the factor
    QSlider* pv_slider = nullptr;      // 0 to 1000: the share of the playback's time
    QLabel* lbl_pv = nullptr;
};

}  // namespace kv
