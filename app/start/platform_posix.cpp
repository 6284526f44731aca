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

// Declared at global scope, since inside the namespace it would name a different variable.
// posix_spawnp needs it to hand this program's environment to the dialog tool.
extern char** environ;

namespace kv::platform {
namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    // A string must not be built from a null pointer, so an unset variable reads the same as an
    // empty one.
    return v ? v : "";
}

std::string trim(std::string s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    const auto e = s.find_last_not_of(" \t\r\n");
    // For " ab " b is 1 and e is 2, so two characters are kept.
    return s.substr(b, e - b + 1);
}

std::string os_release_name() {
    std::ifstream f("/etc/os-release");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            // 12 is the length of "PRETTY_NAME="; a value in quotes then loses its first and last
            // character.
            std::string v = line.substr(12);
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'')) v = v.substr(1, v.size() - 2);
            return v;
        }
    return "";
}

}  // namespace

std::string os_version_line() {
    utsname u{};
    if (uname(&u) != 0) return "Linux: ? (Linux)";
    // The line is labelled with the system it runs on, so a report from Linux is not mistaken
    // for one from Windows.
    const std::string label = std::string(u.sysname) + ": ";
    const std::string platform = std::string(u.sysname) + "-" + u.release + "-" + u.machine;
    // The kernel release ("6.1.0-18-amd64") plays the version and build numbers, the
    // distribution name the service pack text.
    unsigned major = 0, minor = 0;
    int used = 0;
    // %n stores how many characters were read and is not counted in the result, so 2 means
    // success. For "6.1.0-18-amd64" used is 3, the rest is ".0-18-amd64", and dropping the dot
    // gives the build "0-18-amd64".
    if (std::sscanf(u.release, "%u.%u%n", &major, &minor, &used) < 2) return label + "? (" + platform + ")";
    std::string build = u.release + used;
    if (!build.empty() && (build[0] == '.' || build[0] == '-')) build.erase(0, 1);
    if (build.empty()) build = "0";
    std::ostringstream s;
    s << label << major << "." << minor << " build " << build << " " << os_release_name() << " (" << platform
      << ")";
    return s.str();
}

bool is_64bit() {
    // Windows sets this variable for a 32-bit program on a 64-bit system; a non-empty value
    // settles the answer here too.
    if (!env("PROCESSOR_ARCHITEW6432").empty()) return true;
    utsname u{};
    if (uname(&u) != 0) return sizeof(void*) == 8;
    const std::string m = u.machine;
    // True for "x86_64" and "aarch64", false for "i686". The name describes the kernel's machine,
    // not the width of this program.
    return m.size() >= 2 && m.compare(m.size() - 2, 2, "64") == 0;
}

std::string runtime_version() {
    std::ostringstream s;
#if defined(__clang__)
    // Clang also defines __GNUC__, so it has to be tested first.
    s << "clang " << __clang_major__ << "." << __clang_minor__ << "." << __clang_patchlevel__;
#elif defined(__GNUC__)
    s << "GCC " << __GNUC__ << "." << __GNUC_MINOR__ << "." << __GNUC_PATCHLEVEL__;
#endif
#if defined(__GLIBCXX__)
    s << ", libstdc++ " << __GLIBCXX__;
#endif
    // These calls ask the glibc loaded at run time, while the values above were fixed when the
    // program was compiled.
    s << ", glibc " << gnu_get_libc_version() << " " << gnu_get_libc_release();
    return s.str();
}

std::string program_path() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    // readlink does not end the buffer with a null, so the string is bounded by the returned
    // length.
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string cpu_name() {
    std::ifstream f("/proc/cpuinfo");
    if (!f) throw std::runtime_error("/proc/cpuinfo ne moze da se procita");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("model name", 0) == 0) {
            const auto colon = line.find(':');
            // The first entry is enough, as /proc/cpuinfo repeats the name for each processor.
            if (colon != std::string::npos) return trim(line.substr(colon + 1));
        }
    throw std::runtime_error("nema \"model name\" vo /proc/cpuinfo");
}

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
    // getpwuid returns storage that a later call may overwrite, so the path is copied into a
    // string at once.
    if (const passwd* pw = getpwuid(getuid())) return pw->pw_dir ? pw->pw_dir : "";
    return "";
}

std::string local_appdata() {
    const std::string l = env("LOCALAPPDATA");
    return l.empty() ? home_folder() : l;
}

std::string call_stack() {
    void* frames[64];
    const int n = backtrace(frames, 64);
    char** names = backtrace_symbols(frames, n);
    std::ostringstream s;
    s << "Call stack (most recent call first):";
    for (int i = 0; i < n; ++i) s << "\n  #" << i << " " << (names ? names[i] : "?");
    // The names share one malloc block, so a single free releases them. If that allocation failed,
    // names is null, the frames print as "?" and free does nothing.
    std::free(names);
    return s.str();
}

std::string ascii_text(const std::string& utf8) {
    // Macedonian and Russian Cyrillic letters in the usual Latin transliteration; anything else
    // outside ASCII becomes '?', so a tool that only shows Latin-1 never prints mojibake.
    static const char* const lower[] = {"a", "b", "v", "g", "d", "e", "zh", "z", "i", "j", "k", "l", "m", "n", "o", "p",
                                        "r", "s", "t", "u", "f", "h", "c", "ch", "sh", "sht", "", "y", "", "e", "ju", "ja"};
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // The lead byte tells the sequence length; a stray continuation byte counts as 1 and ends
        // up as '?'.
        int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        // A sequence cut off by the end of the text is shortened, so the loop below stays inside
        // the string.
        if (i + static_cast<std::size_t>(len) > utf8.size()) len = static_cast<int>(utf8.size() - i);
        // The mask strips the length bits. For the bytes D0 A2, D0 & 1F is 10 and adding the six
        // bits 22 gives 0x0422, entry 18 of the table, so the result is "T".
        char32_t cp = len == 1 ? 0 : c & (0x7F >> len);
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += static_cast<std::size_t>(len);
        std::string t = "?";
        if (cp >= 0x0410 && cp <= 0x042F) {
            t = lower[cp - 0x0410];
            // Only the first letter is raised, so "zh" becomes "Zh". The hard and soft signs map
            // to empty text, which has no letter to raise.
            if (!t.empty()) t[0] = static_cast<char>(t[0] - 'a' + 'A');
        } else if (cp >= 0x0430 && cp <= 0x044F) {
            t = lower[cp - 0x0430];
        } else {
            switch (cp) {  // the Macedonian letters outside the Russian block
                case 0x0403: t = "Gj"; break;
                case 0x0453: t = "gj"; break;
                case 0x0405: t = "Dz"; break;
                case 0x0455: t = "dz"; break;
                case 0x0408: t = "J"; break;
                case 0x0458: t = "j"; break;
                case 0x0409: t = "Lj"; break;
                case 0x0459: t = "lj"; break;
                case 0x040A: t = "Nj"; break;
                case 0x045A: t = "nj"; break;
                case 0x040C: t = "Kj"; break;
                case 0x045C: t = "kj"; break;
                case 0x040F: t = "Dzh"; break;
                case 0x045F: t = "dzh"; break;
                default: break;
            }
        }
        out += t;
    }
    return out;
}

void show_error_box(const std::string& text) {
    std::cerr << text << std::endl;
    // With neither an X11 nor a Wayland display named, no dialog could open, and the text is
    // already on standard error.
    if (env("DISPLAY").empty() && env("WAYLAND_DISPLAY").empty()) return;
    // Run a desktop dialog tool directly (no shell), the first one that is installed. The
    // UTF-8 tools come first; xmessage cannot show UTF-8, so it gets a transliterated text.
    const std::vector<std::vector<std::string>> tools = {
        {"zenity", "--error", "--title=Kolvena", "--no-markup", "--text=" + text},
        {"kdialog", "--title", "Kolvena", "--error", text},
        {"yad", "--error", "--title=Kolvena", "--no-markup", "--button=OK", "--text=" + text},
        {"gxmessage", "-title", "Kolvena", "-center", "-buttons", "OK", text},
        {"xmessage", "-title", "Kolvena", "-center", "-buttons", "OK", ascii_text(text)},
    };
    for (const auto& t : tools) {
        std::vector<char*> argv;
        // The pointers lead into the strings of tools, which live until the function returns; the
        // cast is there because posix_spawnp takes char* entries.
        for (const std::string& a : t) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) continue;
        int status = 0;
        // Blocks until the dialog is closed, and also collects the child so that it does not stay
        // a zombie.
        waitpid(pid, &status, 0);
        // 127 is how a child reports that its program could not be started, so the next tool gets
        // its turn. Other endings count as shown, which prevents a second box.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127) continue;  // not runnable after all
        return;
    }
}

}  // namespace kv::platform
