// kolvena-cli trace: an image traced into contours in mm exactly as the trace dialog gives them
// with the same settings, printed as import prints a drawing.
#include "cli.h"
#include "trace_options.h"

#include "image_trace.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>

namespace {

int run(const std::vector<std::string>& args) {
    std::string path;
    bool json = false;
    kv::TraceSettings s;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--json")
            json = true;
        else if (kv::cli::trace_option(args, i, s))
            continue;
        else if (!a.empty() && a[0] == '-')
            throw kv::cli::UsageError{"unknown option " + a};
        else if (path.empty())
            path = a;
        else
            throw kv::cli::UsageError{"only one image at a time"};
    }
    if (path.empty()) throw kv::cli::UsageError{"no image given"};

    kv::Polylines polys;
    try {
        polys = kv::trace_file(path, s);
    } catch (const kv::ImageError& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    if (json) {
        nlohmann::json out = {{"polylines", nlohmann::json::array()}};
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
    std::cout << "contours: " << polys.size() << "\nclosed: " << closed << "\nbounding box: " << box << "\n";
    if (polys.empty()) std::cerr << "no shape found: try another --threshold or --source\n";
    return 0;
}

const std::string usage = std::string("IMAGE ") + kv::cli::TRACE_USAGE + " [--json]";

const bool registered = kv::cli::add({"trace", usage.c_str(),
                                      "traces a bitmap image into contours in mm, as the image dialog does "
                                      "(summary or JSON)",
                                      run});

}  // namespace
