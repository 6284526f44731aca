// The `kolvena` executable: links neither Qt nor GEOS, so that it can run the guarded start,
// probe those libraries and only then load the application library and call its entry.
#include "platform.h"
#include "startcheck.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    using namespace kv;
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
