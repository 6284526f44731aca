// The guarded start: runs before Qt or GEOS is loaded, so a machine on which one of them
// cannot load gets a crash report and a message box instead of a silent loader failure.
#pragma once

#include <string>
#include <vector>

namespace kv::startcheck {

// One library to probe, in order: what the user reads in the report, and the file to load.
struct Library {
    std::string label;
    std::string file;
};

// Sets OPENBLAS_NUM_THREADS, OMP_NUM_THREADS and OPENBLAS_CORETYPE when absent; a variable
// that is present, even empty, keeps its value.
void set_env_defaults();
// The crash report's text for the given error (lines joined by "\n", none after the last).
std::string report_text(const std::string& error_text);
// Writes the report to the Desktop, else to LOCALAPPDATA/Kolvena; the path, or "" when no
// folder could be written.
std::string report(const std::string& error_text);
// The message box text for a report at report_path ("" when none was written).
std::string message_text(const std::string& report_path);
// Report, message box, exit code 1.
[[noreturn]] void fail(const std::string& error_text);
// Loads each library (kept loaded); the first that fails ends the process through fail().
void probe(const std::vector<Library>& libs);

}  // namespace kv::startcheck
