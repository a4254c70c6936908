// decodeANSI's byte loop over two full parts of dense colour ANSI.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../../ansi/ansi.h"

namespace {

std::vector<uint8_t> dense_colour(size_t n) {
    std::string s;
    const char* glyphs = "\xdb\xb2\xb1\xb0 \xdc\xdf";
    for (int i = 0; s.size() < n; ++i) {
        if (i % 8 == 0)
            s += "\x1b[" + std::to_string(30 + i % 8) + ";" + std::to_string(40 + i / 8 % 8) + "m";
        // Seven glyphs against a colour change every eight characters keep the pairings shifting.
        // A full line is 162 bytes: 80 glyphs, ten 8-byte sequences, CR and LF.
        s += glyphs[i % 7];
        if (i % 80 == 79) s += "\r\n";
    }
    // The loop can overshoot n, so the cut may fall inside a sequence.
    s.resize(n);
    return {s.begin(), s.end()};
}

void BM_DecodeAnsi128k(benchmark::State& state) {
    const std::vector<uint8_t> data = dense_colour(128000);
    for (auto _ : state) {
        // Part lengths are 16-bit, so 128000 bytes go in as two halves.
        ormview::translate_ansi(data.data(), data.data() + 64000, 64000, 64000);
        benchmark::DoNotOptimize(ormview::charbuf[0]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 128000);
}
BENCHMARK(BM_DecodeAnsi128k);

}  // namespace

BENCHMARK_MAIN();
