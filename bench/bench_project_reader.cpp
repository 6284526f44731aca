// The project reader on hostile files against sound files of the same size, read in the same
// run: a 4 MB name followed by 20,000 repeated keys must fail in linear time (target: under
// 0.2 s, about as long as reading a sound 4 MB file), and deep or degenerate input likewise.
#include "project_file.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr std::size_t NAME_BYTES = 4u << 20;
const std::string REST = "\"base\": [[[0, 0], [10, 0], [10, 10], [0, 0]]], \"x\": 0, \"y\": 0, \"sx\": 1, \"sy\": 1, \"rot\": 0";

// With distinct keys nothing is repeated: each one is read past, none may copy the name.
std::string hostile_name(int repeats, bool distinct) {
    std::string t = "{\"objects\": [{\"name\": \"" + std::string(NAME_BYTES, 'N') + "\"";
    for (int i = 0; i < repeats; ++i) t += distinct ? ", \"k" + std::to_string(i) + "\": 1" : std::string(", \"x\": 1");
    return t + (distinct ? ", " + REST : std::string()) + "}]}";
}

// The peer: the same name in a sound record, and a sound file of contours of that size.
std::string sound_name() { return "{\"objects\": [{\"name\": \"" + std::string(NAME_BYTES, 'N') + "\", " + REST + "}]}"; }

std::string sound_contours(std::size_t bytes) {
    std::string t = "{\"objects\": [{\"name\": \"a\", \"base\": [[[0, 0]";
    for (int i = 1; t.size() < bytes; ++i) t += ", [" + std::to_string(i % 1000) + ".25, " + std::to_string(i % 777) + ".5]";
    return t + "]], \"x\": 0, \"y\": 0, \"sx\": 1, \"sy\": 1, \"rot\": 0}]}";
}

void read(benchmark::State& st, const std::string& text, bool should_fail) {
    for (auto _ : st) {
        bool failed = false;
        try {
            benchmark::DoNotOptimize(kv::parse_project(text));
        } catch (const kv::RecordError&) {
            failed = true;
        }
        if (failed != should_fail) st.SkipWithError("the reader's verdict changed");
    }
    st.counters["MB"] = static_cast<double>(text.size()) / (1 << 20);
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * text.size()));
}

void BM_HostileNameRepeatedKeys(benchmark::State& st) {
    static const std::string text = hostile_name(20000, false);
    read(st, text, true);
}
void BM_HostileNameDistinctKeys(benchmark::State& st) {
    static const std::string text = hostile_name(20000, true);
    read(st, text, false);
}
void BM_SoundName(benchmark::State& st) {
    static const std::string text = sound_name();
    read(st, text, false);
}
void BM_SoundContours(benchmark::State& st) {
    static const std::string text = sound_contours(NAME_BYTES);
    read(st, text, false);
}
// 10 MB of "[]" contours, dropped as read.
void BM_EmptyContours(benchmark::State& st) {
    static const std::string text = [] {
        std::string t = "{\"objects\": [{\"name\": \"a\", \"base\": [[]";
        for (std::size_t i = 0; i < (10u << 20) / 4; ++i) t += ", []";
        return t + "], \"x\": 0, \"y\": 0, \"sx\": 1, \"sy\": 1, \"rot\": 0}]}";
    }();
    read(st, text, false);
}

BENCHMARK(BM_HostileNameRepeatedKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileNameDistinctKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoundName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoundContours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyContours)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
