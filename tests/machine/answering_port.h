// The side of a test machine that the link reads: the answers the machine has written so far,
// under one lock. A test port derives from it, writes its answers into out_ while it holds mu_,
// and keeps only what its own script needs.
#pragma once

#include "serial_port.h"

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace kv::test {

class AnsweringPort : public SerialPort {
public:
    std::size_t in_waiting() override {
        std::lock_guard<std::mutex> lk(mu_);
        return out_.size();
    }
    // Waits a little when nothing has been answered yet, as a port's read with a timeout does.
    std::string read(std::size_t n) override {
        std::unique_lock<std::mutex> lk(mu_);
        if (out_.empty()) {
            lk.unlock();
            std::this_thread::sleep_for(idle_);
            lk.lock();
        }
        std::string r = out_.substr(0, n);
        out_.erase(0, r.size());
        return r;
    }

protected:
    explicit AnsweringPort(std::chrono::milliseconds idle = std::chrono::milliseconds(3)) : idle_(idle) {}

    mutable std::mutex mu_;
    std::string out_;  // answered, not yet read

private:
    std::chrono::milliseconds idle_;
};

}  // namespace kv::test
