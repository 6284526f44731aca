// The benchmarks' large drawing: an SVG of 20,000 paths of cubic curves, each crossing itself
// once (about 10 MB), written to the temporary folder.
#pragma once

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace kv::bench {

inline std::string big_svg_file() {
    const auto path = std::filesystem::temp_directory_path() / "kolvena_bench_20k.svg";
    std::ofstream out(path);
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2000mm\" height=\"2000mm\" viewBox=\"0 0 2000 2000\">\n";
    char buf[256];
    for (int i = 0; i < 20000; ++i) {
        const double x = (i % 140) * 14.0 + 2, y = (i / 140) * 14.0 + 2;
        out << "<path style=\"fill:none;stroke:#000000;stroke-width:0.1\" d=\"M " << x << " " << y;
        for (int k = 0; k < 7; ++k) {
            const double a = 2 * M_PI * k / 7, b = 2 * M_PI * (k + 1) / 7;
            std::snprintf(buf, sizeof buf, " C %.6f %.6f %.6f %.6f %.6f %.6f", x + 5 + 6 * std::cos(a + 0.2),
                          y + 5 + 6 * std::sin(a + 0.2), x + 5 + 6 * std::cos(b - 0.2), y + 5 + 6 * std::sin(b - 0.2),
                          x + 5 + 5 * std::cos(b), y + 5 + 5 * std::sin(b));
            out << buf;
        }
        out << " Z\"/>\n";
    }
    out << "</svg>\n";
    return path.string();
}

}  // namespace kv::bench
