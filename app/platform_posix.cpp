// Linux stand-ins for the Windows services of the guarded start.
#include "platform.h"

#include <execinfo.h>
#include <gnu/libc-version.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

// POSIX leaves this declaration to the program. show_error_box passes it on, so the dialog tool
// inherits DISPLAY and the other settings.
extern char** environ;

namespace kv::platform {
namespace {

// An unset and an empty variable both give "", so callers treat them alike; the check is needed
// because a std::string can't be built from null.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Text of nothing but blanks gives "". Both found positions are inclusive, hence the + 1.
std::string trim(std::string s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string os_release_name() {
    std::ifstream f("/etc/os-release");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            // 12 is the length of "PRETTY_NAME=". If the value opens with a quote, its first and
            // last characters are then cut off.
            std::string v = line.substr(12);
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'')) v = v.substr(1, v.size() - 2);
            return v;
        }
    return "";
}

}  // namespace

std::string os_version_line() {
    utsname u{};
    if (uname(&u) != 0) return "Windows: ? (Linux)";
    const std::string platform = std::string(u.sysname) + "-" + u.release + "-" + u.machine;
    // The kernel release ("6.1.0-18-amd64") plays the version and build numbers, the
    // distribution name the service pack text.
    unsigned major = 0, minor = 0;
    // %n stores how many characters were read and doesn't count in sscanf's result, so a full
    // match returns 2. For "6.1.0-18-amd64" used is 3, the rest is ".0-18-amd64", and without its
    // separator the build is "0-18-amd64". A plain "6.1" leaves nothing and gets build "0".
    int used = 0;
    if (std::sscanf(u.release, "%u.%u%n", &major, &minor, &used) < 2) return "Windows: ? (" + platform + ")";
    std::string build = u.release + used;
    if (!build.empty() && (build[0] == '.' || build[0] == '-')) build.erase(0, 1);
    if (build.empty()) build = "0";
    std::ostringstream s;
    s << "Windows: " << major << "." << minor << " build " << build << " " << os_release_name() << " (" << platform
      << ")";
    return s.str();
}

// Asks about the system, not this program: a machine name such as "x86_64" or "aarch64" ends in 64
// even when the build is 32-bit. The pointer size decides only if uname fails.
bool is_64bit() {
    if (!env("PROCESSOR_ARCHITEW6432").empty()) return true;
    utsname u{};
    if (uname(&u) != 0) return sizeof(void*) == 8;
    const std::string m = u.machine;
    return m.size() >= 2 && m.compare(m.size() - 2, 2, "64") == 0;
}

// Clang is tested first because it defines __GNUC__ too. Compiler and libstdc++ are those of the
// build, while glibc is asked at run time and may be newer.
std::string runtime_version() {
    std::ostringstream s;
#if defined(__clang__)
    s << "clang " << __clang_major__ << "." << __clang_minor__ << "." << __clang_patchlevel__;
#elif defined(__GNUC__)
    s << "GCC " << __GNUC__ << "." << __GNUC_MINOR__ << "." << __GNUC_PATCHLEVEL__;
#endif
#if defined(__GLIBCXX__)
    s << ", libstdc++ " << __GLIBCXX__;
#endif
    s << ", glibc " << gnu_get_libc_version() << " " << gnu_get_libc_release();
    return s.str();
}

std::string program_path() {
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length n.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    return std::string(buf, static_cast<std::size_t>(n));
}

// The file repeats its block for each processor; the first model name is returned. An unreadable
// file or a missing name throws instead of giving "", so callers must be ready to catch.
std::string cpu_name() {
    std::ifstream f("/proc/cpuinfo");
    if (!f) throw std::runtime_error("/proc/cpuinfo ne moze da se procita");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("model name", 0) == 0) {
            const auto colon = line.find(':');
            if (colon != std::string::npos) return trim(line.substr(colon + 1));
        }
    throw std::runtime_error("nema \"model name\" vo /proc/cpuinfo");
}

// On other processors this throws rather than listing every feature as absent, which would look
// like a real answer.
std::vector<std::pair<std::string, bool>> cpu_features() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return {{"SSE2", __builtin_cpu_supports("sse2") != 0},     {"SSE3", __builtin_cpu_supports("sse3") != 0},
            {"SSSE3", __builtin_cpu_supports("ssse3") != 0},   {"SSE4.1", __builtin_cpu_supports("sse4.1") != 0},
            {"SSE4.2", __builtin_cpu_supports("sse4.2") != 0}, {"AVX", __builtin_cpu_supports("avx") != 0},
            {"AVX2", __builtin_cpu_supports("avx2") != 0}};
#else
    throw std::runtime_error("ne e x86 procesor");
#endif
}

std::string home_folder() {
    std::string h = env("HOME");
    if (!h.empty()) return h;
    // The user database is asked only when HOME is unset or empty. Its record lies in static
    // storage, so the path is copied into the returned string.
    if (const passwd* pw = getpwuid(getuid())) return pw->pw_dir ? pw->pw_dir : "";
    return "";
}

std::string local_appdata() {
    const std::string l = env("LOCALAPPDATA");
    return l.empty() ? home_folder() : l;
}

std::string call_stack() {
    void* frames[64];
    // At most 64 frames are kept, beginning with this function's own. If the names can't be
    // allocated, each frame prints as "?".
    const int n = backtrace(frames, 64);
    char** names = backtrace_symbols(frames, n);
    std::ostringstream s;
    s << "Call stack (most recent call first):";
    for (int i = 0; i < n; ++i) s << "\n  #" << i << " " << (names ? names[i] : "?");
    // backtrace_symbols allocates one block for the array and its texts, so a single free releases
    // both.
    std::free(names);
    return s.str();
}

// The text goes to stderr first, so it is kept even without a display or a dialog tool. With a
// dialog, the call blocks until the user closes it.
void show_error_box(const std::string& text) {
    std::cerr << text << std::endl;
    if (env("DISPLAY").empty() && env("WAYLAND_DISPLAY").empty()) return;
    // Run a desktop dialog tool directly (no shell), the first one that is installed.
    const std::vector<std::vector<std::string>> tools = {
        {"zenity", "--error", "--title=Kolvena", "--no-markup", "--text=" + text},
        {"kdialog", "--title", "Kolvena", "--error", text},
        {"xmessage", "-title", "Kolvena", "-center", "-buttons", "OK", text},
    };
    for (const auto& t : tools) {
        std::vector<char*> argv;
        // The pointers refer to the strings in tools, which outlive the spawned call; the list
        // must end with a null pointer.
        for (const std::string& a : t) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) continue;
        int status = 0;
        waitpid(pid, &status, 0);
        // 127 is the usual exit code of a child that could not run its program, so the next tool
        // is tried. Another code counts as shown, since closing a dialog may also return nonzero.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127) continue;  // not runnable after all
        return;
    }
}

}  // namespace kv::platform
