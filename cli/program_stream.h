// Writes a long G-code program while it is being made: the writer hands pieces to a queue on
// one thread, the file (or standard output) takes them on the calling thread and the origin's
// content hash runs on a third, so that no copy of the whole program is ever held.
#pragma once

#include "gcode.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kv::cli {

// Makes the program by calling its argument with a sink for the pieces; returns the line count.
using ProgramMaker = std::function<std::size_t(const GcodeSink&)>;

// Runs make and writes what it hands over: to out as write_file_atomic does (whole or not at
// all) with the origin args recorded beside it, or to standard output when out is empty.
// Returns the program's line count. Throws runtime_error with the reason in the program's
// language; make's own exceptions are thrown on.
std::size_t write_streamed(const std::optional<std::string>& out, const std::vector<std::string>& origin,
                           const ProgramMaker& make);

}  // namespace kv::cli
