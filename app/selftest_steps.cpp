#include "selftest_steps.h"

#include <stdexcept>

namespace kv {

// Interim: the object record and the image tracer are still being built; their steps fail
// honestly rather than pass unchecked.
void selftest_project_round_trip(const Polylines&, const TextParams&) {
    throw std::runtime_error("zapisot na objekti se uste ne e vgraden");
}

Polylines selftest_trace_ring(const QDir&, const char*) {
    throw std::runtime_error("prepoznavanjeto na sliki se uste ne e vgradeno");
}

}  // namespace kv
