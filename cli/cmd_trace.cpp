// kolvena-cli trace: an image traced into contours in mm exactly as the trace dialog gives them
// with the same settings, printed as import prints a drawing.
#include "cli.h"
#include "trace_options.h"

#include "gcode.h"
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
            throw kv::cli::UsageError{"nepoznata opcija " + a};
        else if (path.empty())
            path = a;
        else
            throw kv::cli::UsageError{"samo edna slika odednas"};
    }
    if (path.empty()) throw kv::cli::UsageError{"nema slika"};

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
    using kv::_f;  // three decimals, never "-0.000", whatever the locale
    const std::string box = "x " + _f(b.minx) + " ... " + _f(b.maxx) + ", y " + _f(b.miny) + " ... " + _f(b.maxy) +
                            " mm (" + _f(b.maxx - b.minx) + " x " + _f(b.maxy - b.miny) + " mm)";
    std::cout << "konturi: " << polys.size() << "\nzatvoreni: " << closed << "\ngranici: " << box << "\n";
    if (polys.empty()) std::cerr << "Nema forma - promeni go pragot (--threshold) ili --source.\n";
    return 0;
}

const std::string usage = std::string("IMAGE ") + kv::cli::TRACE_USAGE + " [--json]";
const std::string help = std::string("Opcii (kako vo prozorecot \"Kontura od slika\"; vrednostite nadvor od opsegot "
                                     "se odbivaat):\n") +
                         kv::cli::TRACE_HELP +
                         "  --json                  konturite kako JSON {\"polylines\": [[[x, y], ...], ...]}\n"
                         "                          (standardno: kratok pregled so brojot na konturi i granicite vo mm)\n";

const bool registered =
    kv::cli::add({"trace", usage.c_str(),
                  "ja pretvora slikata vo konturi vo mm kako prozorecot za sliki i gi pecati (pregled ili JSON)", run,
                  help.c_str()});

}  // namespace
