// The side panel's cut settings, machine and job boxes. The cut settings drive the preview;
// the machine controls and the job box's requests are wired here; the playback connects its
// own controls.
#include "main_window.h"

#include "app_constants.h"
#include "canvas.h"
#include "grbl.h"
#include "cut_panel.h"
#include "job_panel.h"
#include "machine_panel.h"
#include "playback_bar.h"
#include "trace_line.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGraphicsPathItem>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace kv {

QWidget* MainWindow::_build_cut_box() {
    _cutp = new CutPanel;
    connect(_cutp, &CutPanel::path_changed, this, &MainWindow::schedule_preview);
    connect(_cutp, &CutPanel::area_changed, this, &MainWindow::on_area_changed);
    connect(_cutp, &CutPanel::codes_requested, this, &MainWindow::edit_codes);
    return _cutp;
}

QWidget* MainWindow::_build_machine_box() {
    _machp = new MachinePanel;
    _machp->add_machine_widget(cmd);  // the console's command field follows the machine controls
    connect(_machp, &MachinePanel::refresh_requested, this, &MainWindow::refresh_ports);
    connect(_machp, &MachinePanel::connect_requested, this, &MainWindow::toggle_connect);
    connect(_machp, &MachinePanel::sim_speed_changed, this, [this](double f) { grbl->set_sim_speed(f); });
    connect(_machp, &MachinePanel::jog_requested, this, &MainWindow::jog);
    connect(_machp, &MachinePanel::zero_requested, this, &MainWindow::go_zero);
    connect(_machp, &MachinePanel::command_requested, this, [this](const QString& line) { grbl->send(line); });
    connect(cmd, &QLineEdit::returnPressed, this, &MainWindow::send_manual);

    // The travelled path: drawn inside marks.trace_item, with its pen and above it.
    trace_line = new TraceLine(&trace, marks.trace_item->pen(), marks.trace_item);
    return _machp;
}

QWidget* MainWindow::_build_job_box() {
    _jobp = new JobPanel;
    connect(_jobp, &JobPanel::start_requested, this, &MainWindow::start_job);
    connect(_jobp, &JobPanel::pause_requested, this, &MainWindow::toggle_pause);
    connect(_jobp, &JobPanel::stop_requested, this, &MainWindow::stop_job);
    connect(_jobp, &JobPanel::resume_requested, this, &MainWindow::resume_job);
    connect(_jobp, &JobPanel::override_requested, this, [this](FeedOverride step) { grbl->feed_override(step); });
    return _jobp;
}

PlaybackBar* MainWindow::playback() const { return _jobp->playback; }

}  // namespace kv
