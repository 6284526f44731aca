// How import, trace and text read their one input and print contours: the polylines as JSON,
// the count of closed ones and the bounding box as readable ranges.
#pragma once

#include "cli.h"
#include "gcode.h"
#include "geometry.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace kv::cli {

struct OneInput {
    std::string path;
    bool json = false;
};

// "INPUT [--json]" plus the command's own options: extra(args, i) takes args[i] (advancing i
// past a value) and returns true, or returns false for an option it does not know.
template <class Extra>
OneInput one_input(const std::vector<std::string>& args, const char* too_many, const char* none, Extra&& extra) {
    OneInput in;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--json")
            in.json = true;
        else if (extra(args, i))
            continue;
        else if (!a.empty() && a[0] == '-')
            throw UsageError{"nepoznata opcija " + a};
        else if (in.path.empty())
            in.path = a;
        else
            throw UsageError{too_many};
    }
    if (in.path.empty()) throw UsageError{none};
    return in;
}

inline OneInput one_input(const std::vector<std::string>& args, const char* too_many, const char* none) {
    return one_input(args, too_many, none, [](const std::vector<std::string>&, std::size_t&) { return false; });
}

// [[[x, y], ...], ...]
inline nlohmann::json polylines_json(const Polylines& polys) {
    nlohmann::json out = nlohmann::json::array();
    for (const Polyline& p : polys) {
        nlohmann::json line = nlohmann::json::array();
        for (const Point& q : p) line.push_back({q.x, q.y});
        out.push_back(std::move(line));
    }
    return out;
}

inline std::size_t closed_count(const Polylines& polys) {
    std::size_t n = 0;
    for (const Polyline& p : polys) n += is_closed(p);
    return n;
}

// "x MIN ... MAX, y MIN ... MAX mm (W x H mm)": three decimals, never "-0.000", any locale.
inline std::string box_text(const Polylines& polys) {
    const Box b = bbox(polys);
    return "x " + _f(b.minx) + " ... " + _f(b.maxx) + ", y " + _f(b.miny) + " ... " + _f(b.maxy) + " mm (" +
           _f(b.maxx - b.minx) + " x " + _f(b.maxy - b.miny) + " mm)";
}

}  // namespace kv::cli
