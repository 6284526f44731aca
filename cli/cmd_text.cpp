// kolvena-cli text: the outlines of a text record, made by the same text tool as the window's
// text dialog, printed as `import` prints a drawing's contours.
#include "cli.h"

#include "gcode.h"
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
            throw kv::cli::UsageError{"nepoznata opcija " + a};
        else if (path.empty())
            path = a;
        else
            throw kv::cli::UsageError{"samo eden zapis odednas"};
    }
    if (path.empty()) throw kv::cli::UsageError{"nema zapis za tekst"};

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
    using kv::_f;  // as import prints it: three decimals, never "-0.000"
    const std::string box = "x " + _f(b.minx) + " ... " + _f(b.maxx) + ", y " + _f(b.miny) + " ... " + _f(b.maxy) +
                            " mm (" + _f(b.maxx - b.minx) + " x " + _f(b.maxy - b.miny) + " mm)";
    std::cout << "konturi: " << polys.size() << "\nzatvoreni: " << closed << "\nosnovna linija: y " << _f(baseline)
              << " mm\ngranici: " << box << "\n";
    return 0;
}

const bool registered = kv::cli::add({"text", "PARAMS.json [--json]",
                                      "gi pravi konturite na zapis za tekst (kako vo proektot) i gi pecati "
                                      "(pregled ili JSON)",
                                      run,
                                      "Opcii:\n"
                                      "  --json   {\"polylines\": [[[x, y], ...], ...], \"baseline\": y} (standardno: pregled)\n"
                                      "Zapisot: text, family, bold, italic, height (1 ... 5000 mm), spacing, line, align se\n"
                                      "zadolzitelni; sym_scale, inserts, base, base_h, base_overlap, base_margin se opcionalni.\n"});

}  // namespace
