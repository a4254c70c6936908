// What waiting costs on the window host: a program blocked in getch, looping on idle() or on
// the retrace bit of 3DAh must leave the processor almost free (counter cpu_pct, percent of one
// core, measured with getrusage over 5 s of real time). And what one present() of a large VESA
// frame costs. Needs a display (run under xvfb-run); skipped without one.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "host/host.h"
#include "machine/machine.h"
#include "pc/pc.h"
#include "testkit/window_machine.h"

namespace {

constexpr int kSeconds = 5;

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A machine on the window host, optionally with a script; nullptr (benchmark skipped) when no
// window can be opened.
std::unique_ptr<pc::Machine> window_machine(benchmark::State& state, const std::string& script) {
    std::string script_path;
    if (!script.empty()) {
        script_path = "/tmp/idle_bench_script.txt";
        std::ofstream(script_path) << script;
    }
    auto m = testkit::WindowMachine("BENCH", nullptr, script_path);
    if (!m) state.SkipWithError("no display (run under xvfb-run)");
    return m;
}

// Runs `wait` in a single iteration and reports the processor share it took.
template <typename Wait>
void measure(benchmark::State& state, Wait wait) {
    for (auto _ : state) {
        double c0 = cpu_seconds(), w0 = wall_seconds();
        wait();
        double c1 = cpu_seconds(), w1 = wall_seconds();
        state.SetIterationTime(w1 - w0);
        state.counters["cpu_pct"] = 100.0 * (c1 - c0) / (w1 - w0);
        state.counters["wall_s"] = w1 - w0;
    }
}

void BM_WindowGetchBlocked(benchmark::State& state) {
    auto m = window_machine(state, "wait " + std::to_string(kSeconds * 1000) + "\nkey a\n");
    if (!m) return;
    measure(state, [] { benchmark::DoNotOptimize(getch()); });
}

void BM_WindowIdleLoop(benchmark::State& state) {
    auto m = window_machine(state, "");
    if (!m) return;
    measure(state, [] {
        uint32_t end = pc_millis() + kSeconds * 1000;
        while (pc_millis() < end) idle();
    });
}

void BM_WindowRetraceWait(benchmark::State& state) {
    auto m = window_machine(state, "");
    if (!m) return;
    measure(state, [] {
        uint32_t end = pc_millis() + kSeconds * 1000;
        while (pc_millis() < end) {
            while (inp(0x3DA) & 0x08) {
            }
            while (!(inp(0x3DA) & 0x08)) {
            }
        }
    });
}

// "Wait for display active, wait for the retrace, draw" in a mode (range(0): AX of the INT 10h
// call, range(1): BX): presents per second (one a frame at the mode's refresh when no retrace
// is missed) and the processor share.
void BM_WindowRetracePresents(benchmark::State& state) {
    int presents = 0;
    auto m = testkit::WindowMachine("BENCH", &presents);
    if (!m) {
        state.SkipWithError("no display (run under xvfb-run)");
        return;
    }
    REGS r{};
    r.x.ax = static_cast<uint16_t>(state.range(0));
    r.x.bx = static_cast<uint16_t>(state.range(1));
    int86(0x10, &r, &r);
    const bool text = state.range(0) == 3;
    constexpr int kLoopSeconds = 2;
    for (auto _ : state) {
        double c0 = cpu_seconds(), w0 = wall_seconds();
        int p0 = presents;
        uint32_t f0 = m->vga.frame_count();
        uint32_t end = pc_millis() + kLoopSeconds * 1000;
        for (uint8_t i = 0; pc_millis() < end; ++i) {
            while (inp(0x3DA) & 0x01) {
            }
            while (!(inp(0x3DA) & 0x08)) {
            }
            if (text) {
                pokeb(0xB800, 0, i);
            } else {
                pokeb(0xA000, 0, i);
            }
        }
        double c1 = cpu_seconds(), w1 = wall_seconds();
        state.SetIterationTime(w1 - w0);
        state.counters["presents_per_s"] = (presents - p0) / (w1 - w0);
        state.counters["frames_per_s"] = (m->vga.frame_count() - f0) / (w1 - w0);
        state.counters["refresh_hz"] = 1e9 / static_cast<double>(m->vga.timing().frame_ns);
        state.counters["cpu_pct"] = 100.0 * (c1 - c0) / (w1 - w0);
    }
}

// range(2): 1 changes every pixel between frames (animation), 0 one pixel (a blinking cursor).
// range(3): 8 gives the window 8-bit frames with their colours as the scan-out makes them for
// text and the 16- and 256-colour modes (each frame's changed rows marked), 32 frames of
// 0x00RRGGBB pixels (the 15/16-bit modes).
void BM_WindowPresent(benchmark::State& state) {
    int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    bool full = state.range(2) != 0;
    bool bits8 = state.range(3) == 8;
    std::string err;
    auto host = pc::make_host(testkit::WindowOptions("idle_bench"), &err);
    if (!host) {
        state.SkipWithError("no display (run under xvfb-run)");
        return;
    }
    const size_t n = static_cast<size_t>(w) * h;
    pc::Frame f[2];
    for (int k = 0; k < 2; ++k) {
        f[k].width = w;
        f[k].height = h;
        f[k].changed.assign(h, 1);
        if (bits8) {
            f[k].indices.resize(n);
            for (size_t i = 0; i < n; ++i)
                f[k].indices[i] = static_cast<uint8_t>(((i + k) * 2654435761u) >> 24);
            for (int c = 0; c < 256; ++c)
                f[k].colours[c] = static_cast<uint32_t>(c * 2654435761u) & 0xFFFFFF;
        } else {
            f[k].pixels.resize(n);
            for (size_t i = 0; i < n; ++i)
                f[k].pixels[i] = static_cast<uint32_t>((i + k) * 2654435761u) & 0xFFFFFF;
        }
    }
    uint32_t count = 0;
    uint64_t serial = 0;
    double c0 = cpu_seconds();
    for (auto _ : state) {
        pc::Frame& next = f[full ? count & 1 : 0];
        if (!full) {
            // One pixel changes: the scan-out marks its row alone.
            const size_t i = (count * 7919) % n;
            if (bits8)
                next.indices[i] ^= 0xFF;
            else
                next.pixels[i] ^= 0xFFFFFF;
            std::fill(next.changed.begin(), next.changed.end(), 0);
            next.changed[i / w] = 1;
        }
        // Serials as the scan-out gives them: each frame follows the one before.
        next.previous = serial;
        next.serial = ++serial;
        host->present(next);
        ++count;
    }
    state.counters["cpu_ms"] =
        1000.0 * (cpu_seconds() - c0) / static_cast<double>(count ? count : 1);
}

BENCHMARK(BM_WindowGetchBlocked)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowIdleLoop)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowRetraceWait)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowRetracePresents)
    ->ArgNames({"ax", "bx"})
    ->Args({0x0003, 0})
    ->Args({0x0013, 0})
    ->Args({0x4F02, 0x100})
    ->Args({0x4F02, 0x101})
    ->Args({0x4F02, 0x103})
    ->Args({0x4F02, 0x105})
    ->Args({0x4F02, 0x10D})
    ->Args({0x4F02, 0x110})
    ->Args({0x4F02, 0x113})
    ->Args({0x4F02, 0x116})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowPresent)
    ->ArgNames({"w", "h", "full", "bits"})
    ->Args({1024, 768, 1, 8})
    ->Args({1024, 768, 1, 32})
    ->Args({640, 480, 1, 8})
    ->Args({720, 400, 1, 8})
    ->Args({320, 200, 1, 8})
    ->Args({720, 400, 0, 8})
    ->Args({720, 400, 0, 32})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

// main() comes from another file of this benchmark program (BENCHMARK_MAIN).
