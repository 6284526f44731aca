// The virtual machine on a fake clock, driven as the link drives it: each read first lets the
// motion advance, then parses the line the advance made room for.
#pragma once

#include "sim_grbl.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::test {

class SimOnFakeClock : public ::testing::Test {
protected:
    explicit SimOnFakeClock(double start_s) : t(start_s) {}

    double t;  // s, the fake clock
    SimSerial sim{1.0, [this] { return t; }};

    // Everything the machine has sent so far. Two updates: one advances the motion, the next
    // parses a line the advance made room for, as the link's continual reads do.
    std::string out() {
        sim.in_waiting();
        std::size_t n = sim.in_waiting();
        return n ? sim.read(n) : std::string();
    }
    std::string cmd(const std::string& line) {
        sim.write(line + "\n");
        return out();
    }
    std::string report() {
        sim.in_waiting();
        sim.write("?");
        return out();
    }
    void wait(double s) {
        t += s;
        out();
    }
};

}  // namespace kv::test
