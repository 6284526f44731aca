// libFuzzer target: any bytes as a text record file (kolvena-cli text, gcode --text). Reading
// goes through the depth-limited JSON reader and the record check, which may refuse it only
// with their own errors; a record that passes reads back unchanged when read again.
#include "project_file.h"
#include "record_reader.h"
#include "text_tool.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kv::Params rec;
    try {
        rec = kv::parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const kv::RecordError&) {
        return 0;
    }
    if (rec.is_object() && rec.contains("text") && rec["text"].is_object()) rec = rec["text"];
    kv::TextParams p;
    try {
        p = kv::read_text_params(rec);
    } catch (const kv::TextError&) {
        return 0;
    }
    if (kv::read_text_params(p) != p) std::abort();
    // What a project stores must pass the project reader's own check of text records.
    try {
        kv::check_text_params(p);
    } catch (const kv::RecordError&) {
        std::abort();
    }
    return 0;
}
