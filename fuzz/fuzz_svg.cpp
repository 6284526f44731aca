// libFuzzer target: any bytes as a SVG file. The reader may refuse them with an ImportError
// and nothing else; what it accepts goes on through joining and simplification.
#include "import.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const kv::Polylines raw = kv::parse_svg(std::string(reinterpret_cast<const char*>(data), size));
        kv::simplify(kv::join_polylines(raw));
    } catch (const kv::ImportError&) {
    }
    return 0;
}
