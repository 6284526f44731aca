// The side panel's cut settings, machine and job boxes. The cut settings drive the preview;
// the machine controls and the job box's requests are wired here; the playback connects its
// own controls.
#include "main_window.h"

#include "app_constants.h"
#include "canvas.h"
#include "grbl.h"
#include "job_panel.h"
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
    auto* box = new QGroupBox("Masina (GRBL)");
    auto* lay = new QVBoxLayout(box);

    auto* port_row = new QHBoxLayout;
    cb_port = new QComboBox;
    cb_port->setMinimumWidth(130);
    b_refresh = new QPushButton("↻");
    b_refresh->setFixedWidth(30);
    b_refresh->setToolTip("Osvezi lista na portovi");
    cb_baud = new QComboBox;
    cb_baud->addItems({"115200", "250000", "57600", "38400", "19200", "9600"});
    b_connect = new QPushButton("Povrzi");
    port_row->addWidget(cb_port, 1);
    port_row->addWidget(b_refresh);
    port_row->addWidget(cb_baud);
    port_row->addWidget(b_connect);
    lay->addLayout(port_row);

    sim_row = new QWidget;
    auto* sim_lay = new QHBoxLayout(sim_row);
    sim_lay->setContentsMargins(0, 0, 0, 0);
    cb_sim = new QComboBox;
    for (double f : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0}) cb_sim->addItem(QString("%1x").arg(f), f);
    cb_sim->setToolTip("1x = vistinsko vreme. Pogolemo = pobrzo, za brza proba.");
    sim_lay->addWidget(new QLabel("Brzina na virtuelnata masina:"));
    sim_lay->addWidget(cb_sim);
    sim_lay->addStretch(1);
    sim_row->hide();  // shown only while the virtual machine is the chosen port
    lay->addWidget(sim_row);

    lbl_status = new QLabel("Nepovrzano");
    lbl_status->setStyleSheet("font-size: 15px; font-weight: bold; padding: 4px;");
    lay->addWidget(lbl_status);

    auto* jog_row = new QHBoxLayout;
    auto* pad = new QGridLayout;
    pad->addWidget(_jog_btn("Y+", 0, 1), 0, 1);
    pad->addWidget(_jog_btn("X-", -1, 0), 1, 0);
    b_gozero = new QPushButton("→0");
    b_gozero->setFixedSize(52, 40);
    b_gozero->setToolTip("Odi na nula (X0 Y0) so brzinata za dvizenje.\nVNIMANIE: zeska zica sece po patot!");
    pad->addWidget(b_gozero, 1, 1);
    pad->addWidget(_jog_btn("X+", 1, 0), 1, 2);
    pad->addWidget(_jog_btn("Y-", 0, -1), 2, 1);
    jog_row->addLayout(pad);
    auto* jog_form = new QFormLayout;
    cb_step = new QComboBox;
    cb_step->addItems({"0.1", "1", "5", "10", "50", "100"});
    cb_step->setCurrentText("10");
    sp_jogf = dspin(10, 10000, 600, 0, " mm/min", 50);
    jog_form->addRow("Cekor (mm):", cb_step);
    jog_form->addRow("Brzina:", sp_jogf);
    jog_row->addLayout(jog_form);
    lay->addLayout(jog_row);

    auto* cmd_row = new QHBoxLayout;
    b_home = new QPushButton("Home");
    b_home->setToolTip("$H - homing (samo ako masinata ima krajni prekinuvaci)");
    b_unlock = new QPushButton("Odkluci");
    b_unlock->setToolTip("$X - izlez od ALARM sostojba");
    b_setzero = new QPushButton("Postavi nula tuka");
    b_setzero->setToolTip("Momentalnata pozicija stanuva X0 Y0");
    cmd_row->addWidget(b_home);
    cmd_row->addWidget(b_unlock);
    cmd_row->addWidget(b_setzero);
    lay->addLayout(cmd_row);

    machine_widgets = {b_gozero, b_home, b_unlock, b_setzero, cmd};
    for (QPushButton* b : jog_buttons) machine_widgets.push_back(b);

    connect(cb_port, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int) { _update_sim_row(); });
    connect(b_refresh, &QPushButton::clicked, this, &MainWindow::refresh_ports);
    connect(b_connect, &QPushButton::clicked, this, &MainWindow::toggle_connect);
    connect(cb_sim, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int) { grbl->set_sim_speed(cb_sim->currentData().toDouble()); });
    connect(b_gozero, &QPushButton::clicked, this, &MainWindow::go_zero);
    connect(b_home, &QPushButton::clicked, this, [this] { grbl->send("$H"); });
    connect(b_unlock, &QPushButton::clicked, this, [this] { grbl->send("$X"); });
    connect(b_setzero, &QPushButton::clicked, this, [this] { grbl->send("G10 L20 P1 X0 Y0"); });
    connect(cmd, &QLineEdit::returnPressed, this, &MainWindow::send_manual);
    // The start and end code button stands in the cut settings box, built before this one.
    connect(b_codes, &QPushButton::clicked, this, &MainWindow::edit_codes, Qt::UniqueConnection);
    b_codes->setEnabled(true);

    // The travelled path: drawn inside trace_item, with its pen and above it.
    trace_line = new TraceLine(&trace, trace_item->pen(), trace_item);
    return box;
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
