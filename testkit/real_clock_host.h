// A host on the real clock without a window: the machine paces itself as it does in a window
// (the host's clock, real sleeps), and every frame it presents is handed to a function, for tests
// that count what a user would see. It can be made a slow window, whose presents of a changed
// picture take their time, and one that wakes up late from every sleep.
#pragma once

#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "host/host.h"

namespace testkit {

struct Slowness {
    int64_t present_ns = 0;  // each present takes this long
    int64_t late_ns = 0;     // each sleep ends this much after the time asked for
};

class RealClockHost : public pc::Host {
  public:
    explicit RealClockHost(std::function<void(const pc::Frame&)> on_present, Slowness slow = {})
        : on_present_(std::move(on_present)), slow_(slow) {}

    bool realtime() const override { return true; }
    int64_t now_ns() override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void poll(std::vector<pc::HostEvent>&) override {}
    void wait(int64_t timeout_ns, std::vector<pc::HostEvent>&) override {
        sleep(std::max<int64_t>(timeout_ns, 0) + slow_.late_ns);
    }
    void present(const pc::Frame& frame) override {
        on_present_(frame);
        // As a window does, a frame that shows what is on the screen already costs nothing.
        if (frame.pixels == last_) return;
        last_ = frame.pixels;
        sleep(slow_.present_ns);
    }

  private:
    static void sleep(int64_t ns) {
        if (ns > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
    }
    std::function<void(const pc::Frame&)> on_present_;
    Slowness slow_;
    std::vector<uint32_t> last_;
};

}  // namespace testkit
