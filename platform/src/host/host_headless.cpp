// The headless host: no window, no input of its own. The machine runs on its virtual clock and
// takes its keys from the script, so nothing here waits on the real clock.
#include <chrono>

#include "host/host.h"

namespace pc {

namespace {

class HeadlessHost final : public Host {
  public:
    bool realtime() const override { return false; }
    int64_t now_ns() override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void poll(std::vector<HostEvent>&) override {}
    // Virtual time advances in the machine itself; a real sleep would only slow the run down.
    void wait(int64_t, std::vector<HostEvent>&) override {}
    void present(const Frame&) override {}
};

}  // namespace

std::unique_ptr<Host> make_headless_host() {
    return std::make_unique<HeadlessHost>();
}

}  // namespace pc
