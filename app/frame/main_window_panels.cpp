// The side panel's cut settings, machine and job boxes. The cut settings drive the preview;
// the machine controls and the job box's requests are wired here; the playback connects its
// own controls.
#include "main_window.h"

#include "app_constants.h"
#include "canvas.h"
#include "grbl.h"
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

namespace {
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
}  // namespace

QWidget* MainWindow::_build_cut_box() {
    auto* box = new QGroupBox("Postavki za secenje");
    auto* form = new QFormLayout(box);
    cb_mode = new QComboBox;
    for (const auto& [key, label] : MODES) cb_mode->addItem(qs(label), qs(key));
    cb_mode->setToolTip(
        "Avtomatski: zicata odi od parce do parce po najkratkiot pat.\nSekoja bukva posebno: zicata se dvizi po "
        "linija nad (ili pod) crtezot,\nnadvor od stiroporot, se spusta do bukvata, ja sece i izleguva po istiot pat.");
    sp_margin = dspin(0, 1000, 10, 1, " mm", 1);
    sp_margin->setToolTip("Kolku e oddalecena linijata za premin od crtezot.\nTreba da bide nadvor od stiroporot.");
    sp_feed = dspin(1, 10000, 300, 0, " mm/min", 10);
    sp_kerf = dspin(-10, 10, 0, 2, " mm", 0.1);
    sp_kerf->setToolTip(
        "Sirina na rezot sto ja topi zicata.\nPozitivno: rezot odi nadvor od formata (parceto ja zadrzuva tocnata "
        "mera).\nNegativno: rezot odi navnatre (za dupki / kalapi).");
    sp_sx = dspin(-10000, 10000, 0, 2, " mm", 1);
    sp_sy = dspin(-10000, 10000, 0, 2, " mm", 1);
    sp_dwell = dspin(0, 120, 0, 1, " s", 1);
    sp_dwell->setToolTip("Cekanje na start pozicija pred da pocne secenjeto (zagrevanje na zica).");
    sp_cdwell = dspin(0, 5, 0, 1, " s", 0.1);
    sp_cdwell->setToolTip(
        "Cekanje vo sekoj oster agol na rezot, za zicata sto se svitkuva nanazad da go stigne agolot\npred da "
        "svrti (inaku go zaobluva). 0 = bez pauza.");
    sp_cangle = dspin(10, 170, 60, 0, "°", 5);
    sp_cangle->setToolTip("Agol e mesto kade pravecot na rezot svrtuva poveke od ova.");
    sp_cangle->setEnabled(false);  // only while there is a pause
    cb_return = new QCheckBox("Vrati se na start po istiot rez");
    cb_return->setChecked(true);
    sp_aw = dspin(10, 10000, 600, 0, " mm", 10);
    sp_ah = dspin(10, 10000, 400, 0, " mm", 10);
    b_codes = new QPushButton("Start / kraj G-kod...");
    lbl_info = new QLabel;
    lbl_info->setTextFormat(Qt::RichText);
    lbl_info->setWordWrap(true);

    form->addRow("Nacin:", cb_mode);
    form->addRow("Linija za premin:", sp_margin);
    form->addRow("Brzina:", sp_feed);
    form->addRow("Kerf (rez):", sp_kerf);
    form->addRow("Start X:", sp_sx);
    form->addRow("Start Y:", sp_sy);
    form->addRow("Pauza na start:", sp_dwell);
    form->addRow("Pauza vo agli:", sp_cdwell);
    form->addRow("Agol:", sp_cangle);
    form->addRow(cb_return);
    form->addRow("Povrsina sirina:", sp_aw);
    form->addRow("Povrsina visina:", sp_ah);
    form->addRow(b_codes);
    form->addRow(lbl_info);

    sp_margin->setEnabled(false);  // only for the per-letter modes, never for "auto"
    for (QDoubleSpinBox* sp : {sp_feed, sp_kerf, sp_sx, sp_sy, sp_dwell, sp_margin, sp_cdwell, sp_cangle})
        connect(sp, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this] { schedule_preview(); });
    connect(sp_cdwell, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            [this](double v) { sp_cangle->setEnabled(v > 0.0); });
    connect(cb_return, &QCheckBox::toggled, this, [this] { schedule_preview(); });
    connect(cb_mode, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { on_mode_changed(); });
    connect(sp_aw, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &MainWindow::on_area_changed);
    connect(sp_ah, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &MainWindow::on_area_changed);
    return box;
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
    // The start and end code button stands in the cut settings box, built before this one.
    connect(b_codes, &QPushButton::clicked, this, &MainWindow::edit_codes, Qt::UniqueConnection);
    b_codes->setEnabled(true);

    // The travelled path: drawn inside trace_item, with its pen and above it.
    trace_line = new TraceLine(&trace, trace_item->pen(), trace_item);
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
