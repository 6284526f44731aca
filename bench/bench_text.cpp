// Text outlines at sign sizes: a 300-character, 10-line text with its bar (the reference route
// beside it), a line of letters on the bar, splitting 100 characters into letters, and the
// dialog's preview after one key.
#include "text_dialog.h"
#include "text_layout.h"
#include "text_tool.h"

#include "support/scratch_settings.h"

#include "qt_bench_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>

#include <string>

namespace {

// 10 lines of 30 characters: capitals, small letters, digits, Cyrillic.
std::string text_of(int lines, int per_line) {
    const std::u32string pool = U"KOLVENA foam cutter ТЕКСТ 2026 Sign Letters Хотвајр abcdefghij";
    std::u32string t;
    for (int i = 0; i < lines; ++i) {
        if (i) t += U'\n';
        for (int j = 0; j < per_line; ++j) t += pool[static_cast<std::size_t>(i * 7 + j) % pool.size()];
    }
    return kv::utf8(t);
}

kv::TextParams sign(int lines, int per_line, bool base) {
    kv::TextParams p = kv::DEFAULT_PARAMS;
    p["text"] = text_of(lines, per_line);
    p["base"] = base;
    return p;
}

void BM_MakeTextPolys300WithBar(benchmark::State& st) {
    const kv::TextParams p = sign(10, 30, true);
    for (auto _ : st) benchmark::DoNotOptimize(kv::make_text_polys(p));
}
BENCHMARK(BM_MakeTextPolys300WithBar)->Unit(benchmark::kMillisecond);

// The same through QPainterPath::simplified on the whole path, for comparison.
void BM_MakeTextPolys300WithBarLiteral(benchmark::State& st) {
    const kv::TextParams p = sign(10, 30, true);
    for (auto _ : st) benchmark::DoNotOptimize(kv::_make_text_polys_literal(p));
}
BENCHMARK(BM_MakeTextPolys300WithBarLiteral)->Unit(benchmark::kMillisecond);

// A line of n letters "O" on the bar, at the default 100 mm and at 10 mm, where the bar reaches
// into every counter: 10x the letters must cost about 10x the time.
void BM_MakeTextPolysOLineWithBar(benchmark::State& st) {
    kv::TextParams p = kv::DEFAULT_PARAMS;
    p["text"] = std::string(static_cast<std::size_t>(st.range(0)), 'O');
    p["height"] = static_cast<double>(st.range(1));
    p["base"] = true;
    for (auto _ : st) benchmark::DoNotOptimize(kv::make_text_polys(p));
    st.counters["letters"] = static_cast<double>(st.range(0));
}
BENCHMARK(BM_MakeTextPolysOLineWithBar)
    ->Args({200, 100})
    ->Args({2000, 100})
    ->Args({200, 10})
    ->Args({2000, 10})
    ->Unit(benchmark::kMillisecond);

void BM_SplitLetters100(benchmark::State& st) {
    const kv::TextParams p = sign(4, 25, false);
    for (auto _ : st) benchmark::DoNotOptimize(kv::split_parts(p, "letters"));
}
BENCHMARK(BM_SplitLetters100)->Unit(benchmark::kMillisecond);

// One character typed into the dialog on the 300-character text, then the preview that the
// debounce timer runs.
void BM_DialogPreviewAfterOneKey(benchmark::State& st) {
    kv::TextDialog dlg(nullptr, sign(10, 30, true));
    QTextEdit* ed = dlg.editor;
    for (auto _ : st) {
        QTextCursor c = ed->textCursor();
        c.movePosition(QTextCursor::End);
        c.insertText("A");
        ed->setTextCursor(c);
        dlg.update_preview();
        st.PauseTiming();
        c.deletePreviousChar();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_DialogPreviewAfterOneKey)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return kv::bench::run_qt_benchmarks(argc, argv); }
