#include "selftest_steps.h"

#include <stdexcept>

namespace kv {

// Interim: the object record is still being built; its step fails honestly rather than pass
// unchecked.
void selftest_project_round_trip(const Polylines&, const TextParams&) {
    throw std::runtime_error("zapisot na objekti se uste ne e vgraden");
}

}  // namespace kv
