// The G-code writer: a planned wire path becomes the program a GRBL controller runs. The wire
// is always hot, so every motion (the first one too) is a feed move at cutting speed.
#pragma once

#include "geometry.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The program's lines, without line ends. feed in mm/min; dwell in s at the start point before
// cutting (0: none); start and end code are multi-line texts whose blank lines are dropped.
std::vector<std::string> make_gcode(const CutPath& path, double feed, double dwell = 0.0,
                                    const std::string& start_code = {}, const std::string& end_code = {});

// The same program handed over line by line (the view lasts for the call only): the writer
// behind make_gcode and gcode_text.
void write_gcode(const CutPath& path, double feed, double dwell, const std::string& start_code,
                 const std::string& end_code, const std::function<void(std::string_view)>& line);

// The program as one text, each line ended by "\n": what an exported file holds. Faster than
// joining make_gcode's lines, which pays one allocation per line.
std::string gcode_text(const CutPath& path, double feed, double dwell = 0.0, const std::string& start_code = {},
                       const std::string& end_code = {});

// A coordinate in mm: fixed point, three decimals, rounded to nearest, never "-0.000".
// Independent of the C locale (Qt sets it from the user's, which may use a decimal comma).
std::string _f(double v);

}  // namespace kv
