// libFuzzer target: any bytes as an image file, traced as kolvena-cli trace does. Reading may
// refuse it with an ImageError only; what it reads is traced into closed rings of finite points.
#include "image_trace.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {
// Larger images are valid but slow to explore; the size guard itself is a unit test's job.
constexpr int MAX_SIDE = 300;

// The reader takes a file: each input is written to one of this process's own, removed again
// before the next input comes, so that no run leaves files behind.
const std::string& scratch() {
    static const std::string p =
        (std::filesystem::temp_directory_path() / ("kolvena-fuzz-trace-" + std::to_string(::getpid()) + ".img")).string();
    return p;
}

struct ScratchFile {
    ~ScratchFile() { std::remove(scratch().c_str()); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QBuffer buf(&bytes);
    QImageReader probe(&buf);
    const QSize declared = probe.size();
    if (!declared.isValid() || declared.width() > MAX_SIDE || declared.height() > MAX_SIDE) return 0;
    const ScratchFile written;
    if (std::FILE* f = std::fopen(scratch().c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    // The settings from the last byte, so that the corpus explores them too.
    kv::TraceSettings s;
    const std::uint8_t k = size ? data[size - 1] : 0;
    s.source = kv::SOURCES[k % 4].key;
    s.invert = k & 4;
    s.smooth = (k >> 3) % 5;
    s.threshold = 1 + (k * 37) % 254;
    try {
        const kv::Polylines rings = kv::trace_file(scratch(), s);
        for (const kv::Polyline& r : rings) {
            if (r.size() < 4 || !kv::is_closed(r)) std::abort();
            for (const kv::Point& q : r)
                if (!std::isfinite(q.x) || !std::isfinite(q.y)) std::abort();
        }
    } catch (const kv::ImageError&) {
    }
    return 0;
}
