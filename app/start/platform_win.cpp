// The Windows services of the guarded start (compiled only on Windows).
#include "platform.h"

#include <windows.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace kv::platform {
namespace {

// The first call with length -1 counts the terminating null, so "abc" gives n = 4 and a string of
// 3. The second call writes that null onto the string's own terminator. A failed conversion (n =
// 0) and an empty text (n = 1) both give an empty string.
std::wstring widen(const std::string& s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, w.data(), n);
    return w;
}

std::string narrow(const std::wstring& w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
    return s;
}

// An unset variable and an empty one both come back as "", so callers need only one test.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

std::string os_version_line() {
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);
    OSVERSIONINFOEXW v{};
    // The size must be filled in before the call, because RtlGetVersion reads it to learn which
    // structure it was given.
    v.dwOSVersionInfoSize = sizeof v;
    const auto fn = reinterpret_cast<RtlGetVersionFn>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion"));
    const std::string platform = is_64bit() ? "Windows-AMD64" : "Windows-x86";
    if (!fn || fn(&v) != 0) return "Windows: ? (" + platform + ")";
    std::ostringstream s;
    s << "Windows: " << v.dwMajorVersion << "." << v.dwMinorVersion << " build " << v.dwBuildNumber << " "
      << narrow(v.szCSDVersion) << " (" << platform << ")";
    return s.str();
}

bool is_64bit() {
    // Windows sets this variable only for a 32-bit process on a 64-bit system, so the answer
    // describes the system, not the process.
    if (!env("PROCESSOR_ARCHITEW6432").empty()) return true;
    const std::string m = env("PROCESSOR_ARCHITECTURE");
    // "AMD64" and "ARM64" end in 64, "x86" does not.
    return m.size() >= 2 && m.compare(m.size() - 2, 2, "64") == 0;
}

std::string runtime_version() {
    std::ostringstream s;
#if defined(_MSC_VER)
    s << "MSVC " << _MSC_FULL_VER;
#elif defined(__GNUC__)
    s << "GCC " << __GNUC__ << "." << __GNUC_MINOR__ << "." << __GNUC_PATCHLEVEL__;
#endif
    return s.str();
}

std::string program_path() {
    wchar_t buf[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    // Zero means the call failed; report_text() takes the resulting "" as a cue to use the current
    // folder.
    return n ? narrow(std::wstring(buf, n)) : "";
}

std::string cpu_name() {
    wchar_t buf[256];
    // The size goes in as bytes, not characters.
    DWORD size = sizeof buf;
    const LONG r = RegGetValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                                L"ProcessorNameString", RRF_RT_REG_SZ, nullptr, buf, &size);
    // report_text() catches this and prints the reason in place of the processor's name.
    if (r != ERROR_SUCCESS) throw std::runtime_error("RegGetValueW " + std::to_string(r));
    std::string s = narrow(buf);
    const auto b = s.find_first_not_of(' ');
    const auto e = s.find_last_not_of(' ');
    // "  CPU 1 " has b = 2 and e = 6, so 5 characters remain; a name of spaces alone gives "".
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

std::vector<std::pair<std::string, bool>> cpu_features() {
    const std::pair<const char*, DWORD> codes[] = {{"SSE2", 10},   {"SSE3", 13}, {"SSSE3", 36}, {"SSE4.1", 37},
                                                   {"SSE4.2", 38}, {"AVX", 39},  {"AVX2", 40}};
    std::vector<std::pair<std::string, bool>> out;
    for (const auto& [name, code] : codes) out.emplace_back(name, IsProcessorFeaturePresent(code) != 0);
    return out;
}

std::string home_folder() { return env("USERPROFILE"); }

std::string local_appdata() {
    const std::string l = env("LOCALAPPDATA");
    return l.empty() ? home_folder() : l;
}

std::string call_stack() {
    void* frames[64];
    // No frames are skipped, so the list starts in this function and holds at most 64 raw
    // addresses.
    const USHORT n = CaptureStackBackTrace(0, 64, frames, nullptr);
    std::ostringstream s;
    s << "Call stack (most recent call first):";
    for (USHORT i = 0; i < n; ++i) s << "\n  #" << i << " " << frames[i];
    return s.str();
}

void show_error_box(const std::string& text) {
    // Written before the box opens, since MessageBoxW blocks until the user closes it.
    std::cerr << text << std::endl;
    MessageBoxW(nullptr, widen(text).c_str(), L"Kolvena", 16);
}

}  // namespace kv::platform
