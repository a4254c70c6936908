/*
 * Turns scan codes read from port 0x60 into flags that a polling loop can read: Init_KB clears
 * them and hooks interrupt 9, kb_handler updates one per event of a known key, and Kill_KB puts
 * the saved vector back.
 */
#include "kb.h"

#include <pc/pc.h>

namespace ormview {

volatile int16_t esc, home, end, up, down, pgup, pgdn;

namespace {
isr_t BIOSkb_handler = nullptr;
}

void kb_handler() {
    uint8_t code = inp(0x60);
    // The grey cursor keys send E0h first; their own code follows as the next byte.
    if (code == 0xE0) code = inp(0x60);
    // Bit 7 marks a release: code 0x48 sets up to 1, 0xC8 sets it back to 0.
    const int16_t held = (code & 0x80) ? 0 : 1;
    switch (code & 0x7F) {
        case 0x01:
            esc = held;
            break;
        case 0x47:
            home = held;
            break;
        case 0x48:
            up = held;
            break;
        case 0x49:
            pgup = held;
            break;
        case 0x4F:
            end = held;
            break;
        case 0x50:
            down = held;
            break;
        case 0x51:
            pgdn = held;
            break;
        default:
            break;
    }
    // Signals end of interrupt; without it the controller holds back further key interrupts.
    outp(0x20, 0x20);
}

void Init_KB() {
    esc = 0;
    home = 0;
    end = 0;
    up = 0;
    down = 0;
    pgup = 0;
    pgdn = 0;
    BIOSkb_handler = getvect(9);
    setvect(9, kb_handler);
}

void Kill_KB() {
    setvect(9, BIOSkb_handler);
}

}  // namespace ormview
