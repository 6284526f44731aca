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

// One key of the text record for --help: its type and range as the text dialog's field holds
// them, and what it does; the default comes from the text tool's own defaults.
struct KeyHelp {
    const char* key;
    const char* type;  // with the range and unit
    const char* meaning;
    // Only picks the word printed after the type; run() does not test a record against it.
    bool required;
};

// The order here is the order in the help. In "text" the doubled backslash prints a literal \n,
// while the single one in "inserts" is a real line break, which key_help() indents.
const KeyHelp KEYS[] = {
    {"text", "tekst, do 5000 znaci", "tekstot; \"\\n\" pocnuva nov red", true},
    {"family", "tekst, do 256 znaci", "imeto na fontot (instaliran font; inaku najslicniot)", true},
    {"bold", "true/false", "zadebeleno", true},
    {"italic", "true/false", "zakoseno", true},
    {"height", "broj, 1 ... 5000 mm", "visina na golema bukva", true},
    {"spacing", "broj, -500 ... 1000 mm", "rastojanie megju bukvi (negativno: se preklopuvaat)", true},
    {"line", "broj, 50 ... 400 %", "prored", true},
    {"align", "cel broj, 0 / 1 / 2", "poramnuvanje: 0 levo, 1 centar, 2 desno", true},
    {"base", "true/false", "postament: zaednicka greda pod bukvite", false},
    {"base_h", "broj, 1 ... 2000 mm", "visina na gredata", false},
    {"base_overlap", "broj, 0 ... 500 mm", "kolku gredata vleguva vo bukvite", false},
    {"base_margin", "broj, -500 ... 2000 mm", "dodatok levo i desno od gredata", false},
    {"sym_scale", "broj, 20 ... 400 %", "golemina na simbolite (srce, zvezda...) vo odnos na bukvite", false},
    {"inserts", "mapa", "vmetnati crtezi: {\"\\ue000\": {\"name\": IME, \"polys\": [[[x, y], ...], ...]}};\n"
                        "znakot (U+E000 ... U+F8FF) vo tekstot stoi za crtezot", false},
};

// Builds two lines per entry: key, type and default on the first, the meaning indented on the
// second. A default is looked up by key in DEFAULT_PARAMS, so a key absent there is still listed,
// just without one.
std::string key_help() {
    std::string out = "Klucevi na zapisot (kluc, tip i opseg, standardna vrednost):\n";
    for (const KeyHelp& k : KEYS) {
        const auto def = kv::DEFAULT_PARAMS.find(k.key);
        std::string line = std::string("  ") + k.key;
        // Pads the key column to 16 characters, but would also cut a longer one. With the two
        // leading spaces a key has room for 14; "base_overlap" takes 12 and leaves two spaces
        // before its type.
        line.resize(16, ' ');
        line += std::string(k.type) + (k.required ? ", zadolzitelen" : ", opcionalen");
        // dump() writes the default as JSON, so a string shows in quotes, just as it must be typed
        // in the record.
        if (def != kv::DEFAULT_PARAMS.end()) line += ", standardno " + def->dump();
        std::string meaning = k.meaning;
        // Indents continuation lines by the same 18 spaces that precede the meaning below. The
        // search resumes after the newline just handled, so each one is indented once.
        for (std::size_t at = meaning.find('\n'); at != std::string::npos; at = meaning.find('\n', at + 1))
            meaning.insert(at + 1, 18, ' ');
        out += line + "\n                  " + meaning + "\n";
    }
    out += "Celiot zapis za pocetok: kolvena-cli text --example > zapis.json\n";
    return out;
}

int run(const std::vector<std::string>& args) {
    // Taken only as the sole argument; next to anything else it goes on to one_input() like other
    // arguments.
    if (args.size() == 1 && args[0] == "--example") {
        std::cout << kv::DEFAULT_PARAMS.dump(2) << "\n";
        return 0;
    }
    const auto [path, json] = kv::cli::one_input(args, "samo eden zapis odednas", "nema zapis za tekst");

    const kv::Params rec = kv::cli::read_text_file(path);
    // Has to precede the making of the outlines: Qt's font classes need a GUI application object.
    kv::cli::ensure_gui_app();
    const kv::Polylines polys = kv::make_text_polys(rec);
    const double baseline = kv::text_baseline(rec);
    if (json) {
        // Pairs that begin with a string make nlohmann build an object here, not an array. dump()
        // without an indent keeps it on one line.
        const nlohmann::json out = {{"polylines", kv::cli::polylines_json(polys)}, {"baseline", baseline}};
        std::cout << out.dump() << "\n";
        return 0;
    }
    // The first count includes open contours, so the difference between the two counts is the
    // number of open ones.
    std::cout << "konturi: " << polys.size() << "\nzatvoreni: " << kv::cli::closed_count(polys)
              << "\nosnovna linija: y " << kv::_f(baseline) << " mm\ngranici: " << kv::cli::box_text(polys) << "\n";
    return 0;
}

// Initialized before main(), which puts the command in the list. key_help is passed as a function,
// not called here, because DEFAULT_PARAMS may not be constructed yet during static initialization.
const bool registered = kv::cli::add({"text", "PARAMS.json [--json] | --example",
                                      "gi pravi konturite na zapis za tekst (kako vo proektot) i gi pecati "
                                      "(pregled ili JSON)",
                                      run,
                                      "Opcii:\n"
                                      "  --json      {\"polylines\": [[[x, y], ...], ...], \"baseline\": y} (standardno: pregled)\n"
                                      "  --example   pecati cel zapis so standardnite vrednosti, za pocetok\n"
                                      "Zapisot e JSON mapa kako \"text\" na objekt vo proektot (ili cel zapis na objekt so nea).\n",
                                      key_help});

}  // namespace
