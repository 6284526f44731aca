/*
 * Turns a library that cannot load into a written report and a message the user can act on.
 * probe() tries the libraries in the order given and passes the first failure to fail(), which has
 * report() save the text, shows the box with the resulting path and ends the process. The report
 * gathers system and processor facts from the platform functions and lists the numeric and runtime
 * libraries found under the program's folder. set_env_defaults() has to run before probe(),
 * because OpenBLAS reads its variables while it loads.
 */
#include "startcheck.h"

#include "app_constants.h"
#include "platform.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#ifndef KOLVENA_SUPPORT_EMAIL
#define KOLVENA_SUPPORT_EMAIL "podrska@kolvena.mk"
#endif

namespace fs = std::filesystem;

namespace kv::startcheck {
namespace {

constexpr const char* SUPPORT_EMAIL = KOLVENA_SUPPORT_EMAIL;

std::string lower(std::string s) {
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // bytes of non-ASCII names can be.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool is_library_file(const std::string& name) {
    const std::string l = lower(name);
    // rfind(x, 0) == 0 tests the start of the name: "MSVCP140_1.dll" counts, "my_msvcp140.dll"
    // does not, while "openblas" may stand anywhere.
    return l.find("openblas") != std::string::npos || l.rfind("msvcp140", 0) == 0 || l.rfind("vcruntime140", 0) == 0;
}

// Library files shipped below the program folder, as "  relative/path (size)" lines.
std::vector<std::string> library_lines(const fs::path& folder) {
    std::vector<std::string> lines;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    // A folder that cannot be opened leaves no lines, and an error along the way ends the walk but
    // keeps those already found.
    for (; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec so that one unreadable file does not stop the walk.
        std::error_code e2;
        if (!it->is_regular_file(e2) || !is_library_file(it->path().filename().string())) continue;
        const auto size = fs::file_size(it->path(), e2);
        // A size of -1 marks a file that is there but could not be measured.
        const long long shown = e2 ? -1 : static_cast<long long>(size);
        lines.push_back("  " + fs::relative(it->path(), folder, e2).generic_string() + " (" + std::to_string(shown) +
                        ")");
    }
    std::sort(lines.begin(), lines.end());
    if (lines.empty()) lines.push_back("  (nema BLAS ili numericki biblioteki vo folderot na programata)");
    return lines;
}

bool write_report(const fs::path& folder, const std::string& text, std::string& written) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Decides instead of the error from create_directories.
    if (!fs::is_directory(folder, ec)) return false;
    const fs::path file = folder / std::string(REPORT_NAME);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << "\xEF\xBB\xBF" << text;
    out.close();
    // Closing flushes the buffer, so a full disk may show only now; written is set only after this
    // test.
    if (!out) return false;
    written = file.string();
    return true;
}

}  // namespace

void set_env_defaults() {
    const std::pair<const char*, const char*> vars[] = {
        {"OPENBLAS_NUM_THREADS", "1"}, {"OMP_NUM_THREADS", "1"}, {"OPENBLAS_CORETYPE", "Prescott"}};
    for (const auto& [name, value] : vars) {
        if (std::getenv(name)) continue;
#ifdef _WIN32
        _putenv_s(name, value);
#else
        setenv(name, value, 0);
#endif
    }
}

std::string report_text(const std::string& error_text) {
    const std::string exe = platform::program_path();
    // With no program path, the current folder is listed instead.
    const fs::path folder = exe.empty() ? fs::current_path() : fs::path(exe).parent_path();
    std::vector<std::string> lines;
    lines.push_back("KOLVENA - greska pri startuvanje");
    lines.push_back(std::string("Isprati go ovoj fajl na ") + SUPPORT_EMAIL);
    lines.push_back("");
    lines.push_back(platform::os_version_line());
    lines.push_back(std::string("Windows 64-bit: ") + (platform::is_64bit() ? "da" : "ne"));
    std::string rt = platform::runtime_version();
    std::replace(rt.begin(), rt.end(), '\n', ' ');
    lines.push_back(rt);
    lines.push_back("Programa: " + exe);
    try {
        lines.push_back("Procesor: " + platform::cpu_name());
    } catch (const std::exception& e) {
        lines.push_back(std::string("Procesor: ? (") + e.what() + ")");
    }
    try {
        std::string f = "Mozznosti:";
        for (const auto& [name, on] : platform::cpu_features()) f += " " + name + "=" + (on ? "da" : "ne");
        lines.push_back(f);
    } catch (const std::exception& e) {
        lines.push_back(std::string("Mozznosti: ? (") + e.what() + ")");
    }
    lines.push_back("Folder: " + folder.string());
    for (std::string& l : library_lines(folder)) lines.push_back(std::move(l));
    lines.push_back("");
    lines.push_back(error_text);

    std::string text;
    // The break goes before every line but the first: "a", "b" become "a\nb".
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

std::string report(const std::string& error_text) {
    const std::string text = report_text(error_text);
    std::string written;
    const std::string home = platform::home_folder();
    // The second folder is tried only if this one fails or there is no home folder.
    if (!home.empty() && write_report(fs::path(home) / "Desktop", text, written)) return written;
    const std::string local = platform::local_appdata();
    if (!local.empty() && write_report(fs::path(local) / "Kolvena", text, written)) return written;
    return "";
}

std::string message_text(const std::string& report_path) {
    return "Програмата не може да се стартува на овој компјутер.\n\nНаправен е извештај за грешката:\n" +
           (report_path.empty() ? std::string("(не може да се запише)") : report_path) +
           "\n\nИспратете го тој фајл на " + SUPPORT_EMAIL +
           ".\n\nАко имате антивирус, проверете дали во карантин има фајл од Kolvena (на пр. openblas) и вратете го.";
}

void fail(const std::string& error_text) {
    const std::string path = report(error_text);
    platform::show_error_box(message_text(path));
    std::exit(1);
}

void probe(const std::vector<Library>& libs) {
    for (const Library& lib : libs) {
#ifdef _WIN32
        // The handle is never released, which keeps the library loaded.
        if (LoadLibraryA(lib.file.c_str())) continue;
        // Read at once, before another Windows call can replace the code.
        const std::string why = "Windows error " + std::to_string(GetLastError());
#else
        // RTLD_NOW makes a missing symbol fail here rather than at its first use; RTLD_GLOBAL
        // offers the symbols to libraries loaded later.
        if (dlopen(lib.file.c_str(), RTLD_NOW | RTLD_GLOBAL)) continue;
        // dlerror() clears the message as it returns it, so it is called once and kept.
        const char* err = dlerror();
        const std::string why = err ? err : "unknown loader error";
#endif
        fail("ImportError: " + lib.label + " ne moze da se vcita (" + lib.file + "): " + why + "\n" +
             platform::call_stack());
    }
}

}  // namespace kv::startcheck
