// libFuzzer target: any bytes as a project file (.kvn). The reader may refuse them with a
// RecordError and nothing else; a project it accepts saves to a text that reads back to the
// same project, as the fingerprint sees it.
#include "project_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kv::Project p;
    try {
        p = kv::parse_project(text);
    } catch (const kv::RecordError&) {
        return 0;
    }
    const kv::CutSettings cut = p.cut.value_or(kv::CutSettings{});
    const kv::Project back = kv::parse_project(kv::project_text(p.objects, cut));  // must not throw
    if (kv::project_fingerprint(back.objects, back.cut.value_or(kv::CutSettings{})) != kv::project_fingerprint(p.objects, cut))
        std::abort();
    // The clipboard reads the same records.
    try {
        kv::parse_records(text);
    } catch (const kv::RecordError&) {
    }
    return 0;
}
