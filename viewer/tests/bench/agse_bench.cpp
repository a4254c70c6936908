// Decoding a 1024x768 LZSS picture from memory into video memory, through the SuperVGA layer.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <vector>

#include "../../agse/agse.h"
#include "../../common/settings.h"
#include "../../render/svga.h"
#include "agse_encode.h"
#include "machine/config.h"
#include "pc/pc.h"
#include "testkit/core.h"

namespace {

std::vector<uint8_t> g_stream;

// A picture with the texture of a real one: smooth gradients, bands and a little noise.
std::vector<uint8_t> picture(int w, int h) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h);
    uint32_t seed = 7;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            double v = 96 + 60 * std::sin(x / 37.0) * std::cos(y / 23.0) + (y * 64) / h;
            px[static_cast<size_t>(y) * w + x] =
                static_cast<uint8_t>(v + ((seed >> 28) == 0 ? (seed >> 20) % 5 : 0));
        }
    return px;
}

void BM_DecodeLzss1024x768(benchmark::State& state) {
    for (auto _ : state) {
        ormview::initAGSE();
        ormview::decodeAGSE(g_stream.data(),
                            static_cast<uint16_t>(std::min<size_t>(g_stream.size(), 64000)));
        for (size_t off = 64000; off < g_stream.size(); off += 64000)
            ormview::decodeAGSE(g_stream.data() + off, static_cast<uint16_t>(std::min<size_t>(
                                                           g_stream.size() - off, 64000)));
    }
    state.counters["stream_kb"] = static_cast<double>(g_stream.size()) / 1024.0;
}
BENCHMARK(BM_DecodeLzss1024x768)->Unit(benchmark::kMillisecond);

int g_argc;
char** g_argv;

int bench_main() {
    ormview::reset_settings();
    ormview::initSuperVGA();
    ormview::modes[6] = 0x105;
    agse::Image img;
    img.width = 1024;
    img.height = 768;
    img.pixels = picture(1024, 768);
    std::vector<uint8_t> bitmap = agse::encode_lzss(img.pixels);
    g_stream = {0xFF, 'Q', 0xFF, 0x03, 0xFF, 0x02, 0, 0xFF, 'T', 0xFF, 0x03, 0xFF, 0x02, 2};
    g_stream.resize(g_stream.size() + 9, 0);
    g_stream.insert(g_stream.end(), bitmap.begin(), bitmap.end());
    benchmark::Initialize(&g_argc, g_argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    g_argc = argc;
    g_argv = argv;
    pc::MachineConfig cfg;
    cfg.display = "headless";
    // A script that waits a day: the decoder's looks at the keyboard between blocks are no
    // program waiting for input that will never come, however long the benchmark runs.
    char script[] = "/tmp/agsebench-XXXXXX";
    int fd = mkstemp(script);
    if (fd < 0 || write(fd, "wait 86400000\n", 14) != 14) return 1;
    close(fd);
    cfg.script_path = script;
    // The benchmark library reads its own options (g_argv); the machine gets none.
    int status = testkit::RunInMachine(cfg, bench_main, "AGSEBENCH", 120);
    unlink(script);
    return status;
}
