// kolvena-cli text: the outlines of a text record, made by the same text tool as the window's
// text dialog, printed as `import` prints a drawing's contours.
#include "cli.h"
#include "contour_output.h"

#include "gcode.h"
#include "text_input.h"

#include "text_tool.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>

namespace {

int run(const std::vector<std::string>& args) {
    const auto [path, json] = kv::cli::one_input(args, "samo eden zapis odednas", "nema zapis za tekst");

    const kv::Params rec = kv::cli::read_text_file(path);
    kv::cli::ensure_gui_app();
    const kv::Polylines polys = kv::make_text_polys(rec);
    const double baseline = kv::text_baseline(rec);
    if (json) {
        const nlohmann::json out = {{"polylines", kv::cli::polylines_json(polys)}, {"baseline", baseline}};
        std::cout << out.dump() << "\n";
        return 0;
    }
    std::cout << "konturi: " << polys.size() << "\nzatvoreni: " << kv::cli::closed_count(polys)
              << "\nosnovna linija: y " << kv::_f(baseline) << " mm\ngranici: " << kv::cli::box_text(polys) << "\n";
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
