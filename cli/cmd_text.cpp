// kolvena-cli text: the outlines of a text record, made by the same text tool as the window's
// text dialog, printed as `import` prints a drawing's contours.
#include "cli.h"
#include "text_input.h"

#include "text_tool.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>

namespace {

int run(const std::vector<std::string>& args) {
    std::string path;
    bool json = false;
    for (const std::string& a : args) {
        if (a == "--json")
            json = true;
        else if (!a.empty() && a[0] == '-')
            throw kv::cli::UsageError{"unknown option " + a};
        else if (path.empty())
            path = a;
        else
            throw kv::cli::UsageError{"only one record at a time"};
    }
    if (path.empty()) throw kv::cli::UsageError{"no record given"};

    const kv::Params rec = kv::cli::read_text_file(path);
    kv::cli::ensure_gui_app();
    const kv::Polylines polys = kv::make_text_polys(rec);
    const double baseline = kv::text_baseline(rec);
    if (json) {
        nlohmann::json out = {{"polylines", nlohmann::json::array()}, {"baseline", baseline}};
        for (const kv::Polyline& p : polys) {
            nlohmann::json line = nlohmann::json::array();
            for (const kv::Point& q : p) line.push_back({q.x, q.y});
            out["polylines"].push_back(std::move(line));
        }
        std::cout << out.dump() << "\n";
        return 0;
    }
    std::size_t closed = 0;
    for (const kv::Polyline& p : polys) closed += kv::is_closed(p);
    const kv::Box b = kv::bbox(polys);
    char box[160];
    std::snprintf(box, sizeof box, "%.3f %.3f - %.3f %.3f mm (%.3f x %.3f mm)", b.minx, b.miny, b.maxx, b.maxy,
                  b.maxx - b.minx, b.maxy - b.miny);
    char base[48];
    std::snprintf(base, sizeof base, "%.3f mm", baseline);
    std::cout << "contours: " << polys.size() << "\nclosed: " << closed << "\nbaseline: " << base
              << "\nbounding box: " << box << "\n";
    return 0;
}

const bool registered = kv::cli::add({"text", "PARAMS.json [--json]",
                                      "outlines a text record (as a project stores it) and prints its contours "
                                      "(summary or JSON)",
                                      run});

}  // namespace
