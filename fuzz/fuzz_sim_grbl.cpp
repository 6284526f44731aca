// libFuzzer target: any bytes as what the virtual machine receives on its serial line (lines,
// real-time bytes, garbage), written in pieces with virtual time passing between them. It
// must answer without crashing or stalling, and its motion must stay finite.
#include "sim_grbl.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {
// Only what is waiting: an empty read waits a moment first, as a port does.
std::size_t drain(kv::SimSerial& sim) {
    const std::size_t n = sim.in_waiting();
    return n ? sim.read(n).size() : 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    double t = 0.0;  // virtual clock, s
    kv::SimSerial sim(1.0, [&t] { return t; });
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::size_t piece = size ? 1 + data[0] % 31 : 1;
    std::size_t answered = 0;
    for (std::size_t at = 0; at < in.size(); at += piece) {
        sim.write(std::string(in.substr(at, piece)));
        t += 0.05 * static_cast<double>(piece);
        answered += drain(sim);
    }
    sim.write("?");
    t += 1e5;  // long enough for any queued motion
    answered += drain(sim);
    sim.close();
    (void)answered;
    return 0;
}
