// One animation pass (erase, put, refresh window copy) and the whole headless intro.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/introart.h"
#include "pyre2.h"
#include "screen.h"

namespace {

void BM_AnimationPass(benchmark::State& state) {
    static const uint8_t* const frames[pyre2::kMorphFrames] = {
        pyre2::morph1, pyre2::morph2, pyre2::morph3, pyre2::morph4,  pyre2::morph5, pyre2::morph6,
        pyre2::morph7, pyre2::morph8, pyre2::morph9, pyre2::morph10, pyre2::morph11};
    for (int16_t f = 1; f <= pyre2::kMorphFrames; f++) pyre2::morph.alloc(f, frames[f - 1]);
    std::vector<uint8_t> offscreen(pyre2::SCREEN_BYTES, 0), screen(pyre2::SCREEN_BYTES, 0);
    for (unsigned i = 0; i < pyre2::SCREEN_BYTES; i++) offscreen[i] = uint8_t(64 + i % 64);
    pyre2::resetanimation();
    pyre2::morph.put(1, pyre2::xorigin, pyre2::yorigin, offscreen.data());
    for (auto _ : state) {
        pyre2::animpass(offscreen.data(), screen.data());
        benchmark::DoNotOptimize(screen.data());
    }
}
BENCHMARK(BM_AnimationPass);

// The intro from start to the credits and out, headless: CPU time of the child process.
void BM_WholeIntroHeadless(benchmark::State& state) {
    char dir[] = "/tmp/pyre2benchXXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temp dir");
        return;
    }
    std::string script = std::string(dir) + "/run.txt";
    FILE* f = std::fopen(script.c_str(), "w");
    std::fputs("wait 9000\nkey Space\nwait 1000\nkey Space\n", f);
    std::fclose(f);
    double cpu = 0;
    for (auto _ : state) {
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir) != 0) _exit(127);
            setenv("PC_DISPLAY", "headless", 1);
            setenv("PC_SCRIPT", script.c_str(), 1);
            execl(PYRE2_EXE, PYRE2_EXE, (char*)nullptr);
            _exit(127);
        }
        int status = 0;
        struct rusage ru {};
        wait4(pid, &status, 0, &ru);
        cpu = ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
              (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
        state.SetIterationTime(cpu);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("intro failed");
    }
    state.counters["cpu_s"] = cpu;
}
BENCHMARK(BM_WholeIntroHeadless)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
