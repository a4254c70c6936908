// The host side of the machine: a window (SDL2) or nothing (headless). The machine runs the
// same way on both; a host only shows frames and turns the user's keys into key events.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pc {

// One displayed frame at the mode's own resolution, 0x00RRGGBB pixels.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

struct HostEvent {
    enum class Kind { Key, Quit };
    Kind kind = Kind::Key;
    uint8_t scancode = 0;   // PC scan code set 1 make code (without 80h)
    bool extended = false;  // sent with the E0h prefix
    bool down = false;
};

class Host {
  public:
    virtual ~Host() = default;
    // True for a window on the real clock; false for headless runs on the virtual clock.
    virtual bool realtime() const = 0;
    // Monotonic host time in nanoseconds.
    virtual int64_t now_ns() = 0;
    // Collects pending events without waiting.
    virtual void poll(std::vector<HostEvent>& out) = 0;
    // Sleeps until an event arrives or timeout_ns has passed, then collects events.
    virtual void wait(int64_t timeout_ns, std::vector<HostEvent>& out) = 0;
    // Shows a frame (window only; the headless host ignores it).
    virtual void present(const Frame& frame) = 0;
    // A child program runs in its own machine (and window) meanwhile: the window steps aside
    // until it ends.
    virtual void child_running(bool running) { (void)running; }
};

// PC_DISPLAY: "headless", "window", or unset (a window when a display is available).
std::unique_ptr<Host> make_host(const char* display_setting, const char* title);
std::unique_ptr<Host> make_headless_host();

// Writes an RGB PNG; false (with a message in err) on failure.
bool write_png(const std::string& path, const Frame& frame, std::string* err);

}  // namespace pc
