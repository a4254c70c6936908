// Scan-out and CPU block transfer costs of the VGA model.
//
// The scan-out figures are those of a window's frames (Vga::scan: 8 bits a pixel, only what
// changed drawn); "full change" flips between two pages of different contents (the display
// start moves), so that every row differs from the frame before. The Rgb figures are the
// frames of 0x00RRGGBB pixels that screenshots, the terminal and the web page take.
#include <benchmark/benchmark.h>

#include <vector>

#include "video/vga.h"

namespace {

// Two 1024x768 pages in 256 colours, each pixel differing between them.
void vesa_pages(pc::Vga& v) {
    v.vesa_set_mode(0x105, true);
    for (uint32_t i = 0; i < 2 * 1024 * 768; ++i)
        v.vram()[i] = static_cast<uint8_t>(i * 13 + i / (1024 * 768));
}

// Two 80x25 text pages (cells 0 and 2048) of different characters and attributes.
void text_pages(pc::Vga& v) {
    for (uint32_t i = 0; i < 4000; ++i) {
        v.write(0xB8000 + i, static_cast<uint8_t>(i * 7));
        v.write(0xB9000 + i, static_cast<uint8_t>(i * 7 + 1));
    }
}

// range(0): 1 shows the other page in every frame, 0 the same one.
void BM_RenderVesa1024x768x8(benchmark::State& state) {
    pc::Vga v{pc::VesaProfile{}};
    vesa_pages(v);
    pc::Frame f;
    uint32_t page = 0;
    for (auto _ : state) {
        if (state.range(0)) {
            page ^= 1;
            v.vesa_set_display_start(0, page * 768);
            v.latch_frame();
        }
        v.scan(&f);
        benchmark::DoNotOptimize(f.indices.data());
    }
}
BENCHMARK(BM_RenderVesa1024x768x8)->ArgName("full")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The 80x25 text screen with its 9-dot cells.
void BM_RenderText80x25(benchmark::State& state) {
    pc::Vga v{pc::VesaProfile{}};
    text_pages(v);
    pc::Frame f;
    uint16_t page = 0;
    for (auto _ : state) {
        if (state.range(0)) {
            page ^= 1;
            v.set_start_address(page * 2048);
            v.latch_frame();
        }
        v.scan(&f);
        benchmark::DoNotOptimize(f.indices.data());
    }
}
BENCHMARK(BM_RenderText80x25)->ArgName("full")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_RenderRgbVesa1024x768x8(benchmark::State& state) {
    pc::Vga v{pc::VesaProfile{}};
    vesa_pages(v);
    pc::Frame f;
    for (auto _ : state) {
        v.render(&f);
        benchmark::DoNotOptimize(f.pixels.data());
    }
}
BENCHMARK(BM_RenderRgbVesa1024x768x8)->Unit(benchmark::kMicrosecond);

void BM_RenderRgbText80x25(benchmark::State& state) {
    pc::Vga v{pc::VesaProfile{}};
    text_pages(v);
    pc::Frame f;
    for (auto _ : state) {
        v.render(&f);
        benchmark::DoNotOptimize(f.pixels.data());
    }
}
BENCHMARK(BM_RenderRgbText80x25)->Unit(benchmark::kMicrosecond);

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
