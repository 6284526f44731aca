#include "import.h"
namespace kv { Polylines parse_dxf(const std::string&) { return {}; } Polylines load_dxf(const std::string&) { return {}; } }
