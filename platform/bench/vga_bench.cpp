// Scan-out and CPU block transfer costs of the VGA model.
#include <benchmark/benchmark.h>

#include <vector>

#include "video/vga.h"

namespace {

// A 1024x768 frame in 256 colours (target: well under 2 ms).
void BM_RenderVesa1024x768x8(benchmark::State& state) {
    pc::Vga v{pc::VesaProfile{}};
    v.vesa_set_mode(0x105, true);
    for (uint32_t i = 0; i < 1024 * 768; ++i) v.vram()[i] = static_cast<uint8_t>(i * 13);
    pc::Frame f;
    for (auto _ : state) {
        v.render(&f);
        benchmark::DoNotOptimize(f.pixels.data());
    }
}
BENCHMARK(BM_RenderVesa1024x768x8)->Unit(benchmark::kMicrosecond);

// The 80x25 text screen with its 9-dot cells.
void BM_RenderText80x25(benchmark::State& state) {
    pc::Vga v{pc::VesaProfile{}};
    for (uint32_t i = 0; i < 4000; ++i) v.write(0xB8000 + i, static_cast<uint8_t>(i * 7));
    pc::Frame f;
    for (auto _ : state) {
        v.render(&f);
        benchmark::DoNotOptimize(f.pixels.data());
    }
}
BENCHMARK(BM_RenderText80x25)->Unit(benchmark::kMicrosecond);

// A whole mode 13h screen copied to A000h in one call (target: under 20 us).
void BM_WriteBlockMode13h(benchmark::State& state) {
    pc::Vga v{pc::VesaProfile{}};
    v.set_standard_mode(0x13, true);
    std::vector<uint8_t> screen(64000, 0x2A);
    for (auto _ : state) {
        v.write_block(0xA0000, screen.data(), 64000);
        benchmark::DoNotOptimize(v.vram());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 64000);
}
BENCHMARK(BM_WriteBlockMode13h)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
