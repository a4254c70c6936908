// The keyboard as the BIOS reads it: INT 16h's standard and enhanced functions, the shift and
// lock flags, typematic repeat, and the controller's answers to the commands a program sends.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "machine/bios.h"
#include "machine/machine.h"
#include "pc/pc.h"

namespace pc {
namespace {

constexpr int64_t kMs = 1'000'000;

class KeyboardBios : public ::testing::Test {
  protected:
    void SetUp() override {
        MachineConfig cfg;
        cfg.display = "headless";
        cfg.print_screen_at_exit = false;
        m_ = std::make_unique<Machine>(cfg, make_headless_host());
    }
    // Presses (or releases) a key now and lets the interrupt handler take its bytes.
    void key(uint8_t sc, bool ext, bool down) {
        if (down) {
            m_->kbd.press(sc, ext, m_->now_ns());
        } else {
            m_->kbd.release(sc, ext, m_->now_ns());
        }
        m_->service();
    }
    void tap(uint8_t sc, bool ext = false) {
        key(sc, ext, true);
        key(sc, ext, false);
    }
    // Lets machine time pass (typematic repeats are delivered meanwhile).
    void pass(int64_t ns) { m_->wait_until(m_->now_ns() + ns, WaitKind::Timed, false); }
    uint16_t int16(uint8_t ah, uint16_t bx = 0, uint8_t al = 0) {
        REGS r{};
        r.h.ah = ah;
        r.h.al = al;
        r.x.bx = bx;
        bios_int16(*m_, &r);
        return r.x.ax;
    }
    bool key_waiting(uint8_t fn, uint16_t* ax) {
        REGS r{};
        r.h.ah = fn;
        bios_int16(*m_, &r);
        *ax = r.x.ax;
        return !(r.x.flags & 0x40);
    }
    std::unique_ptr<Machine> m_;
};

// Key, its modifiers, and what the enhanced (10h) and the standard (00h) read return; 0 where
// the standard functions skip the key.
TEST_F(KeyboardBios, EnhancedAndStandardReads) {
    struct Case {
        const char* name;
        uint8_t sc;
        bool ext;
        uint8_t modifier;  // make code of the modifier held (0: none)
        bool modifier_ext;
        uint16_t enhanced, standard;
    };
    const Case cases[] = {
        {"a", 0x1E, false, 0, false, 0x1E61, 0x1E61},
        {"grey Up", 0x48, true, 0, false, 0x48E0, 0x4800},
        {"keypad 8", 0x48, false, 0, false, 0x4800, 0x4800},
        {"grey Enter", 0x1C, true, 0, false, 0xE00D, 0x1C0D},
        {"grey /", 0x35, true, 0, false, 0xE02F, 0x352F},
        {"F11", 0x57, false, 0, false, 0x8500, 0},
        {"Shift+F12", 0x58, false, 0x2A, false, 0x8800, 0},
        {"Ctrl+grey Left", 0x4B, true, 0x1D, false, 0x73E0, 0x7300},
        {"Ctrl+grey Up", 0x48, true, 0x1D, false, 0x8DE0, 0},
        {"right Ctrl+grey Del", 0x53, true, 0x1D, true, 0x93E0, 0},
        {"Alt+Esc", 0x01, false, 0x38, false, 0x0100, 0},
        {"keypad 5", 0x4C, false, 0, false, 0x4C00, 0},
        {"Esc", 0x01, false, 0, false, 0x011B, 0x011B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool enhanced : {true, false}) {
            if (c.modifier) key(c.modifier, c.modifier_ext, true);
            tap(c.sc, c.ext);
            if (c.modifier) key(c.modifier, c.modifier_ext, false);
            tap(0x1E);  // 'a' behind it
            uint16_t ax;
            ASSERT_TRUE(key_waiting(enhanced ? 0x11 : 0x01, &ax));
            uint16_t want = enhanced ? c.enhanced : c.standard;
            if (want == 0) want = 0x1E61;  // skipped: the 'a' comes first
            EXPECT_EQ(ax, want) << (enhanced ? "11h" : "01h");
            EXPECT_EQ(int16(enhanced ? 0x10 : 0x00), want) << (enhanced ? "10h" : "00h");
            while (m_->kbd.bios_next(true, true, &ax)) {
            }
        }
    }
}

TEST_F(KeyboardBios, ExtendedShiftFlags) {
    key(0x1D, false, true);  // left Ctrl
    key(0x38, true, true);   // right Alt
    key(0x3A, false, true);  // Caps Lock, held
    REGS r{};
    r.h.ah = 0x12;
    bios_int16(*m_, &r);
    EXPECT_EQ(r.h.al, 0x0C | 0x40);                 // Ctrl, Alt, Caps Lock on
    EXPECT_EQ(r.h.ah, 0x01 | 0x08 | 0x40);          // left Ctrl, right Alt, Caps held
    EXPECT_EQ(m_->bda8(0x18) & 0x41, 0x41);         // left Ctrl and Caps Lock down
    EXPECT_EQ(m_->bda8(0x96) & 0x1C, 0x10 | 0x08);  // 101 keys, right Alt down
    key(0x1D, false, false);
    key(0x38, true, false);
    key(0x3A, false, false);
    r.h.ah = 0x12;
    bios_int16(*m_, &r);
    EXPECT_EQ(r.h.al, 0x40);
    EXPECT_EQ(r.h.ah, 0x00);
}

// Held for two seconds the lock keys repeat, and each still toggles only once.
TEST_F(KeyboardBios, LockKeysToggleOncePerPress) {
    struct Case {
        const char* name;
        uint8_t sc;
        bool ext;
        uint8_t flag;
    };
    for (const Case& c : {Case{"Caps Lock", 0x3A, false, 0x40}, Case{"Num Lock", 0x45, false, 0x20},
                          Case{"Scroll Lock", 0x46, false, 0x10}, Case{"Ins", 0x52, true, 0x80}}) {
        SCOPED_TRACE(c.name);
        for (uint8_t want : {c.flag, uint8_t{0}}) {
            key(c.sc, c.ext, true);
            pass(2000 * kMs);
            key(c.sc, c.ext, false);
            EXPECT_EQ(m_->bda8(0x17) & c.flag, want);
        }
        uint16_t ax;
        int inserts = 0;
        while (m_->kbd.bios_next(true, true, &ax)) inserts += ax == 0x52E0;
        EXPECT_EQ(inserts, c.sc == 0x52 ? 2 : 0);  // one Ins key per press
    }
}

std::vector<uint8_t> g_bytes;
void recorder() {
    g_bytes.push_back(inp(0x60));
    outp(0x20, 0x20);
}

int count_makes(const std::vector<uint8_t>& bytes, uint8_t sc) {
    int n = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        n += bytes[i] == sc && (i == 0 || bytes[i - 1] != 0xE0);
    return n;
}

TEST_F(KeyboardBios, TypematicStopsWhenTheLastKeyPressedIsReleased) {
    g_bytes.clear();
    setvect(9, recorder);
    key(0x1E, false, true);  // a
    pass(100 * kMs);
    key(0x30, false, true);  // b, pressed last: it repeats
    pass(900 * kMs);
    key(0x30, false, false);
    pass(2000 * kMs);  // a is still down, and stays quiet
    key(0x1E, false, false);
    EXPECT_EQ(count_makes(g_bytes, 0x1E), 1);
    // b: the make, then repeats from 500 ms on at 10.9 a second until its release 900 ms later
    EXPECT_EQ(count_makes(g_bytes, 0x30), 1 + 5);
}

// A terminal sends no releases: its keys come up once the program has waited after seeing them
// down, a new key goes down after the Shift, Ctrl and Alt of the one before came up, and the
// terminal's own repeats of a held key are make codes that hold the machine's typematic back.
TEST_F(KeyboardBios, ReleasesAfterTheProgramSawTheKey) {
    g_bytes.clear();
    setvect(9, recorder);
    Keyboard& k = m_->kbd;
    k.press(0x50, true, m_->now_ns());
    k.release_after(0x50, true, m_->now_ns());  // due at once, yet not before a wait
    for (int i = 0; i < 50; ++i) m_->service();
    EXPECT_EQ(g_bytes, (std::vector<uint8_t>{0xE0, 0x50}));
    pass(1 * kMs);
    EXPECT_EQ(g_bytes, (std::vector<uint8_t>{0xE0, 0x50, 0xE0, 0xD0}));

    g_bytes.clear();
    k.press(0x1D, false, m_->now_ns());  // Ctrl+C, then d
    k.press(0x2E, false, m_->now_ns());
    k.release_after(0x2E, false, m_->now_ns() + 10 * kMs);
    k.release_after(0x1D, false, m_->now_ns() + 10 * kMs);
    k.press(0x20, false, m_->now_ns());
    k.release_after(0x20, false, m_->now_ns() + 10 * kMs);
    m_->service();
    EXPECT_EQ(g_bytes, (std::vector<uint8_t>{0x1D, 0x2E}));  // d waits behind their releases
    pass(20 * kMs);
    EXPECT_EQ(g_bytes, (std::vector<uint8_t>{0x1D, 0x2E, 0xAE, 0x9D}));
    pass(20 * kMs);  // the program has seen them up: d goes down, and up after the next wait
    EXPECT_EQ(g_bytes, (std::vector<uint8_t>{0x1D, 0x2E, 0xAE, 0x9D, 0x20}));
    pass(20 * kMs);
    EXPECT_EQ(g_bytes, (std::vector<uint8_t>{0x1D, 0x2E, 0xAE, 0x9D, 0x20, 0xA0}));

    g_bytes.clear();
    k.press(0x1E, false, m_->now_ns());
    for (int i = 0; i < 4; ++i) {
        pass(300 * kMs);
        k.repeat(0x1E, false, m_->now_ns());
    }
    k.release_after(0x1E, false, m_->now_ns());
    pass(20 * kMs);
    EXPECT_EQ(g_bytes, (std::vector<uint8_t>{0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x9E}));
    EXPECT_TRUE(k.idle());
}

TEST_F(KeyboardBios, TypematicRateAndDelayFromInt16AndTheController) {
    struct Case {
        const char* name;
        bool through_port;
        uint8_t delay, rate;
        int makes;  // in one second held
    };
    const Case cases[] = {
        {"power-on: 500 ms, 10.9/s", false, 1, 0x0B, 1 + 6},
        {"INT 16h: 250 ms, 30/s", false, 0, 0x00, 1 + 23},
        {"INT 16h: 1 s, 2/s", false, 3, 0x1F, 1 + 1},
        {"port 60h F3h: 750 ms, 20/s", true, 2, 0x04, 1 + 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_bytes.clear();
        setvect(9, recorder);
        if (c.through_port) {
            outp(0x60, 0xF3);
            outp(0x60, static_cast<uint8_t>(c.delay << 5 | c.rate));
            m_->service();
            EXPECT_EQ(g_bytes, (std::vector<uint8_t>{0xFA, 0xFA}));
            g_bytes.clear();
        } else {
            int16(0x03, static_cast<uint16_t>(c.delay << 8 | c.rate), 0x05);
        }
        key(0x1E, false, true);
        pass(1000 * kMs);
        key(0x1E, false, false);
        EXPECT_EQ(count_makes(g_bytes, 0x1E), c.makes);
    }
}

TEST_F(KeyboardBios, ControllerAcknowledgesCommands) {
    g_bytes.clear();
    setvect(9, recorder);
    outp(0x60, 0xED);  // LEDs
    m_->service();
    outp(0x60, 0x04);  // Caps Lock LED on
    m_->service();
    outp(0x60, 0xF4);  // enable
    m_->service();
    EXPECT_EQ(g_bytes, (std::vector<uint8_t>{0xFA, 0xFA, 0xFA}));
    // The BIOS's own handler notes the acknowledgement and stores no key for it.
    setvect(9, &Keyboard::bios_int9);
    outp(0x60, 0xED);
    m_->service();
    EXPECT_TRUE(m_->bda8(0x97) & 0x10);
    EXPECT_TRUE(m_->kbd.bios_buffer_empty());
}

// Shift with a grey cursor key: the keyboard wraps the key in a fake release and press of the
// Shift, and the BIOS sees the key unshifted and Shift still down after it.
TEST_F(KeyboardBios, GreyKeysWithShiftSendFakeShifts) {
    g_bytes.clear();
    setvect(9, recorder);
    key(0x2A, false, true);
    tap(0x48, true);
    key(0x2A, false, false);
    EXPECT_EQ(g_bytes,
              (std::vector<uint8_t>{0x2A, 0xE0, 0xAA, 0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0x2A, 0xAA}));

    setvect(9, &Keyboard::bios_int9);
    key(0x36, false, true);  // right Shift
    tap(0x50, true);         // grey Down
    EXPECT_EQ(m_->bda8(0x17) & 0x03, 0x01);
    key(0x36, false, false);
    EXPECT_EQ(m_->bda8(0x17) & 0x03, 0x00);
    EXPECT_EQ(int16(0x10), 0x50E0);
    EXPECT_TRUE(m_->kbd.bios_buffer_empty());
}

}  // namespace
}  // namespace pc
