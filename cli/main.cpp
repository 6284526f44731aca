// kolvena-cli: the headless front of the same pipeline, for batch use and checks.
#include "arguments.h"
#include "cli.h"

#include "app_constants.h"
#include "last_resort.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <iostream>

namespace kv::cli {

// The vector is built on the first call, so a command file may register itself before this file's
// own statics are initialised. A plain global here would depend on the link order.
static std::vector<Command>& table() {
    static std::vector<Command> t;
    return t;
}

// Always true, so that a command file can call it as the initialiser of a static bool.
bool add(const Command& c) {
    table().push_back(c);
    return true;
}

}  // namespace kv::cli

static void usage(std::ostream& out) {
    // A copy, so that sorting by name for the help text leaves the table in its registration
    // order.
    auto cmds = kv::cli::table();
    std::sort(cmds.begin(), cmds.end(), [](const auto& a, const auto& b) { return std::strcmp(a.name, b.name) < 0; });
    out << "Upotreba: kolvena-cli KOMANDA [ARGUMENTI...]\n\nKomandi:\n";
    for (const auto& c : cmds) out << "  " << c.name << " " << c.usage << "\n      " << c.summary << "\n";
    out << "\n  --help       ovoj tekst (KOMANDA --help: opciite na komandata)\n  --version    verzijata na programot\n"
           "\nSekoja opcija so vrednost moze da se napise i kako --opcija=vrednost (na primer --feed=400).\n";
}

int main(int argc, char** argv) {
    kv::cli::quiet_qt_notices();
    // A crash during stream or send holds the machine instead of leaving it to run its buffer.
    kv::last_resort::install();
    // The count is tested first because argv[1] is null without arguments. A bare call is an error
    // (usage on standard error, exit code 1), while help that was asked for goes to standard
    // output with 0.
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        usage(argc < 2 ? std::cerr : std::cout);
        return argc < 2 ? 1 : 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::cout << kv::APP_NAME << " " << kv::APP_VERSION << "\n";
        return 0;
    }
    for (const auto& c : kv::cli::table()) {
        if (std::strcmp(c.name, argv[1]) != 0) continue;
        // Help wins wherever it stands after the command, and before anything is parsed or run.
        // Even an argument meant as an option's value counts when it is exactly --help or -h.
        for (int i = 2; i < argc; ++i)
            if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
                std::cout << "Upotreba: kolvena-cli " << c.name << " " << c.usage << "\n\n" << c.summary << "\n";
                if (c.help) std::cout << "\n" << c.help;
                if (c.more_help) std::cout << "\n" << c.more_help();
                return 0;
            }
        try {
            // argv + 2 drops the program and command names; argc is at least 2 here, so the range
            // may be empty but is valid. The splitting happens inside the try, so its exceptions
            // are reported like those of run.
            return c.run(kv::cli::split_option_values(std::vector<std::string>(argv + 2, argv + argc)));
        } catch (const kv::cli::UsageError& e) {
            std::cerr << "kolvena-cli " << c.name << ": " << e.message << "\nUpotreba: kolvena-cli " << c.name << " "
                      << c.usage << "\n";
            return 1;
        } catch (const std::exception& e) {
            // Failures of the work itself print only their reason; the usage line is kept for
            // errors in how the command was called.
            std::cerr << "kolvena-cli " << c.name << ": " << e.what() << "\n";
            return 1;
        }
    }
    std::cerr << "kolvena-cli: nepoznata komanda '" << argv[1] << "'\n";
    usage(std::cerr);
    return 1;
}
