// The terminal host's output for ORMVIEW's text view: a pack ANSI picture scrolled one row per
// frame at 80x25 (counters: bytes per frame, and the bytes of the first, full-screen frame) in
// 24-bit, 256 and 16 colours, and an idle screen (zero bytes per frame).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../../ansi/ansi.h"
#include "host/term_screen.h"
#include "testkit/core.h"

namespace {

// 0xRRGGBB values indexed by an attribute's four colour bits in PC order: 1 is blue, 4 is red, and
// 6 is brown, with green at 0x55 instead of 0xAA.
constexpr uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                               0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                               0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The picture's 25-row windows, top row 0 down to the last and back up.
std::vector<pc::Frame> scroll_frames() {
    std::vector<uint8_t> data = testkit::ReadBytes(PACK "/SERPENT.ANS");
    ormview::clear_buffer();
    ormview::translate_ansi(data.data(), nullptr, static_cast<uint16_t>(data.size()), 0);
    const int rows = ormview::bottom_row + 1;
    std::vector<int> tops;
    // With 150 rows the tops run from 0 to 125, then 124 down to 1, giving 250 frames. Ending at 1
    // makes the return to frame 0 another one-row step. Under 25 rows no window fits and the list
    // stays empty.
    for (int t = 0; t + 25 <= rows; ++t) tops.push_back(t);
    for (int t = rows - 26; t > 0; --t) tops.push_back(t);
    std::vector<pc::Frame> frames;
    for (int top : tops) {
        pc::Frame f;
        f.is_text = true;
        f.text.cols = 80;
        f.text.rows = 25;
        for (int i = 0; i < 16; ++i) f.text.palette[i] = kVga[i];
        // Each frame holds its own copy of the cells, so it stays valid when the shared buffers
        // are decoded into again.
        f.text.chars.assign(ormview::charbuf + top * 80, ormview::charbuf + (top + 25) * 80);
        f.text.attrs.assign(ormview::attrbuf + top * 80, ormview::attrbuf + (top + 25) * 80);
        frames.push_back(std::move(f));
    }
    return frames;
}

void BM_TerminalScrollAnsi80x25(benchmark::State& state) {
    // Static, because the library may call this function repeatedly while it settles the iteration
    // count, and for each colour setting; the picture is decoded once.
    static const std::vector<pc::Frame> frames = scroll_frames();
    if (frames.size() < 2) {
        state.SkipWithError("SERPENT.ANS is not in the pack");
        return;
    }
    pc::term::ScreenWriter w;
    w.configure(static_cast<pc::term::Colors>(state.range(0)), pc::term::Graphics::Blocks);
    w.resize(80, 25, 0, 0);
    std::string out;
    // Drawn outside the timed loop, so that the full first screen is counted separately and the
    // loop measures changes from one frame to the next.
    w.draw(frames[0], &out);
    state.counters["full_screen_bytes"] = static_cast<double>(out.size());
    // Frame 0 is already on the screen, so the loop starts with frame 1.
    size_t i = 1, bytes = 0;
    for (auto _ : state) {
        out.clear();
        w.draw(frames[i], &out);
        bytes += out.size();
        i = i + 1 < frames.size() ? i + 1 : 0;
    }
    state.counters["bytes_per_frame"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TerminalScrollAnsi80x25)
    ->ArgName("colors")
    ->Arg(static_cast<int>(pc::term::Colors::True))
    ->Arg(static_cast<int>(pc::term::Colors::C256))
    ->Arg(static_cast<int>(pc::term::Colors::C16));

void BM_TerminalIdleScreen(benchmark::State& state) {
    static const std::vector<pc::Frame> frames = scroll_frames();
    if (frames.empty()) {
        state.SkipWithError("SERPENT.ANS is not in the pack");
        return;
    }
    pc::term::ScreenWriter w;
    w.configure(pc::term::Colors::True, pc::term::Graphics::Blocks);
    w.resize(80, 25, 0, 0);
    std::string out;
    w.draw(frames[0], &out);
    size_t bytes = 0;
    for (auto _ : state) {
        out.clear();
        // Draws the frame already shown, so a nonzero bytes_per_frame would mean that unchanged
        // cells are sent again.
        w.draw(frames[0], &out);
        bytes += out.size();
    }
    state.counters["bytes_per_frame"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TerminalIdleScreen);

}  // namespace

BENCHMARK_MAIN();
