// TEMPORARY STAND-IN (delete at merge, together with geometry/import.h and its line in
// geometry/CMakeLists.txt): the import branch brings the real load_file.
#include "import.h"

#include <stdexcept>

namespace kv {

Polylines load_file(const std::string&) { throw std::runtime_error("Uvozot na crtezi uste ne e dostapen."); }

}  // namespace kv
