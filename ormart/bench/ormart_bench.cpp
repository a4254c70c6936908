// ormart's work on one picture in one process: a 120 KB ANSI (the pack's SERPENT repeated, 600
// rows) decoded, drawn at 9-pixel cells and written as a PNG, and the parts of that on their own;
// and a pack picture as ORMVIEW shows it. Bytes per second count the ANSI read.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "art/art.h"
#include "ormart/png_out.h"

namespace {

namespace art = ormview::art;

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty vector instead of
// an error, because the stream's iterators are then at their end from the start; the emptiness
// test in BM_AnsiToPng120KB relies on that.
std::vector<uint8_t> file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// SERPENT's art without its record, repeated to 120 KB, cut at a line end.
const std::vector<uint8_t>& big_ansi() {
    // Built once, on the first call, and then shared, so the benchmarks fetch it before their
    // timing loops and never time the reading of the file.
    static const std::vector<uint8_t> big = [] {
        std::vector<uint8_t> s = file(PACK "/SERPENT.ANS");
        // The art ends at the first 0x1A, the end-of-file mark that stands before the record.
        // Without a mark, find returns the end and the whole file counts as art.
        std::vector<uint8_t> art(s.begin(), std::find(s.begin(), s.end(), 0x1A));
        std::vector<uint8_t> b;
        while (!art.empty() && b.size() < 120 * 1024) b.insert(b.end(), art.begin(), art.end());
        // The last copy usually overshoots 122880 bytes and is cut here. The min keeps an empty
        // buffer empty, where a plain resize would fill it with zeros.
        b.resize(std::min<size_t>(b.size(), 120 * 1024));
        while (b.size() > 2 && !(b[b.size() - 2] == '\r' && b.back() == '\n')) b.pop_back();
        return b;
    }();
    return big;
}

// The process id keeps two runs at the same time from writing to one file. Each benchmark that
// writes a picture removes it after its loop.
std::string out_path() {
    return "/tmp/ormart_bench_" + std::to_string(::getpid()) + ".png";
}

// Times the full path: a fresh Picture and Renderer are made in every iteration, so their
// allocation counts as it would for a single picture.
void BM_AnsiToPng120KB(benchmark::State& state) {
    const auto& data = big_ansi();
    if (data.empty()) {
        state.SkipWithError("SERPENT.ANS missing");
        return;
    }
    const std::string out = out_path();
    ormart::PngSettings png;
    for (auto _ : state) {
        art::Picture pic;
        std::string err;
        art::decode_modern(data.data(), data.size(), "big.ans", {}, &pic, &err);
        art::Renderer r(pic, art::RenderOptions{});
        ormart::write_indexed_png(out, r, png, &err);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    std::remove(out.c_str());
}
BENCHMARK(BM_AnsiToPng120KB)->Unit(benchmark::kMillisecond);

// Times the decoder alone. DoNotOptimize on the cells keeps the compiler from dropping a result
// that nothing reads.
void BM_AnsiDecode120KB(benchmark::State& state) {
    const auto& data = big_ansi();
    for (auto _ : state) {
        art::Picture pic;
        std::string err;
        art::decode_modern(data.data(), data.size(), "big.ans", {}, &pic, &err);
        benchmark::DoNotOptimize(pic.chars.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_AnsiDecode120KB)->Unit(benchmark::kMicrosecond);

// Times drawing alone: the picture is decoded once before the loop, while the renderer's setup and
// the line buffer are paid for in each iteration.
void BM_AnsiDraw120KB(benchmark::State& state) {
    const auto& data = big_ansi();
    art::Picture pic;
    std::string err;
    art::decode_modern(data.data(), data.size(), "big.ans", {}, &pic, &err);
    for (auto _ : state) {
        art::Renderer r(pic, art::RenderOptions{});
        // A packed row holds two pixels to a byte, rounded up for an odd width: 720 pixels take
        // 360 bytes, 721 take 361.
        std::vector<uint8_t> line(static_cast<size_t>(r.width() + 1) / 2);
        for (int y = 0; y < r.height(); ++y) r.row_packed(y, line.data());
        benchmark::DoNotOptimize(line.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_AnsiDraw120KB)->Unit(benchmark::kMicrosecond);

// Writing the 120 KB picture's PNG alone: the cell encoder (level -1) against zlib's level 6.
void BM_Png120KB(benchmark::State& state) {
    const auto& data = big_ansi();
    art::Picture pic;
    std::string err;
    art::decode_modern(data.data(), data.size(), "big.ans", {}, &pic, &err);
    const std::string out = out_path();
    ormart::PngSettings png;
    // The level comes from the Arg calls at the registration below, one run for -1 and one for 6.
    png.level = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Decoding is done by now, but the renderer is built and its rows are drawn within the
        // timed part, so both levels carry that same cost.
        art::Renderer r(pic, art::RenderOptions{});
        ormart::write_indexed_png(out, r, png, &err);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    std::remove(out.c_str());
}
BENCHMARK(BM_Png120KB)->ArgName("level")->Arg(-1)->Arg(6)->Unit(benchmark::kMillisecond);

// The file goes in whole, record included and not repeated, so its byte rate is based on a much
// smaller input than that of the 120 KB runs.
void BM_OrmviewPicturePng(benchmark::State& state) {
    const std::vector<uint8_t> data = file(PACK "/SERPENT.ANS");
    const std::string out = out_path();
    for (auto _ : state) {
        art::Picture pic;
        std::string err;
        art::decode_ormview(data.data(), data.size(), 25, &pic, &err);
        art::Renderer r(pic, art::RenderOptions{});
        ormart::write_indexed_png(out, r, {}, &err);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    std::remove(out.c_str());
}
BENCHMARK(BM_OrmviewPicturePng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
