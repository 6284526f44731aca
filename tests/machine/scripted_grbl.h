// A scripted GRBL 1.1 controller behind the port interface, for link tests that need GRBL's habits
// rather than the virtual machine's motion: the work offset only in every 10th report while idle
// and every 30th while busy (and in the next one after a reset or a new offset), check mode ($C),
// alarms on a chosen line, unlock ($X), feed hold and soft reset. The wire stands still at `mpos`;
// a line that moves makes the machine "Run" for `run_reports` reports.
#pragma once

#include "answering_port.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace kv::test {

class ScriptedGrbl final : public AnsweringPort {
public:
    struct Setup {
        double mpos_x = 0.0, mpos_y = 0.0;  // mm
        double wco_x = 0.0, wco_y = 0.0;    // mm
        int wco_countdown = 0;              // reports until the first one with WCO (mid-cycle: > 0)
        std::string alarm_line;             // a line answered with "ALARM:1" instead of "ok"
        int run_reports = 2;                // reports of "Run" after each motion line
        // After a reset: the offset (a G92 that a reset clears) and the reports until one has it.
        double reset_wco_x = 0.0, reset_wco_y = 0.0;
        int reset_countdown = 0;
        bool reset_changes_wco = false;
        bool wpos = false;  // reports "WPos:" (GRBL's $10=0) instead of "MPos:"
    };

    explicit ScriptedGrbl(Setup s) : s_(std::move(s)) { countdown_ = s_.wco_countdown; }

    bool is_open() const override {
        std::lock_guard<std::mutex> lk(mu_);
        return open_;
    }
    void write(const std::string& bytes) override {
        std::lock_guard<std::mutex> lk(mu_);
        for (char c : bytes) {
            if (c == '?') report();
            else if (c == '!') held_ = run_ > 0 || held_;
            else if (c == '~') held_ = false;
            else if (c == '\x18') reset();
            else if (c == '\n') line(std::exchange(line_, {}));
            else line_ += c;
        }
    }
    void close() override {
        std::lock_guard<std::mutex> lk(mu_);
        open_ = false;
    }
    std::string received() const {  // every line received, each ended by "\n"
        std::lock_guard<std::mutex> lk(mu_);
        return lines_;
    }

private:
    void report() {
        const bool busy = run_ > 0 || held_;
        const char* word = alarm_ ? "Alarm" : check_ ? "Check" : held_ ? "Hold:0" : run_ > 0 ? "Run" : "Idle";
        if (run_ > 0 && !held_) --run_;
        char buf[160];
        if (s_.wpos)
            std::snprintf(buf, sizeof buf, "<%s|WPos:%.3f,%.3f,0.000|FS:0,0", word, s_.mpos_x - s_.wco_x,
                          s_.mpos_y - s_.wco_y);
        else
            std::snprintf(buf, sizeof buf, "<%s|MPos:%.3f,%.3f,0.000|FS:0,0", word, s_.mpos_x, s_.mpos_y);
        out_ += buf;
        if (countdown_ > 0) {
            --countdown_;
        } else {
            countdown_ = busy ? 29 : 9;
            std::snprintf(buf, sizeof buf, "|WCO:%.3f,%.3f,0.000", s_.wco_x, s_.wco_y);
            out_ += buf;
        }
        out_ += ">\r\n";
    }
    void reset() {
        held_ = false;
        run_ = 0;
        check_ = false;
        if (s_.reset_changes_wco) {
            s_.wco_x = s_.reset_wco_x;
            s_.wco_y = s_.reset_wco_y;
            countdown_ = s_.reset_countdown;
        } else {
            countdown_ = 0;
        }
        out_ += "Grbl 1.1h ['$' for help]\r\n";
    }
    void line(const std::string& l) {
        lines_ += l + "\n";
        if (l == "$C") {
            check_ = !check_;
            out_ += check_ ? "[MSG:Enabled]\r\nok\r\n" : "[MSG:Disabled]\r\nok\r\n";
            return;
        }
        if (l == "$X") {
            if (alarm_) out_ += "[MSG:Caution: Unlocked]\r\n";
            alarm_ = false;
            out_ += "ok\r\n";
            return;
        }
        if (alarm_) {
            out_ += "error:9\r\n";
            return;
        }
        if (!s_.alarm_line.empty() && l == s_.alarm_line) {
            alarm_ = true;
            run_ = 0;
            out_ += "ALARM:1\r\n[MSG:Reset to continue]\r\n";
            return;
        }
        if (l.rfind("G10 L20 P1", 0) == 0) {
            // Work zero here: the next report carries the new offset.
            s_.wco_x = s_.mpos_x;
            s_.wco_y = s_.mpos_y;
            countdown_ = 0;
        } else if (!check_ && (l.find('X') != std::string::npos || l.find('Y') != std::string::npos)) {
            run_ = s_.run_reports;
        }
        out_ += "ok\r\n";
    }

    Setup s_;
    bool open_ = true;
    std::string line_, lines_;
    int countdown_ = 0;
    int run_ = 0;  // "Run" reports left
    bool held_ = false, alarm_ = false, check_ = false;
};

}  // namespace kv::test
