// kolvena-cli import: reads a drawing exactly as the window's open command does and prints
// what came out, as a summary or as JSON.
#include "cli.h"

#include "gcode.h"
#include "import.h"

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
            throw kv::cli::UsageError{"nepoznata opcija " + a};
        else if (path.empty())
            path = a;
        else
            throw kv::cli::UsageError{"samo eden fajl odednas"};
    }
    if (path.empty()) throw kv::cli::UsageError{"nema fajl"};

    kv::Polylines polys;
    try {
        polys = kv::load_file(path);
    } catch (const kv::ImportError& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    if (json) {
        nlohmann::json out = {{"polylines", nlohmann::json::array()}, {"dropped", kv::last_dropped()}};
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
    using kv::_f;  // three decimals, never "-0.000", whatever the locale
    const std::string box = "x " + _f(b.minx) + " ... " + _f(b.maxx) + ", y " + _f(b.miny) + " ... " + _f(b.maxy) +
                            " mm (" + _f(b.maxx - b.minx) + " x " + _f(b.maxy - b.miny) + " mm)";
    std::cout << "konturi: " << polys.size() << "\nzatvoreni: " << closed << "\nignorirani otvoreni linii: " << kv::last_dropped()
              << "\ngranici: " << box << "\n";
    return 0;
}

const bool registered = kv::cli::add(
    {"import", "FILE [--json]", "go cita SVG ili DXF crtezot kako prozorecot i gi pecati konturite (pregled ili JSON)", run,
     "Opcii:\n"
     "  --json   konturite kako JSON {\"polylines\": [[[x, y], ...], ...], \"dropped\": n}\n"
     "           (standardno: kratok pregled so brojot na konturi i granicite vo mm)\n"});

}  // namespace
