// The crash report of a dying program. Everything the signal handler touches is composed by
// install() into fixed buffers; the handler itself only creates the folder and writes them.
#include "crash_guard.h"

#include "app_constants.h"
#include "last_resort.h"
#include "platform.h"
#include "startcheck.h"

#include <csignal>
#include <cstdlib>
#include <exception>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <direct.h>
#include <io.h>
#define KV_MKDIR(p) ::_mkdir(p)
#define KV_OPEN(p) ::_open(p, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE)
#define KV_WRITE(fd, p, n) ::_write(fd, p, static_cast<unsigned>(n))
#define KV_CLOSE(fd) ::_close(fd)
#else
#include <unistd.h>
#define KV_MKDIR(p) ::mkdir(p, 0755)
#define KV_OPEN(p) ::open(p, O_WRONLY | O_CREAT | O_TRUNC, 0644)
#define KV_WRITE(fd, p, n) ::write(fd, p, n)
#define KV_CLOSE(fd) ::close(fd)
#endif

namespace kv::crash_guard {
namespace {

// Built once by install(); read (never changed) by the handler.
struct Prepared {
    std::string head;  // the report up to its error text, with the byte-order mark
    std::string folders[2], files[2];
    bool ready = false;
};
Prepared g_prep;

// The error text for a fatal end; a constant string per signal, so it needs no allocation.
const char* end_text(int sig) {
    if (sig == 0) return "Programata zavrsi so greska sto nikoj ne ja fati (std::terminate). Masinata e zaprena so '!'.";
    switch (sig) {
    case SIGSEGV: return "Programata padna (SIGSEGV). Masinata e zaprena so '!'.";
    case SIGABRT: return "Programata padna (SIGABRT). Masinata e zaprena so '!'.";
    case SIGFPE: return "Programata padna (SIGFPE). Masinata e zaprena so '!'.";
#ifdef SIGBUS
    case SIGBUS: return "Programata padna (SIGBUS). Masinata e zaprena so '!'.";
#endif
    default: return "Programata padna. Masinata e zaprena so '!'.";
    }
}

std::size_t length(const char* s) {
    std::size_t n = 0;
    while (s[n]) ++n;
    return n;
}

bool write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const auto k = KV_WRITE(fd, p, n);
        if (k <= 0) return false;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

void after_hold(int sig) { write_prepared(sig); }

}  // namespace

void install() {
    const std::string marker = "\x01";
    const std::string text = startcheck::report_text(marker);
    g_prep.head = "\xEF\xBB\xBF" + text.substr(0, text.rfind(marker));
    const std::string home = platform::home_folder(), local = platform::local_appdata();
    const std::string name(REPORT_NAME);
    if (!home.empty()) g_prep.folders[0] = home + "/Desktop";
    if (!local.empty()) g_prep.folders[1] = local + "/Kolvena";
    for (int i = 0; i < 2; ++i)
        if (!g_prep.folders[i].empty()) g_prep.files[i] = g_prep.folders[i] + "/" + name;
    g_prep.ready = true;
    last_resort::install(after_hold);
}

std::string prepared_text(int sig) {
    if (!g_prep.ready) return {};
    return g_prep.head + end_text(sig);
}

namespace {
// The prepared head and then `end` to the first folder that takes them.
bool write_report(const char* end, std::size_t n) {
    if (!g_prep.ready) return false;
    for (int i = 0; i < 2; ++i) {
        if (g_prep.files[i].empty()) continue;
        KV_MKDIR(g_prep.folders[i].c_str());  // may exist already
        const int fd = KV_OPEN(g_prep.files[i].c_str());
        if (fd < 0) continue;
        const bool ok = write_all(fd, g_prep.head.data(), g_prep.head.size()) && write_all(fd, end, n);
        KV_CLOSE(fd);
        if (ok) return true;
    }
    return false;
}
}  // namespace

bool write_prepared(int sig) {
    const char* end = end_text(sig);
    return write_report(end, length(end));
}

void escaped(const std::string& what) {
    last_resort::hold_now();
    const std::string text = "Greska sto nikoj ne ja fati vo prozorecot: " + what + "\nMasinata e zaprena so '!'.";
    write_report(text.data(), text.size());
    std::_Exit(1);
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        escaped(e.what());
    } catch (...) {
        escaped("nepoznata greska");
    }
}

}  // namespace kv::crash_guard
