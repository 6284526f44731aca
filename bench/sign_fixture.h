// The benchmarks' sign: capital letters with holes (DejaVu Sans outlines stored in
// bench/data/letters.txt), 100 mm tall, 30 to a row, as a shop would cut a large sign.
#pragma once

#include "geometry.h"

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv::bench {

struct Glyph {
    double advance = 0.0;  // mm
    Polylines rings;
};

inline std::map<char, Glyph> load_letters() {
    std::ifstream in(std::string(KOLVENA_BENCH_DATA) + "/letters.txt");
    if (!in) throw std::runtime_error("bench/data/letters.txt is missing");
    std::map<char, Glyph> out;
    Glyph* cur = nullptr;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        if (line.rfind("letter ", 0) == 0) {
            std::string word;
            char ch = 0;
            s >> word >> ch;
            cur = &out[ch];
            s >> cur->advance;
            continue;
        }
        Polyline ring;
        double x = 0, y = 0;
        while (s >> x >> y) ring.push_back({x, y});
        if (cur) cur->rings.push_back(std::move(ring));
    }
    return out;
}

// n letters of "ABDOPQR" in rows of 30, 130 mm apart, from (20, 20) mm, each letter's rings
// on their own.
inline std::vector<Polylines> sign_letters(int n) {
    static const std::map<char, Glyph> letters = load_letters();
    const std::string text = "ABDOPQR";
    std::vector<Polylines> out;
    double x = 20.0;
    for (int i = 0; i < n; ++i) {
        if (i % 30 == 0) x = 20.0;
        const double y = 20.0 + 130.0 * (i / 30);
        const Glyph& g = letters.at(text[static_cast<std::size_t>(i) % text.size()]);
        Polylines rings;
        for (Polyline p : g.rings) {
            for (Point& q : p) q = {q.x + x, q.y + y};
            rings.push_back(std::move(p));
        }
        out.push_back(std::move(rings));
        x += g.advance;
    }
    return out;
}

// The same letters as one list of rings.
inline Polylines sign(int n) {
    Polylines out;
    for (Polylines& letter : sign_letters(n))
        for (Polyline& p : letter) out.push_back(std::move(p));
    return out;
}

}  // namespace kv::bench
