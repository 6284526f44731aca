// kolvena-cli stream's texts about the machine and the job.
#include "stream_report.h"

#include "job_eta.h"
#include "port_options.h"
#include "program_origin.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

namespace kv::cli {
namespace {

std::string mm(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v == 0.0 ? 0.0 : v);  // no "-0.00"
    return buf;
}

}  // namespace

// The percentage comes from the planned time when there is one, else from the lines sent, and is
// 100 for a job without lines. The product is taken in long long because sent * 100 would overflow
// an int beyond about 21 million lines. A width of 0 means no limit, as ProgressLine::columns
// returns off a terminal.
std::string progress_text(int sent, int total, const JobEta& eta, double t, const Machine& m, int feed,
                          std::size_t width) {
    // Of the planned cutting time when the job has one: lines run ahead of the wire by a planner.
    int pct = eta.planned_total() > 0.0 ? static_cast<int>(eta.done_fraction() * 100.0)
              : total > 0             ? static_cast<int>(static_cast<long long>(sent) * 100 / total)
                                      : 100;
    const char* name = state_name(m.state);
    // A state word without a known name is shown as the machine sent it.
    std::string head = name ? name : m.state.toStdString();
    head += m.has_pos ? " X " + mm(m.x) + " Y " + mm(m.y) : std::string(" X ? Y ?");
    char buf[160];
    std::vector<std::string> fields{head};
    std::snprintf(buf, sizeof buf, "%d%%", pct);
    fields.emplace_back(buf);
    fields.push_back(format_duration(std::floor(eta.elapsed(t))).toStdString() + " pominato, " +
                     eta.remaining_text(t).toStdString());
    std::snprintf(buf, sizeof buf, "brzina %d%%", feed);
    fields.emplace_back(buf);
    std::snprintf(buf, sizeof buf, "%d/%d linii", sent, total);
    fields.emplace_back(buf);
    // Most wanted first; a narrow terminal loses whole fields from the end.
    std::string text;
    for (const std::string& f : fields) {
        std::string next = text.empty() ? f : text + " | " + f;
        // The + 1 leaves the last column free, as ProgressLine::draw does: a width of 80 admits 79
        // characters. The first field is kept even when it is too wide. Stopping at the first
        // field that does not fit, rather than skipping it, keeps the order of importance.
        if (width > 0 && next.size() + 1 > width && !text.empty()) break;
        text = next;
    }
    return text;
}

std::string stop_text(double x, double y, int line) {
    return "Zicata zastana kaj X " + mm(x) + " Y " + mm(y) + " (linija " + std::to_string(line) + ").";
}

namespace {

// origin: the arguments recorded with the program, if they are.
std::string continue_with(const std::string& file, const std::optional<std::vector<std::string>>& origin, double x,
                          double y, int line) {
    const std::string tail = " --from " + mm(x) + "," + mm(y) + " --from-line " + std::to_string(line);
    // Without a matching record the original arguments are unknown, so the user gets a template
    // with places for the inputs and the output.
    if (!origin)
        return "Za da prodolzis: kolvena-cli gcode <vleznite fajlovi i opcii so koi e napraven " + file + ">" + tail +
               " -o OSTATOK.nc";
    std::filesystem::path rest(file);
    // The rest goes beside the original under its own name, so the stopped program is not
    // overwritten: krilo.nc gives krilo-prodolzi.nc. Only the last extension is dropped, so a.b.nc
    // gives a.b-prodolzi.nc.
    rest.replace_filename(rest.stem().string() + "-prodolzi.nc");
    std::string cmd = "Za da prodolzis: kolvena-cli gcode";
    // Quoted one by one, so that a path with spaces is still one argument when the line is pasted
    // into a shell.
    for (const std::string& a : *origin) cmd += " " + shell_quote(a);
    return cmd + tail + " -o " + shell_quote(rest.string());
}

}  // namespace

// For a caller that already holds the program's bytes; the record is checked against content, not
// against the file as it is on disk now.
std::string continue_text(const std::string& file, const std::string& content, double x, double y, int line) {
    return continue_with(file, read_origin(file, content), x, y, line);
}

std::string continue_text(const std::string& file, double x, double y, int line) {
    return continue_with(file, read_origin(file), x, y, line);
}

}  // namespace kv::cli
