// kolvena-cli import: reads a drawing exactly as the window's open command does and prints
// what came out, as a summary or as JSON.
#include "cli.h"
#include "contour_output.h"

#include "gcode.h"
#include "import.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>

namespace {

// Loads the one named drawing and reports it in either form from the same contours and dropped
// count; results go to standard output and import errors to standard error, so piped JSON stays
// unmixed.
int run(const std::vector<std::string>& args) {
    const auto [path, json] = kv::cli::one_input(args, "samo eden fajl odednas", "nema fajl");

    // Declared outside the try block because both output branches read it afterwards.
    kv::Drawing drawing;
    try {
        drawing = kv::load_drawing(path);
    } catch (const kv::ImportError& e) {
        // Only ImportError becomes exit code 1 here; any other exception passes on to the caller.
        std::cerr << e.what() << "\n";
        return 1;
    }
    const kv::Polylines& polys = drawing.contours;
    if (json) {
        const nlohmann::json out = {{"polylines", kv::cli::polylines_json(polys)}, {"dropped", drawing.dropped}};
        std::cout << out.dump() << "\n";
        return 0;
    }
    // A drawing without contours is no error here, unlike in the gcode command: it prints
    // "konturi: 0" and still returns 0.
    std::cout << "konturi: " << polys.size() << "\nzatvoreni: " << kv::cli::closed_count(polys)
              << "\nignorirani otvoreni linii: " << drawing.dropped << "\ngranici: " << kv::cli::box_text(polys)
              << "\n";
    return 0;
}

// Command keeps bare pointers, which string literals satisfy for the whole run.
const bool registered = kv::cli::add(
    {"import", "FILE [--json]", "go cita SVG ili DXF crtezot kako prozorecot i gi pecati konturite (pregled ili JSON)", run,
     "Opcii:\n"
     "  --json   konturite kako JSON {\"polylines\": [[[x, y], ...], ...], \"dropped\": n}\n"
     "           (standardno: kratok pregled so brojot na konturi i granicite vo mm)\n"});

}  // namespace
