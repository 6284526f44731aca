// The GRBL link's monotonic clock in seconds, shared by the link's source files.
#pragma once

#include <chrono>

namespace kv::link_clock {

inline double now_s() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace kv::link_clock
