// The `kolvena` executable: links neither Qt nor GEOS, so that it can run the guarded start,
// probe those libraries and only then load the application library and call its entry.
#include "app_constants.h"
#include "platform.h"
#include "startcheck.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// What `kolvena --help` prints; the manual page is made from it at build time.
const char* const HELP =
    "Upotreba: kolvena [FAJL...]\n"
    "\n"
    "Kolvena ja planira patekata na toplata zica za secenje stiropor od crtezi (SVG, DXF), sliki,\n"
    "tekst i oblici, go zapisuva G-kodot i go praka na masinata so GRBL (ili na virtuelnata masina).\n"
    "\n"
    "Argumenti:\n"
    "  FAJL.kvn              proekt: prviot se otvora vo prozorecot, sekoj sleden vo svoj prozorec\n"
    "  FAJL.svg, FAJL.dxf    crtez: se dodava vo proektot kako so \"Otvori crtez ili slika\"\n"
    "  SLIKA                 slika (PNG, JPEG, BMP, GIF, TIFF, WebP): se otvora vo prozorecot\n"
    "                        \"Kontura od slika\", pa konturata se dodava vo proektot\n"
    "  --selftest IZVESTAJ   ja proveruva programata bez prozorec i go zapisuva izvestajot vo\n"
    "                        fajlot IZVESTAJ; izlezen kod 0 koga se e vo red, inaku 1\n"
    "  --test-start-error    pravi probna greska pri startuvanje (izvestaj za greskata, kod 1)\n"
    "  -h, --help            ovoj tekst\n"
    "  --version             verzijata na programot\n"
    "\n"
    "Fajlovite se otvoraat po redot na komandnata linija; fajl sto ne postoi se preskoknuva.\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace kv;
    // Help and version need none of the libraries, so they answer before the probe.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(HELP, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%.*s %.*s\n", static_cast<int>(APP_NAME.size()), APP_NAME.data(),
                        static_cast<int>(APP_VERSION.size()), APP_VERSION.data());
            return 0;
        }
    }
    startcheck::set_env_defaults();
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--test-start-error") == 0) startcheck::fail("TEST: " + platform::call_stack());

    // Our numeric work uses the C++ standard library, which this launcher already runs on, so
    // the probe starts with GEOS.
    const std::string folder = std::filesystem::path(platform::program_path()).parent_path().string();
    startcheck::probe({
        {"GEOS", KOLVENA_PROBE_GEOS},
        {"Qt Core", KOLVENA_PROBE_QT_CORE},
        {"Qt Gui", KOLVENA_PROBE_QT_GUI},
        {"Qt Widgets", KOLVENA_PROBE_QT_WIDGETS},
        {"Kolvena", folder + "/" + KOLVENA_APP_LIBRARY},
    });

    void* app = dlopen((folder + "/" + KOLVENA_APP_LIBRARY).c_str(), RTLD_NOW | RTLD_GLOBAL);
    using Entry = int (*)(int, char**);
    auto entry = app ? reinterpret_cast<Entry>(dlsym(app, "kolvena_main")) : nullptr;
    if (!entry) startcheck::fail(std::string("ImportError: kolvena_main ne e najdena: ") + dlerror());
    return entry(argc, argv);
}
