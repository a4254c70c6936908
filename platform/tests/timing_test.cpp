// The beam as programs poll it (input status 1 at 3DAh), the cost of port accesses, and the
// BIOS tick counter: on the virtual clock, and on a real clock whose host wakes up late.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "machine/bios.h"
#include "machine/machine.h"
#include "pc/pc.h"

namespace pc {
namespace {

// A real-clock host whose every sleep ends `latency_ns` after the time asked for, and whose every
// present takes `present_ns`.
class LateHost : public Host {
  public:
    explicit LateHost(int64_t latency_ns, int* presents, int64_t present_ns = 0)
        : latency_(latency_ns), present_(present_ns), presents_(presents) {}
    bool realtime() const override { return true; }
    int64_t now_ns() override { return now_ += 50; }  // reading the clock takes a little time
    void poll(std::vector<HostEvent>&) override {}
    void wait(int64_t timeout_ns, std::vector<HostEvent>&) override {
        now_ += std::max<int64_t>(timeout_ns, 0) + latency_;
    }
    void present(const Frame&) override {
        ++*presents_;
        now_ += present_;
    }

  private:
    int64_t now_ = 1'000'000;
    int64_t latency_, present_;
    int* presents_;
};

std::unique_ptr<Machine> boot(std::unique_ptr<Host> host, const char* display = "headless") {
    MachineConfig cfg;
    cfg.display = display;
    cfg.print_screen_at_exit = false;
    return std::make_unique<Machine>(cfg, std::move(host));
}

void set_mode(uint16_t ax, uint16_t bx = 0) {
    REGS r{};
    r.x.ax = ax;
    r.x.bx = bx;
    int86(0x10, &r, &r);
}

// The modes to poll in: BIOS mode (or 4F02h mode) and the displayed lines.
struct ModeCase {
    const char* name;
    uint16_t ax, bx;
    int lines;
};
const ModeCase kModes[] = {
    {"text 03h", 0x0003, 0, 400},      {"13h", 0x0013, 0, 400},
    {"VESA 100h", 0x4F02, 0x100, 400}, {"VESA 101h", 0x4F02, 0x101, 480},
    {"VESA 103h", 0x4F02, 0x103, 600}, {"VESA 105h", 0x4F02, 0x105, 768},
    {"VESA 110h", 0x4F02, 0x110, 480},
};

void wait_retrace() {
    while (inp(0x3DA) & 0x08) {
    }
    while (!(inp(0x3DA) & 0x08)) {
    }
}

TEST(InputStatus, HorizontalBlankingInEveryDisplayedLine) {
    auto m = boot(make_headless_host());
    for (const ModeCase& c : kModes) {
        SCOPED_TRACE(c.name);
        set_mode(c.ax, c.bx);
        wait_retrace();
        while (inp(0x3DA) & 0x08) {
        }
        // From one retrace to the next: each displayed line ends in a horizontal blank, the
        // last one running into the vertical blank.
        int lines = 0;
        for (;;) {
            uint8_t s;
            do {
                s = inp(0x3DA);
            } while ((s & 0x09) == 0x01);  // blanking, before the retrace
            if (s & 0x08) break;
            while (!(inp(0x3DA) & 0x01)) {  // the line's displayed part
            }
            if (++lines > 2000) break;
        }
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(InputStatus, ReadsCostAMicrosecondAndDoNotSleep) {
    auto m = boot(make_headless_host());
    wait_retrace();
    // Sixteen palette registers, the flip-flop reset before each: 49 port accesses.
    int64_t t0 = m->now_ns();
    for (int i = 0; i < 16; ++i) {
        inp(0x3DA);
        outp(0x3C0, static_cast<uint8_t>(i));
        outp(0x3C0, static_cast<uint8_t>(i));
    }
    outp(0x3C0, 0x20);
    EXPECT_EQ(m->now_ns() - t0, 49'000);

    // The same value read twice and then again after another access: no sleep either.
    t0 = m->now_ns();
    for (int i = 0; i < 100; ++i) {
        inp(0x3DA);
        inp(0x3DA);
        outp(0x3C8, 0);
    }
    EXPECT_EQ(m->now_ns() - t0, 300'000);
}

TEST(InputStatus, TightLoopsSleepUntilTheValueChanges) {
    auto m = boot(make_headless_host());
    set_mode(0x0013);
    wait_retrace();
    int64_t t0 = m->now_ns();
    int reads = 0;
    for (int f = 0; f < 70; ++f) {
        while (inp(0x3DA) & 0x08) ++reads;
        while (!(inp(0x3DA) & 0x08)) ++reads;
    }
    // 70 frames of 400 + 49 lines at 31.778 us; a few reads a line, not a read a microsecond.
    EXPECT_NEAR(static_cast<double>(m->now_ns() - t0), 70 * 449 * 31'778.0, 70 * 1000.0);
    EXPECT_LT(reads, 70 * 449 * 5);
    // A read after the retrace was seen still sees it: the retrace lasts two lines.
    EXPECT_TRUE(inp(0x3DA) & 0x08);
}

// On the real clock with a host that wakes up late (well after the two-line retrace has
// ended), a wait for the retrace still sees every one of them: N waits take N frames, and each
// step is presented. A host later than a whole frame cannot show them all: the frames it missed
// are dropped, so each wait still sees one retrace and machine time keeps the host's pace
// instead of running frames in bursts to catch up.
TEST(InputStatus, NoRetraceIsMissedWhenTheHostWakesLate) {
    for (int64_t latency :
         {int64_t{0}, int64_t{300'000}, int64_t{2'000'000}, int64_t{20'000'000}}) {
        int presents = 0;
        auto m = boot(std::make_unique<LateHost>(latency, &presents), "window");
        for (const ModeCase& c : kModes) {
            SCOPED_TRACE(std::string(c.name) + " with a wake-up " + std::to_string(latency) +
                         " ns late");
            set_mode(c.ax, c.bx);
            const int64_t frame = m->vga.timing().frame_ns;
            wait_retrace();
            const uint32_t f0 = m->vga.frame_count();
            const int64_t t0 = m->now_ns(), h0 = m->host().now_ns();
            const int p0 = presents;
            for (int i = 0; i < 60; ++i) {
                // a step drawn, then "wait for display active, then for the retrace"
                pokeb(0xA000, static_cast<uint16_t>(i), static_cast<uint8_t>(i));
                while (inp(0x3DA) & 0x01) {
                }
                while (!(inp(0x3DA) & 0x08)) {
                }
            }
            const int64_t elapsed = m->now_ns() - t0;
            // Each step is presented (in text mode the cursor's blink adds frames of its own).
            if (c.ax == 0x0003)
                EXPECT_GE(presents - p0, 60);
            else
                EXPECT_EQ(presents - p0, 60);
            if (latency < frame) {
                EXPECT_EQ(m->vga.frame_count() - f0, 60u);
                EXPECT_NEAR(static_cast<double>(elapsed), 60.0 * frame, frame / 2.0);
            } else {
                EXPECT_GE(m->vga.frame_count() - f0, 60u * (frame + latency) / frame - 1);
                EXPECT_NEAR(static_cast<double>(elapsed),
                            static_cast<double>(m->host().now_ns() - h0), 1.0 * frame);
            }
        }
    }
}

// A loop paced by waits for the next frame (idle(), as kbhit paces a polling loop) on a host
// whose presents take their time: machine time keeps the host's pace (the present's time is
// caught up, not lost), each pass is presented, and a present longer than a frame drops frames
// instead of slowing the machine's clock.
TEST(FrameWaits, KeepTheHostsPaceWhenPresentsTakeTime) {
    for (int64_t present : {int64_t{5'000'000}, int64_t{20'000'000}}) {
        SCOPED_TRACE("presents of " + std::to_string(present) + " ns");
        int presents = 0;
        auto m = boot(std::make_unique<LateHost>(100'000, &presents, present), "window");
        set_mode(0x0013);
        const int64_t frame = m->vga.timing().frame_ns;
        idle();
        const int64_t t0 = m->now_ns(), h0 = m->host().now_ns();
        const uint32_t f0 = m->vga.frame_count();
        const int p0 = presents;
        for (int i = 0; i < 100; ++i) {
            pokeb(0xA000, static_cast<uint16_t>(i), static_cast<uint8_t>(i + 1));
            idle();
        }
        EXPECT_EQ(presents - p0, 100);
        EXPECT_NEAR(static_cast<double>(m->now_ns() - t0),
                    static_cast<double>(m->host().now_ns() - h0), 1.0 * frame);
        if (present < frame)
            EXPECT_EQ(m->vga.frame_count() - f0, 100u);
        else
            EXPECT_GT(m->vga.frame_count() - f0, 100u);
    }
}

TEST(BiosTick, CountsEighteenPointTwoTimesASecond) {
    auto m = boot(make_headless_host());
    const uint32_t t0 = peek(0x40, 0x6C);
    delay(1000);
    EXPECT_EQ(static_cast<uint32_t>(peek(0x40, 0x6C)) - t0, 18u);
    // "wait for the next tick" by polling the counter ends, a tick later at most
    const int64_t before = m->now_ns();
    const uint16_t t = peek(0x40, 0x6C);
    while (peek(0x40, 0x6C) == t) {
    }
    EXPECT_LE(m->now_ns() - before, 54'925'494);
    EXPECT_EQ(static_cast<uint16_t>(peek(0x40, 0x6C) - t), 1);
    // INT 1Ah 00h reads the same counter
    REGS r{};
    int86(0x1A, &r, &r);
    EXPECT_EQ(r.x.dx, peek(0x40, 0x6C));
    EXPECT_EQ(r.x.cx, peek(0x40, 0x6E));
    EXPECT_EQ(r.h.al, 0);
}

TEST(BiosTick, MidnightWrapsTheCountAndSetsTheFlagOnce) {
    auto m = boot(make_headless_host());
    REGS r{};
    r.h.ah = 0x01;  // set the count to the last tick of the day
    r.x.cx = 0x0018;
    r.x.dx = 0x00AF;
    int86(0x1A, &r, &r);
    const uint16_t t = peek(0x40, 0x6C);
    while (peek(0x40, 0x6C) == t) {
    }
    EXPECT_EQ(peekb(0x40, 0x70), 1);
    r = REGS{};
    int86(0x1A, &r, &r);
    EXPECT_EQ(r.h.al, 1);
    EXPECT_EQ(r.x.cx, 0);
    EXPECT_EQ(r.x.dx, 0);
    r = REGS{};
    int86(0x1A, &r, &r);
    EXPECT_EQ(r.h.al, 0);  // read once, the flag is cleared
}

}  // namespace
}  // namespace pc
