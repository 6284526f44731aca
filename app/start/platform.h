// The operating-system services the guarded start needs before Qt is loaded: facts for the
// crash report, folders, and a message box that does not depend on Qt.
#pragma once

#include <string>
#include <vector>

namespace kv::platform {

// "Windows: {major}.{minor} build {build} {service_pack} ({platform})"; elsewhere the same line
// labelled with the system's name ("Linux: 6.1 build 0-18-amd64 Debian ... (Linux-...)").
std::string os_version_line();
// True on a 64-bit machine or a 32-bit program under a 64-bit system.
bool is_64bit();
// The C/C++ run-time the program runs on, one line.
std::string runtime_version();
// Full path of the running program file.
std::string program_path();
// The processor's marketing name; throws std::runtime_error when it cannot be read.
std::string cpu_name();
// {"SSE2", true}, ... in the report's order; throws std::runtime_error when unknown.
std::vector<std::pair<std::string, bool>> cpu_features();
// The user's home folder ("" when unknown).
std::string home_folder();
// The folder for per-user program data: LOCALAPPDATA, or home when unset or empty.
std::string local_appdata();
// The current call stack as text, one frame a line.
std::string call_stack();
// Shows an error box captioned "Kolvena" with a single OK button, without Qt. Failures are
// ignored; the text always goes to standard error as well.
void show_error_box(const std::string& text);
#ifndef _WIN32
// text for tools that cannot show UTF-8: Cyrillic transliterated, other non-ASCII as '?'.
std::string ascii_text(const std::string& utf8);
#endif

}  // namespace kv::platform
