// The application library's entry, called by the launcher once the libraries are probed.
#include "startup.h"

extern "C" __attribute__((visibility("default"))) int kolvena_main(int argc, char** argv) {
    return kv::run_app(argc, argv);
}
