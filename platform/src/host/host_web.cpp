// The page's host: the machine in a web page (the WebAssembly build). Frames go to the page's
// canvas, keys come from the page's keyboard events as scan codes, the clock is the page's, and
// every wait returns to the browser's event loop (Asyncify), so the page stays responsive and
// nothing is computed while the machine waits. host_web.js is the bridge to the page's script
// (web/page.js), which draws, maps the keys and runs the programs' modules.
#include <emscripten.h>

#include <algorithm>
#include <cmath>

#include "host/host.h"
#include "host/link.h"

extern "C" {
// Up to `max` key events, 3 bytes each (scan code, extended, down); returns how many.
int pc_web_take_events(uint8_t* out, int max);
// Returns after `ms` milliseconds or at the first event, whichever comes first (asynchronous).
void pc_web_wait(double ms);
// A frame of width x height RGBA pixels; returns once the page has taken it, which is after
// the display's next refresh when the frame before it is still waiting for one (asynchronous).
void pc_web_present(int width, int height, const uint8_t* rgba);
// The start a parent program handed this module (-1: none, this is the page's first program).
int pc_web_start_size();
void pc_web_start_read(uint8_t* out);
// The end handed back to the parent.
void pc_web_hand_back(const uint8_t* data, int size);
}

namespace pc {

namespace {

constexpr int kEventBytes = 3;
constexpr int kMaxEvents = 64;
// A wait is at most this long, so a page that missed a wake-up still goes on.
constexpr double kMaxWaitMs = 1000;

class WebHost final : public Host {
  public:
    WebHost() {
        int n = pc_web_start_size();
        if (n >= 0) {
            std::vector<uint8_t> bytes(static_cast<size_t>(n));
            pc_web_start_read(bytes.data());
            has_start_ = link::decode(bytes, &start_);
        }
    }

    bool realtime() const override { return true; }
    int64_t now_ns() override { return static_cast<int64_t>(emscripten_get_now() * 1e6); }

    void poll(std::vector<HostEvent>& out) override {
        uint8_t buf[kMaxEvents * kEventBytes];
        int n;
        do {
            n = pc_web_take_events(buf, kMaxEvents);
            for (int i = 0; i < n; ++i) {
                const uint8_t* e = buf + i * kEventBytes;
                HostEvent ev;
                ev.scancode = e[0];
                ev.extended = e[1] != 0;
                ev.down = e[2] != 0;
                out.push_back(ev);
            }
        } while (n == kMaxEvents);
    }

    void wait(int64_t timeout_ns, std::vector<HostEvent>& out) override {
        // Whole milliseconds, rounded up: a wake-up before the deadline would only wait again.
        double ms = std::ceil(static_cast<double>(timeout_ns) / 1e6);
        pc_web_wait(std::clamp(ms, 0.0, kMaxWaitMs));
        poll(out);
    }

    void present(const Frame& frame) override {
        const size_t n = frame.pixels.size();
        rgba_.resize(n * 4);
        for (size_t i = 0; i < n; ++i) {
            uint32_t p = frame.pixels[i];
            rgba_[i * 4 + 0] = static_cast<uint8_t>(p >> 16);
            rgba_[i * 4 + 1] = static_cast<uint8_t>(p >> 8);
            rgba_[i * 4 + 2] = static_cast<uint8_t>(p);
            rgba_[i * 4 + 3] = 0xFF;
        }
        pc_web_present(frame.width, frame.height, rgba_.data());
    }

    const link::Handoff* handoff() const override { return has_start_ ? &start_ : nullptr; }

    void hand_back(const link::Handoff& end) override {
        std::vector<uint8_t> bytes = link::encode(end);
        pc_web_hand_back(bytes.data(), static_cast<int>(bytes.size()));
    }

  private:
    link::Handoff start_;
    bool has_start_ = false;
    std::vector<uint8_t> rgba_;
};

}  // namespace

std::unique_ptr<Host> make_web_host() {
    return std::make_unique<WebHost>();
}

}  // namespace pc
