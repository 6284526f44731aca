// Reads text records for kolvena-cli and provides the font machinery they need.
#include "text_input.h"

#include "arguments.h"
#include "system_text.h"
#include "project_file.h"
#include "text_tool.h"

#include <QGuiApplication>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace kv::cli {

namespace {
// A text record with its inserts stays far below this; anything larger is not a record.
constexpr std::uintmax_t MAX_RECORD_BYTES = 64u << 20;

// "red L, znak C" of the byte where the JSON reader stopped (1-based, as an editor counts).
std::string json_place(const std::string& text, std::size_t byte) {
    if (byte == 0 || text.empty()) return "prazen fajl";
    const std::size_t at = std::min(byte, text.size()) - 1;
    std::size_t line = 1, col = 1;
    for (std::size_t i = 0; i < at; ++i) {
        if (text[i] == '\n') ++line, col = 1;
        else ++col;
    }
    return "greska vo red " + std::to_string(line) + ", znak " + std::to_string(col);
}

}  // namespace

Params read_text_file(const std::string& path) {
    check_input_file(path);
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) throw std::runtime_error("ne mozam da go procitam " + path + ": " + system_text(ec));
    if (size > MAX_RECORD_BYTES)
        throw std::runtime_error(path + " e pregolem za zapis za tekst (poveke od " +
                                 std::to_string(MAX_RECORD_BYTES >> 20) + " MB)");
    std::ifstream f(path, std::ios::binary);
    std::stringstream buf;
    buf << f.rdbuf();
    if (!f) throw std::runtime_error("ne mozam da go procitam " + path);
    const std::string text = buf.str();
    Params rec;
    try {
        rec = parse_json(text);  // depth-limited: the copy below recurses
    } catch (const RecordError& e) {
        const std::string why = e.what();
        if (why.find("dlaboko") != std::string::npos) throw std::runtime_error(path + ": " + why);
        // Shallow enough to parse once more, for the line and character where reading stopped
        // (the library's parser and destructor do not recurse).
        try {
            [[maybe_unused]] const Params again = Params::parse(text);
        } catch (const Params::parse_error& pe) {
            throw std::runtime_error(path + " ne e JSON zapis (" + json_place(text, pe.byte) + ")");
        }
        throw std::runtime_error(path + " ne e JSON zapis (" + why + ")");
    }
    if (rec.is_object() && rec.contains("text") && rec["text"].is_object()) rec = rec["text"];
    try {
        return read_text_params(rec);
    } catch (const TextError& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
}

void ensure_gui_app() {
    if (QCoreApplication::instance()) return;
#if !defined(_WIN32) && !defined(__APPLE__)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    static int argc = 1;
    static char name[] = "kolvena-cli";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace kv::cli
