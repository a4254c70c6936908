// The palette build of a full 400-row picture, and one scroll step of the 1024x768 compacted
// view (the rows drawn twice and the display start moved; the two retrace waits come on top).
#include <benchmark/benchmark.h>
#include <pc/pc.h>
#include <stdlib.h>

#include <functional>

#include "../../ansi/ansi.h"
#include "../../common/picture.h"
#include "../../common/settings.h"
#include "../../render/compact.h"
#include "../../render/graphics.h"
#include "../../render/palette.h"
#include "../../render/svga.h"
#include "machine/config.h"
#include "testkit/core.h"

namespace {

uint8_t buffer[64000];

void in_machine(const std::function<void()>& fn) {
    pc::MachineConfig cfg;
    cfg.display = "headless";
    testkit::RunInMachine(cfg, fn, "ORMVIEW", 200);
}

// Every cell a different attribute and class: shades, half blocks, letters, blocks.
void dense_picture() {
    ormview::reset_settings();
    ormview::fullscreen = 0;
    ormview::aspect_ratio[0] = 25;
    const uint8_t chars[8] = {176, 177, 178, 221, 'a', 219, 223, ' '};
    for (int i = 0; i < ormview::kPicCells; ++i) {
        ormview::charbuf[i] = chars[(i / 3) % 8];
        ormview::attrbuf[i] = static_cast<uint8_t>(i * 7);
    }
    ormview::bottom_row = 399;
}

void BM_PaletteAndPixelBuffer(benchmark::State& state) {
    ormview::pixelbuf = buffer;
    in_machine([&] {
        dense_picture();
        for (auto _ : state) {
            ormview::fillPaletteBuffer();
            benchmark::DoNotOptimize(ormview::pixelbuf[799 * 80]);
        }
    });
}
BENCHMARK(BM_PaletteAndPixelBuffer)->Unit(benchmark::kMicrosecond);

// The work of one 2-row step at 1024x768: 2 x 2 rows of 80 pixels and the VBE display start.
void BM_ScrollStep1024(benchmark::State& state) {
    ormview::pixelbuf = buffer;
    in_machine([&] {
        dense_picture();
        ormview::fillPaletteBuffer();
        if (!ormview::setSuperVGAMode(0x105)) {
            state.SkipWithError("no 1024x768 mode");
            return;
        }
        ormview::setPalette();
        ormview::CompactView v;
        v.lines = 768;
        v.left = 472;
        int line = 0;
        for (auto _ : state) {
            for (int i = 0; i < 2; ++i) v.draw_row(line + i, 768 + line + i);
            ormview::vbe_display_start(line + 2);
            for (int i = 0; i < 2; ++i) v.draw_row(line + i, line + i);
            line = (line + 2) % 32;
        }
    });
}
BENCHMARK(BM_ScrollStep1024)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
