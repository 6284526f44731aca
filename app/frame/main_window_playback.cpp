// The window's side of the playback: the playback of the current path at its feed and pauses.
#include "main_window.h"

#include "cut_panel.h"
#include "job_panel.h"
#include "playback_bar.h"

#include <QDoubleSpinBox>

namespace kv {

void MainWindow::_connect_playback() {
    player = new PathPlayback(_jobp->playback, marks, this);
    player->source = [this] {
        return PathPlayback::build(segs, _cutp->sp_feed->value(), _cutp->sp_dwell->value(), _corner_dwell());
    };
}

void MainWindow::pv_reset() {
    if (player) player->reset();  // absent while the window is still under construction
}

}  // namespace kv
