// The dying program's last words: the machine held and a crash report written when the program
// ends through a fatal signal, std::terminate or an exception that escapes an event handler.
// The report is the start-up crash report's text with the way the program ended as its error.
#pragma once

#include <QApplication>

#include <string>

namespace kv::crash_guard {

// Composes the report's text and folders now, while the program is sound (the signal handler
// may only write what is ready), and installs the last-resort handlers with the report writer.
void install();
// What the signal handler writes, for signal (0: std::terminate); composed by install.
std::string prepared_text(int signal);
// Writes the prepared report for signal with async-signal-safe calls only (mkdir, open, write,
// close); true when a folder took it. Does nothing before install.
bool write_prepared(int signal);

// The application whose event dispatch holds the machine when an exception escapes a handler:
// feed hold, crash report with the exception's text, then the program ends (exit code 1).
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};

// The escaped exception's end: hold, the prepared report with what, exit code 1.
[[noreturn]] void escaped(const std::string& what);

}  // namespace kv::crash_guard
