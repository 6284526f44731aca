/*
 * Prepares and checks command-line input: it separates option names from values, words number
 * errors, tests baud rates, G-code lines and input files, and filters one kind of Qt warning. The
 * functions do not call one another, except that quiet_qt_notices installs filter_notice. Those
 * two share g_previous, the handler that receives what the filter lets through.
 */
#include "arguments.h"

#include "system_text.h"

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace kv::cli {

std::vector<std::string> split_option_values(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    out.reserve(args.size());
    for (const std::string& a : args) {
        const std::size_t eq = a.find('=');
        // Only the first '=' splits, so "--a=b=c" gives "--a" and "b=c", and "--a=" gives an empty
        // value. The name needs at least one character: "--=x" stays whole.
        if (a.rfind("--", 0) == 0 && eq != std::string::npos && eq > 2) {
            out.push_back(a.substr(0, eq));
            out.push_back(a.substr(eq + 1));
        } else {
            out.push_back(a);
        }
    }
    return out;
}

std::string not_a_number(const std::string& opt, const std::string& text) {
    std::string msg = opt + ": '" + text + "' ne e broj";
    std::string dotted = text;
    std::replace(dotted.begin(), dotted.end(), ',', '.');
    double v = 0.0;
    const char* end = dotted.data() + dotted.size();
    const auto [p, ec] = std::from_chars(dotted.data(), end, v);
    // The hint appears only when the comma was the sole obstacle: "2,5" suggests 2.5, but
    // "1,000,5" becomes "1.000.5", where parsing stops before the end.
    if (dotted != text && ec == std::errc() && p == end && std::isfinite(v)) msg += " (koristi tocka: " + dotted + ")";
    return msg;
}

bool standard_baud(int baud) {
    return std::find(std::begin(STANDARD_BAUDS), std::end(STANDARD_BAUDS), baud) != std::end(STANDARD_BAUDS);
}

std::string standard_bauds_text() {
    std::string out;
    for (int b : STANDARD_BAUDS) out += (out.empty() ? "" : ", ") + std::to_string(b);
    return out;
}

bool is_gcode_line(std::string_view line) {
    // Comments in brackets and after ';' go, as GRBL drops them; blanks do not count.
    std::string words;
    int depth = 0;
    for (char c : line) {
        // Inside brackets ';' is comment text, so "(a;b)G0" still yields G0. A stray ')' is kept
        // and fails the letter test below.
        if (c == ';' && depth == 0) break;
        if (c == '(') ++depth;
        else if (c == ')' && depth > 0) --depth;
        else if (depth == 0 && !std::isspace(static_cast<unsigned char>(c))) words += c;
    }
    if (words.empty()) return false;
    if (words[0] == '$') return true;
    // Words: a letter, then a signed number with at least one digit.
    std::size_t i = 0;
    while (i < words.size()) {
        if (!std::isalpha(static_cast<unsigned char>(words[i]))) return false;
        ++i;
        if (i < words.size() && (words[i] == '-' || words[i] == '+')) ++i;
        bool digit = false;
        for (; i < words.size() && (std::isdigit(static_cast<unsigned char>(words[i])) || words[i] == '.'); ++i)
            digit = digit || words[i] != '.';
        if (!digit) return false;
    }
    return true;
}

void check_input_file(const std::string& path) {
    const auto fail = [&](const std::string& why) { throw std::runtime_error("ne mozam da go procitam " + path + ": " + why); };
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    if (ec) fail(system_text(ec));
    if (std::filesystem::is_directory(st)) fail(system_text(EISDIR));
    // Checked before opening, since opening a pipe that has no writer would block.
    if (!std::filesystem::is_regular_file(st)) fail("ova ne e obicen fajl (na primer cevka ili ured)");
    // fopen need not set errno on failure; clearing it keeps an older error from being reported as
    // the reason.
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) fail(errno != 0 ? system_text(errno) : "fajlot ne moze da se otvori");
    std::fclose(f);
}

namespace {
QtMessageHandler g_previous = nullptr;

void filter_notice(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
    // Qt's word that it made its own runtime folder: nothing the user can act on here.
    if (type == QtWarningMsg && msg.startsWith(QLatin1String("QStandardPaths: "))) return;
    if (g_previous) g_previous(type, ctx, msg);
    else std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
}
}  // namespace

void quiet_qt_notices() {
    const QtMessageHandler previous = qInstallMessageHandler(filter_notice);
    // On a second call the handler returned is filter_notice itself; storing that would make it
    // call itself endlessly.
    if (previous != filter_notice) g_previous = previous;
}

}  // namespace kv::cli
