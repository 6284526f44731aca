// The machine box's widgets, texts and tool tips, the status line's look for each machine
// state, and which of its controls are open while connected.
#include "machine_panel.h"

#include "grbl_codes.h"

#include "sim_grbl.h"
#include "ui_factory.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kv {

namespace {

// The colour of a state word on the status line; the others are light grey.
struct StateColor {
    const char* word;
    const char* color;
};
constexpr StateColor STATE_COLORS[] = {{"Run", "#66bb6a"}, {"Hold", "#ffa726"}, {"Alarm", "#ff5252"}};

// Holds the status label, the holder's only child, at the holder's size. A label asks its
// parent for a new layout on every new text (QWidget::updateGeometry), and the status line
// changes with every report, five times a second during a job: in the box's layout that would
// lay out the whole side panel each time. A parent without a layout only receives the request;
// the holder stands in the box's layout with the label's size hint and policy and passes the
// request on when the text may have another size, so the layout follows the text as before
// while a new position only repaints.
class StatusHolder final : public QWidget {
public:
    explicit StatusHolder(QLabel* label) : label_(label) {
        label_->setParent(this);
        setSizePolicy(label_->sizePolicy());
        hint_ = label_->sizeHint();
        label_->installEventFilter(this);
    }
    QSize sizeHint() const override { return label_->sizeHint(); }
    QSize minimumSizeHint() const override { return label_->minimumSizeHint(); }

protected:
    void resizeEvent(QResizeEvent* e) override { label_->setGeometry(QRect(QPoint(0, 0), e->size())); }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::LayoutRequest) _follow();
        return QWidget::event(e);
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        // A new font or style of the label gives every text another size.
        if (watched == label_ && (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)) shape_.clear();
        return QWidget::eventFilter(watched, e);
    }

private:
    // The size hint of rich text costs two layouts of it, more than the repaint: it is asked
    // again only when the text's shape changes, that is more than its digits (which have one
    // width in the usual fonts): the state, a sign, a number of more or fewer places.
    void _follow() {
        QString shape = label_->text();
        for (QChar& c : shape)
            if (c.isDigit()) c = QLatin1Char('0');
        if (shape == shape_) return;
        shape_ = shape;
        const QSize h = label_->sizeHint();
        if (h == hint_) return;
        hint_ = h;
        updateGeometry();
    }

    QLabel* label_;
    QString shape_;  // the text with its digits as 0, when its size hint was last asked
    QSize hint_;     // the label's size hint the box's layout was last asked to follow
};

}  // namespace

MachinePanel::MachinePanel(QWidget* parent) : QGroupBox("Masina (GRBL)", parent) {
    auto* lay = new QVBoxLayout(this);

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
    lay->addWidget(new StatusHolder(lbl_status));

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

    machine_widgets = {b_gozero, b_home, b_unlock, b_setzero};
    for (QPushButton* b : jog_buttons) machine_widgets.push_back(b);

    connect(cb_port, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int) { update_sim_row(); });
    connect(b_refresh, &QPushButton::clicked, this, &MachinePanel::refresh_requested);
    connect(b_connect, &QPushButton::clicked, this, &MachinePanel::connect_requested);
    connect(cb_sim, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int) { emit sim_speed_changed(cb_sim->currentData().toDouble()); });
    connect(b_gozero, &QPushButton::clicked, this, &MachinePanel::zero_requested);
    connect(b_home, &QPushButton::clicked, this, [this] { emit command_requested("$H"); });
    connect(b_unlock, &QPushButton::clicked, this, [this] { emit command_requested("$X"); });
    connect(b_setzero, &QPushButton::clicked, this, [this] { emit command_requested("G10 L20 P1 X0 Y0"); });
}

QPushButton* MachinePanel::_jog_btn(const QString& caption, int dx, int dy) {
    auto* b = new QPushButton(caption);
    b->setFixedSize(52, 40);
    connect(b, &QPushButton::clicked, this, [this, dx, dy] { emit jog_requested(dx, dy); });
    jog_buttons.push_back(b);
    return b;
}

void MachinePanel::set_ports(const std::vector<std::pair<QString, QString>>& ports, const QString& keep) {
    {
        // One change of the selection at the end, not one per entry.
        const QSignalBlocker block(cb_port);
        cb_port->clear();
        for (const auto& [dev, desc] : ports)
            cb_port->addItem(!desc.isEmpty() && desc != dev ? dev + " - " + desc : dev, dev);
        const int i = cb_port->findData(keep);
        if (i >= 0) cb_port->setCurrentIndex(i);
    }
    update_sim_row();
}

QString MachinePanel::port() const { return cb_port->currentData().toString(); }

QString MachinePanel::stored_port() const {
    if (cb_port->currentIndex() < 0) return {};
    return cb_port->currentData().isValid() ? cb_port->currentData().toString() : cb_port->currentText();
}

void MachinePanel::update_sim_row() { sim_row->setVisible(port() == QLatin1String(SIM_PORT)); }

void MachinePanel::show_connection(bool conn, bool running) {
    b_connect->setText(conn ? "Prekini" : "Povrzi");
    cb_port->setEnabled(!conn);
    cb_baud->setEnabled(!conn);
    for (QWidget* w : machine_widgets) w->setEnabled(conn && !running);
    update_sim_row();
    if (!conn) lbl_status->setText("Nepovrzano");
}

void MachinePanel::show_status(const QString& state, double x, double y) {
    _show(state, QString::number(x, 'f', 2), QString::number(y, 'f', 2));
}

void MachinePanel::show_status_unknown(const QString& state) { _show(state, "?", "?"); }

void MachinePanel::_show(const QString& state, const QString& x, const QString& y) {
    const char* known = grbl_state_name(state);
    const QString name = known ? QString::fromLatin1(known) : state;
    QString color = "#e0e0e0";
    for (const StateColor& s : STATE_COLORS)
        if (state == QLatin1String(s.word)) color = s.color;
    lbl_status->setText(QString("<span style='color:%1'>%2</span> &nbsp; X: %3 &nbsp; Y: %4")
                            .arg(color, name.toHtmlEscaped(), x, y));
}

}  // namespace kv
