// kolvena-cli ports: the serial ports the program offers, the virtual machine last.
#include "cli.h"

#include "grbl.h"

#include <iostream>

namespace kv::cli {
namespace {

int run(const std::vector<std::string>& args) {
    if (!args.empty()) throw UsageError{"komandata nema argumenti"};
    for (const auto& [device, description] : Grbl::list_ports())
        std::cout << device.toStdString() << "\t" << description.toStdString() << "\n";
    return 0;
}

const bool registered = add({"ports", "", "gi pecati seriskite porti (ured, tab, opis), virtuelnata masina \"SIM\" posledna", run,
                             "Nema opcii. Virtuelnata masina SIM e sekogas posledna.\n"});

}  // namespace
}  // namespace kv::cli
