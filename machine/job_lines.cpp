// A job's lines in one block of bytes.
#include "job_lines.h"

#include <limits>
#include <stdexcept>

namespace kv {

// Packs the lines end to end in _bytes with no separator, while _ends marks where each one stops.
// Adding goes through append, which skips blank lines; reading goes through at(), which needs i
// from 0 to size() - 1.
JobLines::JobLines(const QStringList& lines) {
    std::size_t bytes = 0;
    // Counts UTF-16 units, so text beyond ASCII may still outgrow this reserve.
    for (const QString& l : lines) bytes += static_cast<std::size_t>(l.size());
    reserve(bytes, static_cast<std::size_t>(lines.size()));
    for (const QString& l : lines)
        if (!l.trimmed().isEmpty()) append(l.toUtf8().toStdString());
}

void JobLines::reserve(std::size_t bytes, std::size_t lines) {
    _bytes.reserve(bytes);
    _ends.reserve(lines);
}

void JobLines::append(std::string_view line) {
    if (is_blank_line(line)) return;
    // Offsets are 32-bit; checking before either member changes leaves the job intact when this
    // throws.
    if (_bytes.size() + line.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("G-kodot e pogolem od 4 GB");
    _bytes.append(line);
    _ends.push_back(static_cast<std::uint32_t>(_bytes.size()));
}

QString JobLines::text(int i) const {
    const std::string_view l = at(i);
    return QString::fromUtf8(l.data(), static_cast<int>(l.size()));
}

std::string JobLines::ascii(int i) const {
    std::string out;
    const std::string_view l = at(i);
    out.reserve(l.size() + 1);
    // Every byte of a multi-byte UTF-8 character is 0x80 or above, so such characters vanish
    // whole.
    for (char c : l)
        if (static_cast<unsigned char>(c) < 0x80) out += c;
    return out;
}

bool is_blank_line(std::string_view line) {
    // QChar::isSpace below U+0080; the others (U+0085, U+00A0, U+2000..., U+3000) in UTF-8.
    std::size_t i = 0;
    while (i < line.size()) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c == ' ' || (c >= '\t' && c <= '\r')) {
            ++i;
            continue;
        }
        if (c < 0x80) return false;
        // The lead byte gives the length: 0xE2 opens three bytes, as in U+2003.
        std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        if (i + n > line.size()) return false;
        const QString ch = QString::fromUtf8(line.data() + i, static_cast<int>(n));
        if (ch.size() != 1 || !ch.at(0).isSpace()) return false;
        i += n;
    }
    return true;
}

}  // namespace kv
