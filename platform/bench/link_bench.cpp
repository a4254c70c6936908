// A child program's frames on their way to the parent's window: what the parent spends on each
// (reading it from the link and decoding it) and how long a frame takes from the child's send to
// the moment the parent holds it.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "host/link.h"

namespace {

double now_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void BM_ChildFrameToParent(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) {
        state.SkipWithError("socketpair");
        return;
    }
    pc::Frame frame;
    frame.width = w;
    frame.height = h;
    frame.pixels.assign(static_cast<size_t>(w) * h, 0x00AA5500);
    // The child: one frame each time the parent asks, as a frame of a real run comes once per
    // retrace at most.
    std::atomic<bool> stop{false};
    std::thread child([&] {
        char go;
        while (::read(sv[1], &go, 1) == 1 && !stop) {
            double t = now_s();
            frame.pixels[0] = static_cast<uint32_t>(t * 1e6);  // a changed frame each time
            std::vector<uint8_t> bytes = pc::link::encode(frame);
            pc::link::Writer stamp;
            stamp.bytes(&t, sizeof t);
            pc::link::send(sv[1], pc::link::Msg::Audio, stamp.out);  // the send time
            pc::link::send(sv[1], pc::link::Msg::Frame, bytes);
        }
    });
    double latency = 0;
    int64_t n = 0;
    for (auto _ : state) {
        char go = 1;
        if (::write(sv[0], &go, 1) != 1) break;
        pc::link::Msg type;
        std::vector<uint8_t> data;
        pc::link::recv(sv[0], &type, &data, -1);  // the send time, before the clock starts
        double sent;
        std::memcpy(&sent, data.data(), sizeof sent);
        auto t0 = std::chrono::steady_clock::now();
        pc::link::recv(sv[0], &type, &data, -1);
        pc::Frame got;
        pc::link::decode(data, &got);
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(got.pixels.data());
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        latency += now_s() - sent;
        ++n;
    }
    stop = true;
    char go = 0;
    (void)!::write(sv[0], &go, 1);
    ::shutdown(sv[0], SHUT_RDWR);
    child.join();
    ::close(sv[0]);
    ::close(sv[1]);
    state.counters["send_to_parent_us"] = n ? 1e6 * latency / static_cast<double>(n) : 0;
}
BENCHMARK(BM_ChildFrameToParent)
    ->Args({320, 200})
    ->Args({720, 400})
    ->Args({1024, 768})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
