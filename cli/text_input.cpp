// Reads text records for kolvena-cli and provides the font machinery they need.
#include "text_input.h"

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
}  // namespace

Params read_text_file(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) throw std::runtime_error("ne mozam da go procitam " + path + ": " + ec.message());
    if (size > MAX_RECORD_BYTES) throw std::runtime_error(path + " is too large for a text record");
    std::ifstream f(path, std::ios::binary);
    std::stringstream buf;
    buf << f.rdbuf();
    if (!f) throw std::runtime_error("ne mozam da go procitam " + path);
    Params rec;
    try {
        rec = parse_json(buf.str());  // depth-limited: the copy below recurses
    } catch (const RecordError& e) {
        throw std::runtime_error(path + ": " + e.what());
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
