// The terminal side of kolvena-cli stream, POSIX and Windows.
#include "stream_console.h"

#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <conio.h>
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace kv::cli {

#ifdef _WIN32

// Empty because _getch reads without echo and leaves no console mode to put back; saved_ stays
// null here.
struct TerminalKeys::Saved {};

TerminalKeys::TerminalKeys() { active_ = _isatty(_fileno(stdin)) != 0; }
TerminalKeys::~TerminalKeys() = default;

// _kbhit is asked before every _getch, which would otherwise wait for a key.
std::string TerminalKeys::take() {
    std::string keys;
    while (active_ && _kbhit()) keys += static_cast<char>(_getch());
    return keys;
}

static std::size_t terminal_width() {
    // The window's edges are inclusive, hence the + 1: columns 0 to 79 are 80 wide. The call fails
    // when standard error is not a console, and 80 is assumed.
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
        return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
    return 80;
}

bool ProgressLine::stderr_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

#else

struct TerminalKeys::Saved {
    termios mode;
};

TerminalKeys::TerminalKeys() {
    if (!isatty(STDIN_FILENO)) return;
    termios mode{};
    if (tcgetattr(STDIN_FILENO, &mode) != 0) return;
    // Kept before the mode is altered, so that the destructor has the user's own settings to
    // restore.
    saved_ = new Saved{mode};
    // Keys one at a time, not echoed; Ctrl+C still raises SIGINT.
    mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // With both at 0, read returns at once with 0 bytes when no key is waiting. The loop in take
    // relies on this to end.
    mode.c_cc[VMIN] = 0;
    mode.c_cc[VTIME] = 0;
    active_ = tcsetattr(STDIN_FILENO, TCSANOW, &mode) == 0;
}

TerminalKeys::~TerminalKeys() {
    // saved_ is null when standard input was no terminal or its mode could not be read; then
    // nothing was changed.
    if (saved_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_->mode);
    delete saved_;
}

std::string TerminalKeys::take() {
    std::string keys;
    // Piped or redirected input is left unread, and a read on it could wait.
    if (!active_) return keys;
    char buf[64];
    ssize_t n;
    while ((n = ::read(STDIN_FILENO, buf, sizeof buf)) > 0) keys.append(buf, static_cast<std::size_t>(n));
    return keys;
}

static std::size_t terminal_width() {
    winsize ws{};
    // Some terminals report 0 columns, which counts as unknown. The width is asked anew on every
    // draw, so a resized window is followed.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
}

bool ProgressLine::stderr_is_terminal() { return isatty(STDERR_FILENO) != 0; }

#endif

ProgressLine::ProgressLine(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}

std::size_t ProgressLine::columns() const { return terminal_ ? terminal_width() : 0; }

void ProgressLine::draw() {
    // One character short of the width: a full row would wrap, and "\r" goes back one row only.
    std::size_t width = terminal_width();
    std::string shown = text_.substr(0, width > 1 ? width - 1 : 0);
    // Blanks cover what a longer previous text left behind: after 30 characters, a text of 25 gets
    // 5 spaces. The text is then written again so that the cursor rests at its end.
    std::string pad(drawn_ > shown.size() ? drawn_ - shown.size() : 0, ' ');
    out_ << '\r' << shown << pad << '\r' << shown << std::flush;
    drawn_ = shown.size();
}

void ProgressLine::show(const std::string& text, double now_s, bool force) {
    text_ = text;
    if (terminal_) return draw();
    // last_ starts far in the past, so the first text is printed at once. force lifts only the
    // one-second limit; a text equal to the last printed one is still skipped.
    if ((force || now_s - last_ >= 1.0) && text != printed_) {
        out_ << text << std::endl;
        printed_ = text;
        last_ = now_s;
    }
}

void ProgressLine::hide() {
    if (!terminal_ || drawn_ == 0) return;
    out_ << '\r' << std::string(drawn_, ' ') << '\r' << std::flush;
    // text_ is kept for restore; drawn_ at 0 records that the row is blank, so a second hide
    // writes nothing.
    drawn_ = 0;
}

void ProgressLine::restore() {
    if (terminal_ && !text_.empty()) draw();
}

void ProgressLine::finish() {
    if (terminal_ && drawn_ > 0) out_ << std::endl;
    drawn_ = 0;
    // With no text left, a later restore draws nothing until the next show.
    text_.clear();
}

}  // namespace kv::cli
