// kolvena-cli gcode on the large drawing (20,000 paths, about 1.8 million points), with and
// without kerf: the whole command as a user runs it, its wall time and its peak memory. The
// floor in the same run is kolvena-cli import of the same file (start, read, parse, join,
// simplify): the part every command that takes the drawing pays.
#include "big_drawing.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

struct Run {
    double seconds = 0.0;
    double peak_mb = 0.0;  // the child's largest resident set
};

// Runs kolvena-cli with args, its output thrown away; throws when it fails.
Run run_cli(const std::vector<std::string>& args) {
    std::vector<std::string> all{KOLVENA_CLI};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int err = posix_spawn(&pid, KOLVENA_CLI, &io, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&io);
    if (err != 0) throw std::runtime_error("cannot start " KOLVENA_CLI);
    int status = 0;
    rusage ru{};
    if (wait4(pid, &status, 0, &ru) != pid) throw std::runtime_error("wait4 failed");
    const auto t1 = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("kolvena-cli failed");
    return {std::chrono::duration<double>(t1 - t0).count(), static_cast<double>(ru.ru_maxrss) / 1024.0};
}

const std::string& drawing() {
    static const std::string path = kv::bench::big_svg_file();
    return path;
}

// Arg: kerf in hundredths of a mm. Counters: peak_MB of the gcode run, floor_s the import's
// time in the same iteration, x_floor the ratio.
void BM_CliGcode20kPaths(benchmark::State& st) {
    const std::string kerf = std::to_string(static_cast<double>(st.range(0)) / 100.0);
    const std::string out = (std::filesystem::temp_directory_path() / "kolvena_bench_20k.nc").string();
    double peak = 0.0, floor = 0.0, total = 0.0;
    try {
        for (auto _ : st) {
            const Run base = run_cli({"import", drawing()});
            const Run r = run_cli({"gcode", drawing(), "--kerf", kerf, "-o", out});
            st.SetIterationTime(r.seconds);
            peak = std::max(peak, r.peak_mb);
            floor += base.seconds;
            total += r.seconds;
        }
    } catch (const std::exception& e) {
        st.SkipWithError(e.what());
        return;
    }
    std::filesystem::remove(out);
    const double n = static_cast<double>(st.iterations());
    st.counters["peak_MB"] = peak;
    st.counters["floor_s"] = floor / n;
    st.counters["x_floor"] = total / floor;
}
BENCHMARK(BM_CliGcode20kPaths)->Arg(30)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
