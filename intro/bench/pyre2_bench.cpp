// One animation pass (erase, put, refresh window copy) and the whole headless intro.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/introart.h"
#include "pyre2.h"
#include "screen.h"
#include "testkit/core.h"

namespace {

// Two costs are measured at different scales. The first benchmark loads the morph frames and
// repeats a single pass over two memory buffers within this process. The second starts the intro
// as a child process with scripted keys and reports the CPU time of that child, so time spent
// waiting is not counted.
void BM_AnimationPass(benchmark::State& state) {
    static const uint8_t* const frames[pyre2::kMorphFrames] = {
        pyre2::morph1, pyre2::morph2, pyre2::morph3, pyre2::morph4,  pyre2::morph5, pyre2::morph6,
        pyre2::morph7, pyre2::morph8, pyre2::morph9, pyre2::morph10, pyre2::morph11};
    // Frame numbers start at 1, while the array starts at 0.
    for (int16_t f = 1; f <= pyre2::kMorphFrames; f++) pyre2::morph.alloc(f, frames[f - 1]);
    std::vector<uint8_t> offscreen(pyre2::SCREEN_BYTES, 0), screen(pyre2::SCREEN_BYTES, 0);
    for (unsigned i = 0; i < pyre2::SCREEN_BYTES; i++) offscreen[i] = uint8_t(64 + i % 64);
    pyre2::resetanimation();
    // A pass begins by erasing, so a figure has to be in the buffer before the first one.
    pyre2::morph.put(1, pyre2::xorigin, pyre2::yorigin, offscreen.data());
    for (auto _ : state) {
        pyre2::animpass(offscreen.data(), screen.data());
        benchmark::DoNotOptimize(screen.data());
    }
}
BENCHMARK(BM_AnimationPass);

// The intro from start to the credits and out, headless: CPU time of the child process.
void BM_WholeIntroHeadless(benchmark::State& state) {
    // A writable array, because mkdtemp puts the final name into it.
    char dir[] = "/tmp/pyre2benchXXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temp dir");
        return;
    }
    std::string script = std::string(dir) + "/run.txt";
    FILE* f = std::fopen(script.c_str(), "w");
    std::fputs("wait 9000\nkey Space\nwait 1000\nkey Space\n", f);
    std::fclose(f);
    testkit::Command cmd;
    cmd.exe = PYRE2_EXE;
    cmd.cwd = dir;
    cmd.env = {"PC_DISPLAY=headless", "PC_SCRIPT=" + script};
    double cpu = 0;
    for (auto _ : state) {
        const testkit::Ended run = testkit::FinishProcess(testkit::StartProcess(cmd));
        cpu = run.cpu_seconds;
        // Takes effect through UseManualTime in the registration below.
        state.SetIterationTime(cpu);
        if (run.status != 0) state.SkipWithError("intro failed");
    }
    // Holds the value of the last run, not an average.
    state.counters["cpu_s"] = cpu;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_WholeIntroHeadless)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
