// A job's G-code held compactly: every line's bytes in one block and where each line ends, so
// that a long job costs about its own size. The link streams from it and the remaining-time plan
// reads it; both share one copy.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class JobLines {
public:
    JobLines() = default;
    // The lines as UTF-8, blank ones (nothing but white space) dropped.
    explicit JobLines(const QStringList& lines);

    // Room for a job of about this many bytes and lines, so that a long one does not grow by
    // doubling.
    void reserve(std::size_t bytes, std::size_t lines);
    // Adds one line (UTF-8, without its line end) unless it is blank. Throws std::length_error
    // past 4 GiB.
    void append(std::string_view line);

    int size() const { return static_cast<int>(_ends.size()); }
    bool empty() const { return _ends.empty(); }
    std::string_view at(int i) const {
        const std::uint32_t b = i == 0 ? 0u : _ends[static_cast<std::size_t>(i) - 1];
        return std::string_view(_bytes).substr(b, _ends[static_cast<std::size_t>(i)] - b);
    }
    QString text(int i) const;  // line i as the caller gave it
    // Line i as it goes to the machine: its ASCII characters (GRBL takes no others).
    std::string ascii(int i) const;

private:
    std::string _bytes;
    std::vector<std::uint32_t> _ends;  // byte offset in _bytes after each line
};

// QString::trimmed's rule for a line without a line end, on UTF-8 bytes: white space only.
bool is_blank_line(std::string_view line);

}  // namespace kv
