// The writer's speed and ratio on the pack's 640x480 picture, next to zlib at level 9 (gzip -9's
// deflate) over the same raw pixels.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "agse_encode.h"
#include "png_io.h"

namespace {

agse::Image load_night() {
    agse::Image img;
    std::string err;
    agse::read_indexed_png(AGSE_PICTURES "/night.png", &img, &err);
    return img;
}

void BM_EncodeLzss640x480(benchmark::State& state) {
    const agse::Image img = load_night();
    if (img.pixels.empty()) {
        state.SkipWithError("night.png missing");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<uint8_t> out = agse::encode_lzss(img.pixels);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    uLongf gz = compressBound(static_cast<uLong>(img.pixels.size()));
    std::vector<uint8_t> z(gz);
    compress2(z.data(), &gz, img.pixels.data(), static_cast<uLong>(img.pixels.size()), 9);
    state.counters["lzss_pct"] = 100.0 * static_cast<double>(bytes) / img.pixels.size();
    state.counters["zlib9_pct"] = 100.0 * static_cast<double>(gz) / img.pixels.size();
}
BENCHMARK(BM_EncodeLzss640x480)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
