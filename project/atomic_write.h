// One atomic file write for every file the programs save: projects, G-code exports, the
// command line's -o output and the self-test report. Plain C++, no Qt.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace kv {

// Writes text to a temporary file of a unique name in path's folder, flushes it to the disk,
// renames it over path and syncs the folder, so that even a power loss leaves the old or the
// whole new file, and two writers never share a temporary file. Throws RecordError with the
// reason in the program's language; the target is then untouched and the temporary removed.
void write_file_atomic(const std::filesystem::path& path, std::string_view text);

// Hands the file's text over piece by piece, in order.
using PieceWriter = std::function<void(std::string_view)>;

// The same for a text made in pieces (a long G-code program is never held whole): produce is
// called once with the writer for the pieces. Whatever produce throws leaves the target
// untouched and the temporary removed, and is thrown on.
void write_file_atomic(const std::filesystem::path& path, const std::function<void(const PieceWriter&)>& produce);

}  // namespace kv
