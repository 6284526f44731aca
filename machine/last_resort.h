// The last resort of a dying program: it remembers the open serial port's file descriptor and,
// when the program ends through std::terminate or a fatal signal (SIGSEGV, SIGABRT, SIGBUS,
// SIGFPE), writes GRBL's feed hold "!" to it before the program goes, so that the machine stops
// where it is instead of working off the moves it has buffered. Everything the handlers do is
// async-signal-safe.
#pragma once

namespace kv::last_resort {

// Called after the hold, once, from the dying program: signal is the fatal signal, or 0 for
// std::terminate. Only async-signal-safe calls belong in it (a crash report written with write(2)).
using After = void (*)(int signal);

// Installs the terminate handler and the signal handlers; call once, early in main. A second call
// only replaces `after`.
void install(After after = nullptr);

// The port to hold: the real serial port registers the descriptor it keeps for this, and takes
// it back (unwatch with the same descriptor) before it closes. -1 is no port.
void watch(int fd);
void unwatch(int fd);

// Writes "!" to the watched port, if any. Async-signal-safe; a QApplication::notify guard calls
// it when an exception escapes a slot, before it ends the program.
void hold_now();

}  // namespace kv::last_resort
