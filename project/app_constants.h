// Application-wide constants that every part of the program reads. Plain C++, so the
// launcher (which loads no Qt) can use them too.
#pragma once

#include <array>
#include <string_view>
#include <utility>

namespace kv {

inline constexpr std::string_view APP_NAME = "Kolvena";
inline constexpr std::string_view APP_VERSION = "3.0.1";
inline constexpr std::string_view PROJECT_EXT = ".kvn";
inline constexpr std::string_view PROJECT_FILTER = "Kolvena proekt (*.kvn)";
inline constexpr std::string_view REPORT_NAME = "Kolvena-greska.txt";

// Planner mode keys (stored in settings and projects) with the labels the user sees.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 3> MODES{{
    {"auto", "Avtomatski (najkratok pat)"},
    {"top", "Sekoja bukva posebno - vlez od gore"},
    {"bottom", "Sekoja bukva posebno - vlez od dole"},
}};

}  // namespace kv
