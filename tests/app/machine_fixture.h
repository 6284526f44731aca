// The window against the virtual machine: message boxes answered as a user would, a port that
// records what the link writes and can be pulled out, a drawing with its planned path, and
// waits that keep the event loop running.
#pragma once

#include "window_fixture.h"

#include "grbl.h"
#include "planner.h"
#include "sim_grbl.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kv::test {

// Answers every modal message box while it lives: questions with `answer`, the rest with OK.
// Each box is recorded as its icon and text.
class Boxes {
public:
    struct Seen {
        QMessageBox::Icon icon;
        QString text;
    };

    explicit Boxes(QMessageBox::StandardButton answer = QMessageBox::Yes) : answer_(answer) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poke(); });
        timer_.start();
    }

    std::vector<Seen> seen;
    QMessageBox::StandardButton answer_;

    int count(QMessageBox::Icon icon, const QString& text) const {
        int n = 0;
        for (const Seen& s : seen) n += s.icon == icon && s.text == text;
        return n;
    }
    QString last() const { return seen.empty() ? QString() : seen.back().text; }

private:
    void poke() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->property("kv_answered").toBool()) return;
        box->setProperty("kv_answered", true);
        seen.push_back({box->icon(), box->text()});
        QAbstractButton* b = box->button(answer_);
        if (!b) b = box->button(QMessageBox::Ok);
        if (!b) b = box->buttons().value(0);
        if (b) b->click();
    }

    QTimer timer_;
};

// The virtual machine behind a port that records every write and can be pulled out (reads
// and writes then fail as an unplugged adapter does) or made mute (it never answers).
class TestPort final : public SerialPort {
public:
    explicit TestPort(double speed) : sim_(speed) {}

    bool is_open() const override { return sim_.is_open(); }
    std::size_t in_waiting() override {
        unplugged();
        return mute ? 0 : sim_.in_waiting();
    }
    std::string read(std::size_t n) override {
        unplugged();
        if (mute) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return {};
        }
        return sim_.read(n);
    }
    void write(const std::string& bytes) override {
        unplugged();
        {
            std::lock_guard<std::mutex> lk(mu_);
            written_ += bytes;
        }
        if (!mute) sim_.write(bytes);
    }
    void close() override { sim_.close(); }

    std::string written() const {
        std::lock_guard<std::mutex> lk(mu_);
        return written_;
    }
    // The written text lines, without the status queries and real-time bytes.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::string cur;
        for (char c : written()) {
            if (c == '\n') {
                out.push_back(cur);
                cur.clear();
            } else if (c != '?' && c != '!' && c != '~' && c != '\x18') {
                cur += c;
            }
        }
        return out;
    }

    std::atomic<bool> pulled{false};
    std::atomic<bool> mute{false};

private:
    void unplugged() const {
        if (pulled) throw PortError("the device has been removed");
    }

    SimSerial sim_;
    mutable std::mutex mu_;
    std::string written_;
};

class MachineTest : public WindowTest {
protected:
    // Runs the event loop until cond holds or the time (s) is up.
    static bool wait_for(const std::function<bool()>& cond, double seconds = 5.0) {
        return QTest::qWaitFor(cond, static_cast<int>(seconds * 1000));
    }
    static void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

    void select_port(const QString& device) {
        const int i = w->machine_panel()->cb_port->findData(device);
        ASSERT_GE(i, 0) << device.toStdString();
        w->machine_panel()->cb_port->setCurrentIndex(i);
    }
    void select_sim_speed(const QString& entry) { w->machine_panel()->cb_sim->setCurrentIndex(w->machine_panel()->cb_sim->findText(entry)); }

    // Connects to the virtual machine as a user does and waits for its first report.
    void connect_sim(const QString& speed = "50x") {
        select_port("SIM");
        select_sim_speed(speed);
        click(w->machine_panel()->b_connect);
        ASSERT_TRUE(w->grbl->connected());
        ASSERT_TRUE(wait_for([&] { return w->machine_panel()->lbl_status->text().contains("Podgotvena"); }));
    }
    // Connects through a TestPort; it is returned for inspection.
    std::shared_ptr<TestPort> connect_test_port(double speed, bool wait_idle = true) {
        auto port = std::make_shared<TestPort>(speed);
        w->grbl->attach(port, "SIM", 115200);
        if (wait_idle) {
            EXPECT_TRUE(wait_for([&] { return w->machine_panel()->lbl_status->text().contains("Podgotvena"); }));
        }
        return port;
    }

    // A wd x ht mm rectangle at (x, y) and its planned path from the start point, as the
    // preview would plan it.
    void add_drawing(double x = 100, double y = 100, double wd = 40, double ht = 30) {
        add_rect(x, y, wd, ht);
        plan();
    }
    void plan() {
        Polylines all;
        for (ObjItem* it : w->items)
            for (Polyline& p : it->obj.world()) all.push_back(std::move(p));
        w->update_preview();
        w->segs = all.empty() ? CutPath{} : plan_path(all, {w->cut_panel()->sp_sx->value(), w->cut_panel()->sp_sy->value()});
        w->update_ui();
    }

    QStringList console_lines() const {
        QStringList out;
        for (QTextBlock b = w->console->document()->firstBlock(); b.isValid(); b = b.next()) out << b.text();
        return out;
    }
    bool console_has(const QString& line) const { return console_lines().contains(line); }

    // Starts a job with the button, the confirmation answered Yes.
    void start_confirmed() {
        boxes.answer_ = QMessageBox::Yes;
        click(w->job_panel()->b_start);
        ASSERT_TRUE(w->jobs->running()) << boxes.last().toStdString();
    }

    Boxes boxes;  // answers the window's message boxes for the whole test

    QString status_html(const char* color, const char* name, const char* x, const char* y) const {
        return QString("<span style='color:%1'>%2</span> &nbsp; X: %3 &nbsp; Y: %4")
            .arg(QString(color), QString(name), QString(x), QString(y));
    }
};

}  // namespace kv::test
