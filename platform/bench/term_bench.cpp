// The terminal's cost of a 320x200 graphics frame in cells: the reduction, the two-colour split
// and the bytes of every cell that changed (each frame differs from the one before in every
// cell), with and without a text layer of 40 runs shown as characters.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "host/term_screen.h"

namespace {

pc::Frame form_frame(uint32_t seed, bool text) {
    pc::Frame f;
    f.width = 320;
    f.height = 200;
    f.pixels.resize(320 * 200);
    for (size_t i = 0; i < f.pixels.size(); ++i) {
        seed = seed * 1103515245 + 12345;
        f.pixels[i] = (seed >> 8) & 0xFFFFFF;
    }
    if (text)
        for (int i = 0; i < 40; ++i)
            f.text_runs.push_back(pc::TextRun{5 + (i % 2) * 160, 3 + (i / 2) * 9, 100, 8, 0xFFFFFF,
                                              0, "Number of regular users:"});
    return f;
}

// range(0): 0 half blocks, 1 sextants, 2 octants; range(1): 1 with the text layer.
void BM_TerminalCells80x25(benchmark::State& state) {
    const pc::term::Graphics kinds[] = {pc::term::Graphics::Blocks, pc::term::Graphics::Sextants,
                                        pc::term::Graphics::Octants};
    pc::term::ScreenWriter w;
    w.configure(pc::term::Colors::True, kinds[state.range(0)]);
    w.resize(80, 25, 0, 0);
    const pc::Frame frames[2] = {form_frame(1, state.range(1)), form_frame(2, state.range(1))};
    std::string out;
    size_t bytes = 0;
    int i = 0;
    for (auto _ : state) {
        out.clear();
        w.draw(frames[i ^= 1], &out);
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes/frame"] =
        static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TerminalCells80x25)
    ->ArgNames({"kind", "text"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
