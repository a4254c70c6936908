// In a real window on the real clock: a scroll of N steps, one step a frame ("wait for display
// active, wait for the retrace, move the start"), takes N frames in every mode, and each step is
// shown. Prints one line per mode; exits 1 when a mode missed a retrace, 77 without a display.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "machine/machine.h"
#include "pc/pc.h"
#include "testkit/window_machine.h"

namespace {

struct Mode {
    const char* name;
    uint16_t ax, bx;
};

// `status`: the first read of input status 1 (the loops read on from it).
void wait_for_frame(uint8_t status) {
    while (status & 0x01) status = inp(0x3DA);
    while (!(status & 0x08)) status = inp(0x3DA);
}

// One scroll step: the next line (text: the next row) at the top.
void step(const Mode& mode, int i) {
    REGS r{};
    if (mode.ax == 0x4F02) {
        r.x.ax = 0x4F07;
        r.x.dx = static_cast<uint16_t>(i);
        int86(0x10, &r, &r);
    } else {
        const uint16_t start = static_cast<uint16_t>(i * 80);
        outpw(0x3D4, static_cast<uint16_t>(0x0C | (start & 0xFF00)));
        outpw(0x3D4, static_cast<uint16_t>(0x0D | (start << 8)));
    }
}

}  // namespace

int main() {
    int presents = 0;
    const std::unique_ptr<pc::Machine> window = testkit::WindowMachine("SCROLL", &presents);
    if (!window) {
        // Run under Xvfb a window must open: a display that takes none is a failure.
        if (const char* d = std::getenv("DISPLAY"); d && *d) {
            std::printf("no window opens on DISPLAY=%s\n", d);
            return 1;
        }
        std::printf("no display: window scroll test skipped\n");
        return 77;
    }
    pc::Machine& m = *window;
    const Mode modes[] = {{"text 03h", 0x0003, 0},      {"13h", 0x0013, 0},
                          {"VESA 100h", 0x4F02, 0x100}, {"VESA 101h", 0x4F02, 0x101},
                          {"VESA 103h", 0x4F02, 0x103}, {"VESA 105h", 0x4F02, 0x105},
                          {"VESA 10Dh", 0x4F02, 0x10D}, {"VESA 110h", 0x4F02, 0x110},
                          {"VESA 113h", 0x4F02, 0x113}, {"VESA 116h", 0x4F02, 0x116}};
    constexpr int kSteps = 60;
    int failures = 0;
    for (const Mode& mode : modes) {
        // A step whose own work (outside the wait) took the host longer than a frame, because
        // the host stalled the process there, says nothing about the waits: such a run of the
        // mode is made again (a few times at most).
        for (int attempt = 1;; ++attempt) {
            REGS r{};
            r.x.ax = mode.ax;
            r.x.bx = mode.bx;
            int86(0x10, &r, &r);
            // Something to scroll: a pattern that differs from line to line.
            for (uint32_t i = 0; i < 0x8000; ++i)
                pokeb(mode.ax == 3 ? 0xB800 : 0xA000, static_cast<uint16_t>(i),
                      static_cast<uint8_t>(i * 7));
            const int64_t frame_ns = m.vga.timing().frame_ns;
            // Twice: the first frame of a mode is the window's slowest to show, and the frames
            // dropped behind it are counted at the next retrace.
            wait_for_frame(inp(0x3DA));
            wait_for_frame(inp(0x3DA));
            const uint32_t f0 = m.vga.frame_count();
            const uint64_t d0 = m.frames_dropped();
            const int p0 = presents;
            bool host_stalled = false;
            for (int i = 1; i <= kSteps; ++i) {
                const int64_t h0 = m.host().now_ns();
                step(mode, i);
                // Up to the wait's first read nothing pins machine time to an edge.
                const uint8_t status = inp(0x3DA);
                if (m.host().now_ns() - h0 > frame_ns) host_stalled = true;
                wait_for_frame(status);
            }
            // Frames dropped because the host was a frame late (a present that took longer)
            // were not missed by the waits.
            const uint32_t dropped = static_cast<uint32_t>(m.frames_dropped() - d0);
            const uint32_t frames = m.vga.frame_count() - f0 - dropped;
            const int shown = presents - p0;
            const bool ok = frames == kSteps && shown == kSteps;
            std::printf("%-10s %d steps in %u frames (%u more dropped), %d presents%s\n", mode.name,
                        kSteps, frames, dropped, shown,
                        ok             ? ""
                        : host_stalled ? "  (the host stalled a step: again)"
                                       : "  <-- a retrace was missed");
            if (ok) break;
            if (!host_stalled || attempt == 3) {
                ++failures;
                break;
            }
        }
    }
    return failures ? 1 : 0;
}
