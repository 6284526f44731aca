// The last-resort hold: lock-free atomics and write(2) only, so that it may run in a signal
// handler on any thread, and the handlers reset themselves so that the signal then ends the
// program as it would have without them.
#include "last_resort.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace kv::last_resort {
namespace {

std::atomic<int> g_fd{-1};
std::atomic<After> g_after{nullptr};
std::atomic<bool> g_fired{false};  // the hold and `after` went out already (terminate, then SIGABRT)
std::atomic<bool> g_installed{false};

constexpr int FATAL[] = {SIGSEGV, SIGABRT, SIGFPE
#ifdef SIGBUS
                         ,
                         SIGBUS
#endif
};

static_assert(std::atomic<int>::is_always_lock_free, "the handlers need a lock-free descriptor");

void fire(int sig) {
    if (g_fired.exchange(true)) return;
    hold_now();
    if (After a = g_after.load()) a(sig);
}

extern "C" void on_fatal(int sig) {
    fire(sig);
    // The handler is back to the default (SA_RESETHAND / signal()): raised again, the signal ends
    // the program with its own status, and a fault would return to the faulting instruction.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void on_terminate() {
    fire(0);
    std::abort();
}

#ifndef _WIN32
// The handlers run on a stack of their own, so that a stack overflow can still hold the machine
// (on the thread that installed them).
alignas(16) char g_alt_stack[64 * 1024];
#endif

}  // namespace

void hold_now() {
    const int fd = g_fd.load();
    if (fd < 0) return;
    const char hold = '!';
#ifdef _WIN32
    (void)_write(fd, &hold, 1);
#else
    (void)!::write(fd, &hold, 1);
#endif
}

void watch(int fd) { g_fd.store(fd); }

void unwatch(int fd) {
    int expected = fd;
    g_fd.compare_exchange_strong(expected, -1);
}

void install(After after) {
    g_after.store(after);
    if (g_installed.exchange(true)) return;
    std::set_terminate(on_terminate);
#ifdef _WIN32
    for (int sig : FATAL) std::signal(sig, on_fatal);
#else
    stack_t ss{};
    ss.ss_sp = g_alt_stack;
    ss.ss_size = sizeof g_alt_stack;
    sigaltstack(&ss, nullptr);
    struct sigaction sa{};
    sa.sa_handler = on_fatal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND | SA_ONSTACK;
    for (int sig : FATAL) sigaction(sig, &sa, nullptr);
#endif
}

}  // namespace kv::last_resort
