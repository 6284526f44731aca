// kolvena-cli trace: an image traced into contours in mm exactly as the trace dialog gives them
// with the same settings, printed as import prints a drawing.
#include "arguments.h"
#include "cli.h"
#include "contour_output.h"
#include "trace_options.h"

#include "gcode.h"
#include "image_trace.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>

namespace {

// Returns the exit code: 1 when the image cannot be traced, 0 otherwise, even when no contour was
// found. A UsageError from the option parsing is not caught here; it travels up to main, which
// adds the usage line.
int run(const std::vector<std::string>& args) {
    kv::TraceSettings s;
    const auto [path, json] = kv::cli::one_input(args, "samo edna slika odednas", "nema slika",
                                                 [&s](const std::vector<std::string>& a, std::size_t& i) {
                                                     // Fills s as a side effect while one_input returns
                                                     // only the path and the flag, so s must outlive this
                                                     // call and is complete only after it.
                                                     return kv::cli::trace_option(a, i, s);
                                                 });

    kv::cli::check_input_file(path);
    kv::Polylines polys;
    try {
        polys = kv::trace_file(path, s);
    } catch (const kv::ImageError& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    // Scripts get pure JSON: with no contours the array is simply empty, and the hint below is not
    // printed.
    if (json) {
        std::cout << nlohmann::json{{"polylines", kv::cli::polylines_json(polys)}}.dump() << "\n";
        return 0;
    }
    std::cout << "konturi: " << polys.size() << "\nzatvoreni: " << kv::cli::closed_count(polys)
              << "\ngranici: " << kv::cli::box_text(polys) << "\n";
    if (polys.empty()) std::cerr << "Nema forma - promeni go pragot (--threshold) ili --source.\n";
    return 0;
}

// usage and help must stay above registered: variables in one file are initialised in order of
// definition, and add receives pointers into these two strings.
const std::string usage = std::string("IMAGE ") + kv::cli::TRACE_USAGE + " [--json]";
const std::string help = std::string("Opcii (kako vo prozorecot \"Kontura od slika\"; vrednostite nadvor od opsegot "
                                     "se odbivaat):\n") +
                         kv::cli::TRACE_HELP +
                         "  --json                  konturite kako JSON {\"polylines\": [[[x, y], ...], ...]}\n"
                         "                          (standardno: kratok pregled so brojot na konturi i granicite vo mm)\n";

// The bool exists only so that add runs during static initialisation, which puts the command in
// the table that main searches.
const bool registered =
    kv::cli::add({"trace", usage.c_str(),
                  "ja pretvora slikata vo konturi vo mm kako prozorecot za sliki i gi pecati (pregled ili JSON)", run,
                  help.c_str()});

}  // namespace
