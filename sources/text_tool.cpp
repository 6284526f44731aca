// Interim: the text outlines are still being built; every entry point refuses clearly.
#include "text_tool.h"

#include <stdexcept>

namespace kv {

const TextParams DEFAULT_PARAMS = TextParams::object();

static std::runtime_error not_yet() { return std::runtime_error("Tekstot se uste ne e dostapen."); }

Polylines make_text_polys(const TextParams&, std::optional<TextSelect>) { throw not_yet(); }
double text_baseline(const TextParams&) { throw not_yet(); }
std::vector<std::pair<TextParams, Polylines>> split_parts(const TextParams&, const std::string&) { throw not_yet(); }
Polylines add_base(const Polylines& polys, double, const TextParams&) { return polys; }
bool is_insert(char32_t ch) { return ch >= 0xE000 && ch <= 0xF8FF; }

}  // namespace kv
