// In a real window on the real clock: PYRE2's first title fades in and out, and each of the 60
// steps of the two fades is presented to the window as a frame of its own, in order (the DAC of
// every presented frame is recorded). Frames are counted, not timed. Prints what it saw; exits 1
// when a step never reached the window, 77 without a display.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "assets/introart.h"
#include "machine/machine.h"
#include "pc/pc.h"
#include "pyre2.h"
#include "screen.h"
#include "testkit/window_machine.h"

namespace {

using Dac = std::array<uint8_t, 768>;

// A fade's 30 DAC states: 3 % to 90 % in, 97 % to 10 % out.
std::vector<Dac> steps(bool in) {
    std::vector<Dac> out;
    for (int k = 1; k <= 30; ++k) {
        const float percent = in ? 3.0f * k : 100.0f - 3.0f * k;
        Dac d;
        for (int i = 0; i < 768; ++i)
            d[i] =
                static_cast<uint8_t>(static_cast<int>(float(pyre2::palette[i]) * (percent / 100)));
        out.push_back(d);
    }
    return out;
}

}  // namespace

int main() {
    int presents = 0;
    std::vector<Dac> shown;  // the DAC of each presented frame that differs from the one before
    const std::unique_ptr<pc::Machine> window =
        testkit::WindowMachine("PYRE2", &presents, "", [&shown](const pc::Frame&) {
            Dac d;
            for (int i = 0; i < 256; ++i)
                pc::Machine::current()->vga.get_dac(static_cast<uint8_t>(i), &d[i * 3],
                                                    &d[i * 3 + 1], &d[i * 3 + 2]);
            if (shown.empty() || shown.back() != d) shown.push_back(d);
        });
    if (!window) {
        // Run under Xvfb a window must open: a display that takes none is a failure.
        if (const char* d = std::getenv("DISPLAY"); d && *d) {
            std::printf("no window opens on DISPLAY=%s\n", d);
            return 1;
        }
        std::printf("no display: window fade test skipped\n");
        return 77;
    }
    static const int8_t black[768] = {};
    pyre2::setgmode(0x13);
    pyre2::setpalette(black);
    pyre2::putpacked(pyre2::hintro1, 101, 80, 192, 115, pyre2::screenmem());
    pyre2::fadeinout(0, 255, 30, pyre2::palette);
    pyre2::fadeinout(0, 255, -30, pyre2::palette);
    delay(100);  // the last step's frame
    pyre2::setgmode(3);

    std::vector<Dac> want = steps(true);
    for (const Dac& d : steps(false)) want.push_back(d);
    size_t at = 0;
    while (at < shown.size() && shown[at] != want[0]) ++at;
    int run = 0;
    while (run < static_cast<int>(want.size()) && at + run < shown.size() &&
           shown[at + run] == want[run])
        ++run;
    std::printf("%d presents; %d of the 60 fade steps presented one after another\n", presents,
                run);
    return run == static_cast<int>(want.size()) ? 0 : 1;
}
