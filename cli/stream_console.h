// kolvena-cli stream's terminal: keys typed during a job (without waiting and without echo,
// when standard input is a terminal) and the progress line on standard error (one line
// redrawn in place on a terminal, otherwise a line at most once a second).
#pragma once

#include <iosfwd>
#include <string>

namespace kv::cli {

class TerminalKeys {
public:
    TerminalKeys();   // takes the keys only when standard input is a terminal
    ~TerminalKeys();  // gives the terminal back as it was
    TerminalKeys(const TerminalKeys&) = delete;
    TerminalKeys& operator=(const TerminalKeys&) = delete;

    bool active() const { return active_; }
    std::string take();  // the keys typed since the last call; never waits

private:
    bool active_ = false;
    struct Saved;
    Saved* saved_ = nullptr;
};

class ProgressLine {
public:
    ProgressLine(std::ostream& out, bool terminal);
    static bool stderr_is_terminal();

    // Shows text; off a terminal only when a second has passed since the last line (or force).
    void show(const std::string& text, double now_s, bool force = false);
    // On a terminal: wipes the line so that other output can be printed, then puts it back.
    void hide();
    void restore();
    void finish();  // on a terminal: ends the line, so that what follows starts fresh
    // The terminal's width in characters, 0 off a terminal (no limit).
    std::size_t columns() const;

private:
    std::ostream& out_;
    bool terminal_;
    std::string text_;      // what the line shows, or would show
    std::size_t drawn_ = 0; // characters on the terminal line now
    double last_ = -1e300;  // s, the last line off a terminal
    std::string printed_;   // the last line off a terminal
    void draw();
};

}  // namespace kv::cli
