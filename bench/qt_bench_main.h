// main() of the benchmarks that need a Qt application: off screen, with a throw-away settings
// store (never the user's), then the benchmarks, then the program's own clean-up before the
// application goes.
#pragma once

#include "support/scratch_settings.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

namespace kv::bench {

template <class Cleanup>
int run_qt_benchmarks(int argc, char** argv, Cleanup&& cleanup) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings_dir;
    kv::test::use_scratch_settings(settings_dir.path());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    cleanup();  // windows and scenes made by the benchmarks go while the application lives
    return 0;
}

inline int run_qt_benchmarks(int argc, char** argv) {
    return run_qt_benchmarks(argc, argv, [] {});
}

}  // namespace kv::bench
