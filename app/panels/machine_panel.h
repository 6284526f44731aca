// The machine box ("Masina (GRBL)"): port, speed and connect, the virtual machine's speed, the
// status line, the jog pad with its step and feed, and home, unlock and zero. It asks for each
// command by a signal and shows the link's state it is given; it knows no link itself.
#pragma once

#include <QGroupBox>
#include <QString>

#include <utility>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace kv {

class MachinePanel : public QGroupBox {
    Q_OBJECT
public:
    explicit MachinePanel(QWidget* parent = nullptr);

    QComboBox *cb_port = nullptr, *cb_baud = nullptr, *cb_sim = nullptr, *cb_step = nullptr;
    QPushButton *b_refresh = nullptr, *b_connect = nullptr, *b_gozero = nullptr;
    QPushButton *b_home = nullptr, *b_unlock = nullptr, *b_setzero = nullptr;
    QWidget* sim_row = nullptr;  // the virtual machine's speed, shown while it is the chosen port
    QLabel* lbl_status = nullptr;
    QDoubleSpinBox* sp_jogf = nullptr;
    std::vector<QPushButton*> jog_buttons;  // Y+, X-, X+, Y-
    // The controls that work only while connected and no job runs.
    std::vector<QWidget*> machine_widgets;

    // One more control that follows the machine controls' enabling (the console's command field).
    void add_machine_widget(QWidget* w) { machine_widgets.push_back(w); }
    // Fills the port list from (device, description) pairs, keeping keep selected if listed.
    void set_ports(const std::vector<std::pair<QString, QString>>& ports, const QString& keep);
    // The chosen port's device; empty when none is chosen.
    QString port() const;
    // The chosen device as the settings keep it (the typed text of an unlisted one).
    QString stored_port() const;
    void update_sim_row();
    // Connect text, port and speed lists, the machine controls; "Nepovrzano" when not connected.
    void show_connection(bool connected, bool running);
    // The status line for a report: the state's name in its colour and the work position (mm).
    void show_status(const QString& state, double x, double y);

signals:
    void refresh_requested();
    void connect_requested();
    // dx, dy: -1, 0 or 1, in units of the chosen step.
    void jog_requested(int dx, int dy);
    void zero_requested();
    // A command line for the machine (home, unlock, set zero).
    void command_requested(const QString& line);
    void sim_speed_changed(double factor);

private:
    // A jog button: 52 x 40 px, jogs by the step in direction (dx, dy).
    QPushButton* _jog_btn(const QString& caption, int dx, int dy);
};

}  // namespace kv
