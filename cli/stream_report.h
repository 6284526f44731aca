// What kolvena-cli stream says about the machine: the progress line (state and position first,
// cut to the terminal's width field by field) and, after a cut that ended early, where the wire
// stands and the command that continues the cut from there.
#pragma once

#include <QString>

#include <cstddef>
#include <string>

namespace kv {
class JobEta;
}

namespace kv::cli {

struct Machine {
    QString state = QStringLiteral("?");
    double x = 0.0, y = 0.0;  // work position, mm
    bool has_pos = false;     // false: unknown ("X ? Y ?")
};

// The progress line. width is the terminal's (the line stays one character shorter, whole
// fields only), 0 for no limit.
std::string progress_text(int sent, int total, const JobEta& eta, double t, const Machine& m, int feed,
                          std::size_t width);

// "Zicata zastana kaj X {x} Y {y} (linija {n})."
std::string stop_text(double x, double y, int line);

// The command that continues the cut of the program `file` (its bytes: content) from (x, y)
// after program line `line`: the gcode command that wrote it when it is recorded with the file,
// the file named otherwise.
std::string continue_text(const std::string& file, const std::string& content, double x, double y, int line);
// The same with the file's bytes read from disk in pieces.
std::string continue_text(const std::string& file, double x, double y, int line);

}  // namespace kv::cli
