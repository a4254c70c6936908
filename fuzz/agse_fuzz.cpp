// The AGSE decoder: any stream, in blocks split anywhere, on a card with any set of SuperVGA
// modes, ends in text mode with the far heap as it was; Esc before a block ends it at once.
#include <pc/pc.h>

#include "../viewer/agse/agse.h"
#include "../viewer/common/settings.h"
#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    uint8_t profile = in.byte();
    uint32_t seed = in.word() | 1u;
    ormview::reset_settings();
    // Which 256-colour modes the card offers: 640x480, 800x600, 1024x768.
    const int16_t vesa[3] = {0x101, 0x103, 0x105};
    for (int k = 0; k < 3; ++k) ormview::modes[4 + k] = (profile >> k & 1) ? vesa[k] : 0;
    bool esc = profile & 0x80;
    unsigned long heap = farcoreleft();

    fuzz::drain_keys();
    // Keys for the waits: the "needs a VESA resolution" message and the end of the picture.
    fuzz::push_key(0x3920);
    fuzz::push_key(0x3920);
    ormview::initAGSE();
    const uint8_t* p = in.rest();
    size_t left = in.left();
    bool first = true;
    while (left > 0 && !ormview::agse_finished()) {
        seed = seed * 1103515245u + 12345u;
        size_t n = 1 + (seed >> 8) % (profile & 0x40 ? 64000 : 97);
        if (n > left) n = left;
        if (esc && !first) {
            fuzz::drain_keys();
            fuzz::push_key(0x011B);
        }
        ormview::decodeAGSE(p, static_cast<uint16_t>(n));
        if (esc && !first) FUZZ_CHECK(ormview::agse_finished());  // Esc waiting: no block more
        first = false;
        p += n;
        left -= n;
    }
    fuzz::drain_keys();
    fuzz::push_key(0x3920);
    ormview::cleanupAGSE();
    FUZZ_CHECK(peekb(0x40, 0x49) == 0x03);
    FUZZ_CHECK(farcoreleft() == heap);
    fuzz::drain_keys();
    return 0;
}
