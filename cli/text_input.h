// Text records as command-line input: reading a TextParams file and outlining it with the same
// text tool as the window, with the Qt GUI application that fonts need.
#pragma once

#include "geometry.h"

#include <string>

namespace kv::cli {

// The text record of a JSON file: a TextParams record, or an object record whose "text" holds
// one. Checked as the window reads records; throws std::runtime_error with the reason.
Params read_text_file(const std::string& path);
// Makes the Qt GUI application fonts need, once (off screen when there is no display).
void ensure_gui_app();

}  // namespace kv::cli
