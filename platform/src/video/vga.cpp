// VGA adapter: register blocks (sequencer, CRT controller, graphics controller, attribute
// controller, DAC, miscellaneous output), the CPU's paths into video memory, the standard mode
// register sets and the display timing that follows from the registers.
//
// References: IBM VGA Technical Reference (register layout, mode 03h/13h values), the FreeVGA
// register descriptions (write modes, odd/even and chain-4 addressing).
#include "video/vga.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "machine/bios.h"

namespace pc {

namespace {

// One mode's complete register file, each array in register index order, so set_standard_mode can
// copy it entry for entry into the live registers. The lengths cover sequencer 00h-04h, CRT
// controller 00h-18h, graphics controller 00h-08h and attribute controller 00h-14h.
struct ModeRegs {
    uint8_t misc;
    uint8_t seq[5];
    uint8_t crtc[25];
    uint8_t gc[9];
    uint8_t attr[21];
};

// 80x25 colour text, 720x400, 9-dot characters 16 lines high.
constexpr ModeRegs kMode03 = {
    0x67,
    {0x03, 0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
     0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00},
};

// 40x25 colour text (modes 00h, 01h): 360x400, the dot clock halved.
constexpr ModeRegs kMode01 = {
    0x67,
    {0x03, 0x08, 0x03, 0x00, 0x02},
    {0x2D, 0x27, 0x28, 0x90, 0x2B, 0xA0, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x14, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
     0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00},
};

// 80x25 monochrome text (mode 07h): 720x400 at B000h, the CRT controller at 3B4h.
constexpr ModeRegs kMode07 = {
    0x66,
    {0x03, 0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x0F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0A, 0x00, 0xFF},
    {0x00, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x10, 0x18, 0x18,
     0x18, 0x18, 0x18, 0x18, 0x18, 0x0E, 0x00, 0x0F, 0x08, 0x00},
};

// 320x200 in 4 colours (modes 04h, 05h): CGA memory at B800h, the odd scan lines 2000h on,
// two bits a pixel through the interleaved shift of planes 0 and 1.
constexpr ModeRegs kMode04 = {
    0x63,
    {0x03, 0x09, 0x03, 0x00, 0x02},
    {0x2D, 0x27, 0x28, 0x90, 0x2B, 0x80, 0xBF, 0x1F, 0x00, 0xC1, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x14, 0x00, 0x96, 0xB9, 0xA2, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x0F, 0x00, 0xFF},
    {0x00, 0x13, 0x15, 0x17, 0x02, 0x04, 0x06, 0x07, 0x10, 0x11, 0x12,
     0x13, 0x14, 0x15, 0x16, 0x17, 0x01, 0x00, 0x03, 0x00, 0x00},
};

// 640x200 in 2 colours (mode 06h): CGA memory at B800h, plane 0.
constexpr ModeRegs kMode06 = {
    0x63,
    {0x03, 0x01, 0x01, 0x00, 0x06},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0xC1, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x00, 0x96, 0xB9, 0xC2, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x00, 0xFF},
    {0x00, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17,
     0x17, 0x17, 0x17, 0x17, 0x17, 0x01, 0x00, 0x01, 0x00, 0x00},
};

// 16-colour planar modes at A000h: 320x200 (0Dh), 640x200 (0Eh), 640x350 (10h), 640x480 (12h).
constexpr ModeRegs kMode0D = {
    0x63,
    {0x03, 0x09, 0x0F, 0x00, 0x06},
    {0x2D, 0x27, 0x28, 0x90, 0x2B, 0x80, 0xBF, 0x1F, 0x00, 0xC0, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x14, 0x00, 0x96, 0xB9, 0xE3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11, 0x12,
     0x13, 0x14, 0x15, 0x16, 0x17, 0x01, 0x00, 0x0F, 0x00, 0x00},
};
// Differs from mode 0Dh in running at the full dot clock (sequencer 01h without bit 3), with the
// horizontal counts and the row offset (CRTC 13h, 28h against 14h) of an 80-byte line.
constexpr ModeRegs kMode0E = {
    0x63,
    {0x03, 0x01, 0x0F, 0x00, 0x06},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0xC0, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x00, 0x96, 0xB9, 0xE3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11, 0x12,
     0x13, 0x14, 0x15, 0x16, 0x17, 0x01, 0x00, 0x0F, 0x00, 0x00},
};
// 350 lines: the vertical display end is 5Dh in CRTC 12h plus bit 8 from overflow bit 1, so 15Dh +
// 1 = 350. CRTC 09h is 40h, without the double-scan bit 7 that the 200-line modes set.
constexpr ModeRegs kMode10 = {
    0xA3,
    {0x03, 0x01, 0x0F, 0x00, 0x06},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x40, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x83, 0x85, 0x5D, 0x28, 0x0F, 0x63, 0xBA, 0xE3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
     0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x01, 0x00, 0x0F, 0x00, 0x00},
};
// 480 lines in a frame of 525: the display end is 1DFh + 1, and the total is 0Bh + 200h (overflow
// bit 5) + 2.
constexpr ModeRegs kMode12 = {
    0xE3,
    {0x03, 0x01, 0x0F, 0x00, 0x06},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
     0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x01, 0x00, 0x0F, 0x00, 0x00},
};

// 640x350 monochrome graphics (mode 0Fh): the CRT controller at 3B4h, the 350-line timing of
// mode 10h; plane 0 is the video bit, plane 2 the intensity bit.
constexpr ModeRegs kMode0F = {
    0xA2,
    {0x03, 0x01, 0x0F, 0x00, 0x06},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x40, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x83, 0x85, 0x5D, 0x28, 0x0F, 0x63, 0xBA, 0xE3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x05, 0xFF},
    {0x00, 0x08, 0x00, 0x00, 0x18, 0x18, 0x00, 0x00, 0x00, 0x08, 0x00,
     0x00, 0x00, 0x18, 0x00, 0x00, 0x0B, 0x00, 0x05, 0x00, 0x00},
};
// 640x480 in 2 colours (mode 11h): the timing of mode 12h, every colour but 0 white.
constexpr ModeRegs kMode11 = {
    0xE3,
    {0x03, 0x01, 0x0F, 0x00, 0x06},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF},
    {0x00, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
     0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x01, 0x00, 0x0F, 0x00, 0x00},
};

// 320x200 in 256 colours, chain-4, each line scanned twice on the 400-line timing.
constexpr ModeRegs kMode13 = {
    0x63,
    {0x03, 0x01, 0x0F, 0x00, 0x0E},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
     0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00},
};

// Pairs such as 00h/01h share one set. Numbers with no set, 08h-0Ch among them, give null, which
// set_standard_mode turns into a refusal before it changes any state.
const ModeRegs* mode_regs(int mode) {
    switch (mode) {
        case 0x00:
        case 0x01:
            return &kMode01;
        case 0x02:
        case 0x03:
            return &kMode03;
        case 0x04:
        case 0x05:
            return &kMode04;
        case 0x06:
            return &kMode06;
        case 0x07:
            return &kMode07;
        case 0x0D:
            return &kMode0D;
        case 0x0E:
            return &kMode0E;
        case 0x0F:
            return &kMode0F;
        case 0x10:
            return &kMode10;
        case 0x11:
            return &kMode11;
        case 0x12:
            return &kMode12;
        case 0x13:
            return &kMode13;
        default:
            return nullptr;
    }
}

// The monochrome modes' DAC: bit 3 of the attribute colour is the video signal, bit 4 its
// intensity. 08h is normal and 18h bright; intensity without video (10h) stays black, as on the
// monochrome display, so attribute 08h is invisible.
void mono_palette(uint8_t* dac) {
    // Only the first 64 entries are written; the caller zeroes the rest of the DAC beforehand.
    for (int i = 0; i < 64; ++i) {
        const uint8_t v = (i & 0x08) ? ((i & 0x10) ? 63 : 42) : 0;
        dac[i * 3] = dac[i * 3 + 1] = dac[i * 3 + 2] = v;
    }
}

// The BIOS's power-on DAC contents for text modes: the 64 colours of the EGA (rgbRGB bits).
void ega_palette(uint8_t* dac) {
    // Each primary sums two bits: the low one weighs 42, the high one 21, giving 0, 21, 42 or 63.
    // Colour 14h (bits 4 and 2) becomes red 42, green 21, blue 0, the brown of the text palette.
    for (int i = 0; i < 64; ++i) {
        dac[i * 3 + 0] = static_cast<uint8_t>(((i >> 2) & 1) * 42 + ((i >> 5) & 1) * 21);
        dac[i * 3 + 1] = static_cast<uint8_t>(((i >> 1) & 1) * 42 + ((i >> 4) & 1) * 21);
        dac[i * 3 + 2] = static_cast<uint8_t>((i & 1) * 42 + ((i >> 3) & 1) * 21);
    }
}

// The BIOS's default 256-colour DAC: 16 CGA colours, 16 greys, then nine 24-hue wheels (three
// intensities by three saturations), then black.
void vga256_palette(uint8_t* dac) {
    // EGA colour numbers of the 16 CGA colours, the same ones the text modes put in the attribute
    // palette. Here they are resolved into the DAC itself, since mode 13h's attribute palette maps
    // 0-15 straight through.
    static const uint8_t cga[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                    0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    uint8_t ega[64 * 3];
    ega_palette(ega);
    for (int i = 0; i < 16; ++i) std::memcpy(dac + i * 3, ega + cga[i] * 3, 3);
    static const uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i)
        dac[(16 + i) * 3] = dac[(16 + i) * 3 + 1] = dac[(16 + i) * 3 + 2] = grey[i];
    // One row for each wheel, running from the weakest to the strongest level of a component. Rows
    // 0-2 share the peak 63, rows 3-5 28 and rows 6-8 16; within each three the floor rises, which
    // washes the colour out.
    static const uint8_t ramps[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
    };
    // Hue wheel: blue -> magenta -> red -> yellow -> green -> cyan, as ramp indices (r, g, b).
    static const uint8_t wheel[24][3] = {
        {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
        {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
        {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
    };
    // Entry 32 + b * 24 + h takes its components from row b at the levels of hue h. Entry 32 is
    // (0, 0, 63), pure blue; b = 3, h = 8 is entry 112, (28, 0, 0), a darker red. The nine wheels
    // end at 247.
    for (int b = 0; b < 9; ++b) {
        for (int h = 0; h < 24; ++h) {
            uint8_t* e = dac + (32 + b * 24 + h) * 3;
            for (int c = 0; c < 3; ++c) e[c] = ramps[b][wheel[h][c]];
        }
    }
    std::memset(dac + 248 * 3, 0, 8 * 3);
}

// Takes n from 0 to 7. The cast drops what the left shift pushes above bit 7: 81h rotated by 1 is
// 40h | 4080h, which leaves C0h.
uint8_t rotate_right(uint8_t v, int n) {
    return static_cast<uint8_t>(n ? (v >> n) | (v << (8 - n)) : v);
}

}  // namespace

// Video memory holds at least the four planes, more if the VESA profile asks for it, and at most
// kMaxVram. It has to be allocated before the mode set, which writes the blank screen and the font
// into it.
Vga::Vga(const VesaProfile& profile) : profile_(profile) {
    uint32_t size =
        std::max<uint32_t>(4 * kPlaneSize, profile_.present ? profile_.memory_bytes : 0);
    vram_.reset(std::min(size, kMaxVram));
    set_standard_mode(3, true);
}

// ---- ports ----------------------------------------------------------------------------------

bool Vga::out(uint16_t port, uint8_t value) {
    // Bit 0 of miscellaneous output places the CRT controller at 3D4h/3D5h when set and at
    // 3B4h/3B5h when clear. Writes to the pair not selected are ignored.
    bool mono = (misc_ & 1) == 0;
    bool timing = false;
    switch (port) {
        case 0x3C0:
            // 3C0h takes index and data in turn, told apart by the flip-flop alone. A read of
            // 3BAh/3DAh brings it back to the index phase.
            if (!attr_flipflop_) {
                attr_index_ = value & 0x3F;  // bit 5: palette address source (display on)
            } else {
                int i = attr_index_ & 0x1F;
                // Indices 15h-1Fh name no attribute register; the data is dropped, but the
                // flip-flop still toggles.
                if (i < 0x15) attr_[i] = value;
            }
            attr_flipflop_ = !attr_flipflop_;
            break;
        case 0x3C2:
            misc_ = value;
            timing = true;  // the dot clock
            break;
        case 0x3C4:
            seq_index_ = value & 7;
            break;
        case 0x3C5:
            seq_[seq_index_] = value;
            // Sequencer 04h holds the chain-4 and odd/even bits, so the cached path must follow at
            // once or the next memory access would be decoded the old way.
            if (seq_index_ == 4) update_path();
            timing = seq_index_ == 1;  // clocking mode: 8/9-dot characters, dot clock / 2
            break;
        case 0x3C6:
            pel_mask_ = value;
            break;
        case 0x3C7:
            dac_read_index_ = value;
            dac_read_component_ = 0;
            // The state port 3C7h reads back: 3 after a read index was set, 0 after a write index.
            dac_state_ = 3;
            break;
        case 0x3C8:
            dac_write_index_ = value;
            dac_component_ = 0;
            dac_state_ = 0;
            break;
        case 0x3C9:
            // The components wait in dac_pending_ until the third arrives, so a half-written
            // colour never reaches the DAC or its RGB copy. Writing an index to 3C8h restarts the
            // triple.
            dac_pending_[dac_component_++] = value & 0x3F;
            if (dac_component_ == 3) {
                std::memcpy(&dac_[dac_write_index_ * 3], dac_pending_, 3);
                update_dac_rgb(dac_write_index_);
                ++dac_write_index_;
                dac_component_ = 0;
            }
            break;
        case 0x3CE:
            gc_index_ = value & 15;
            break;
        case 0x3CF:
            gc_[gc_index_] = value;
            // Done for every graphics controller register, since simple_write_ depends on several
            // of them.
            update_path();
            break;
        case 0x3B4:
        case 0x3D4:
            if ((port == 0x3B4) == mono) crtc_index_ = value & 0x3F;
            break;
        case 0x3B5:
        case 0x3D5:
            if ((port == 0x3B5) != mono) break;
            // The horizontal and vertical totals, display, blanking and retrace registers.
            timing = crtc_index_ <= 0x09 || (crtc_index_ >= 0x10 && crtc_index_ <= 0x12) ||
                     crtc_index_ == 0x15 || crtc_index_ == 0x16;
            // Bit 7 of CRTC 11h locks registers 00h-07h. The timing result was settled above, so a
            // refused write to them still returns true.
            if (crtc_index_ <= 7 && (crtc_[0x11] & 0x80)) {
                // Write protection: of registers 00h-07h only the line compare bit 8 stays open.
                if (crtc_index_ == 7) crtc_[7] = (crtc_[7] & ~0x10) | (value & 0x10);
                break;
            }
            crtc_[crtc_index_] = value;
            // A program that sets the vertical display end (12h, overflow 07h) gives the text
            // modes' font loads the scan lines they divide into rows.
            if (crtc_index_ == 0x12 || crtc_index_ == 0x07) mode_lines_ = displayed_lines();
            break;
        default:
            break;
    }
    // True means that a register in the timing group was addressed, not that its value changed.
    return timing;
}

// Some reads have side effects: 3C9h steps through the DAC and 3BAh/3DAh reset the attribute
// flip-flop. Ports not handled read FFh.
uint8_t Vga::in(uint16_t port) {
    switch (port) {
        case 0x3C0:
            return attr_index_;
        case 0x3C1:
            return attr_[attr_index_ & 0x1F];
        case 0x3C2:
            return 0x10;  // input status 0: switch sense
        case 0x3C4:
            return seq_index_;
        case 0x3C5:
            return seq_[seq_index_];
        case 0x3C6:
            return pel_mask_;
        case 0x3C7:
            return dac_state_;
        case 0x3C8:
            return dac_write_index_;
        case 0x3C9: {
            uint8_t v = dac_[dac_read_index_ * 3 + dac_read_component_] & 0x3F;
            // The read position has its own index and component count, so reading colours does not
            // disturb a write sequence in progress. After blue, the index moves on to the next
            // entry.
            if (++dac_read_component_ == 3) {
                dac_read_component_ = 0;
                ++dac_read_index_;
            }
            return v;
        }
        case 0x3CA:
            return 0;  // feature control
        case 0x3CC:
            return misc_;
        case 0x3CE:
            return gc_index_;
        case 0x3CF:
            return gc_[gc_index_];
        case 0x3B4:
        case 0x3D4:
            return crtc_index_;
        case 0x3B5:
        case 0x3D5:
            return crtc_[crtc_index_];
        case 0x3BA:
        case 0x3DA:
            // Programs read the status port before using 3C0h, to be sure that their next write
            // there is taken as an index.
            reset_attr_flipflop();
            return 0;
        default:
            return 0xFF;
    }
}

void Vga::reset_attr_flipflop() {
    attr_flipflop_ = false;
}

// Caches how CPU accesses are decoded, so that read() and write() need not look at the registers
// for each byte. It must run after any change to vesa_mode_, sequencer 04h or the graphics
// controller. The order of the tests is the priority: VESA first, then chain-4, so mode 13h's 0Eh,
// which has bits 2 and 3 both set, is chain-4. The text modes' 02h gives odd/even and the planar
// modes' 06h planar.
void Vga::update_path() {
    if (vesa_mode_) {
        path_ = Path::Vesa;
    } else if (seq_[4] & 0x08) {
        path_ = Path::Chain4;
    } else if (!(seq_[4] & 0x04)) {
        path_ = Path::OddEven;
    } else {
        path_ = Path::Planar;
    }
    // True when a write stores the CPU's byte unchanged: write mode 0, no rotation or logic
    // function, no set/reset plane, all bits open in the mask. The latches then play no part,
    // which permits the short cut in write_planes and the block copies of linear_run.
    simple_write_ = (gc_[5] & 3) == 0 && gc_[3] == 0 && (gc_[1] & 0x0F) == 0 && gc_[8] == 0xFF;
}

void Vga::update_dac_rgb(int i) {
    // Widens 6 bits to 8 by repeating the top two bits at the bottom, so that full scale stays
    // full scale: 63 becomes 255, 42 becomes 170 and 0 stays 0.
    auto expand = [](uint8_t v) { return static_cast<uint32_t>((v << 2) | (v >> 4)); };
    dac_rgb_[i] =
        expand(dac_[i * 3]) << 16 | expand(dac_[i * 3 + 1]) << 8 | expand(dac_[i * 3 + 2]);
}

// ---- memory ---------------------------------------------------------------------------------

bool Vga::window(uint32_t addr, uint32_t* off) const {
    // In VESA modes only the 64K at A0000h respond, and vesa_linear() places the address in the
    // linear memory. The result is checked against both the profile's size and the allocation, so
    // callers may index vram_ with it directly.
    if (path_ == Path::Vesa) {
        if (addr < 0xA0000 || addr >= 0xB0000) return false;
        uint32_t linear = vesa_linear(addr - 0xA0000);
        if (linear >= profile_.memory_bytes || linear >= vram_.size()) return false;
        *off = linear;
        return true;
    }
    static const uint32_t base[4] = {0xA0000, 0xA0000, 0xB0000, 0xB8000};
    static const uint32_t size[4] = {0x20000, 0x10000, 0x8000, 0x8000};
    // Bits 2-3 of graphics controller 06h choose the window. The colour text modes' 0Eh gives 3
    // (B8000h, 32K), mode 07h's 0Ah gives 2 (B0000h, 32K) and the planar modes' 05h gives 1
    // (A0000h, 64K).
    int map = (gc_[6] >> 2) & 3;
    // The lower bound is tested first because the subtraction is unsigned and would wrap for an
    // address below the base.
    if (addr < base[map] || addr - base[map] >= size[map]) return false;
    *off = addr - base[map];
    return true;
}

// Writes one CPU byte to the planes whose bits are set in planes. The four bytes from
// cell_index(offset) on are planes 0 to 3 of one address. On the full path the data is rotated or
// replaced, combined with the latches and merged through the bit mask, in that order.
void Vga::write_planes(uint32_t offset, uint8_t planes, uint8_t value) {
    uint8_t* cell = &vram_[cell_index(offset)];
    if (simple_write_) {
        for (int p = 0; p < 4; ++p)
            if (planes & (1 << p)) cell[p] = value;
        return;
    }
    int mode = gc_[5] & 3;
    int func = (gc_[3] >> 3) & 3;
    uint8_t mask = gc_[8];
    // Only write modes 0 and 3 use the rotated byte; mode 2 takes the CPU's bits as a colour, one
    // bit for each plane.
    uint8_t rotated = rotate_right(value, gc_[3] & 7);
    for (int p = 0; p < 4; ++p) {
        if (!(planes & (1 << p))) continue;
        // The plane's set/reset bit spread over all eight pixels. Mode 0 uses it where graphics
        // controller 01h enables the plane, mode 3 for every plane.
        uint8_t set = (gc_[0] >> p) & 1 ? 0xFF : 0x00;
        uint8_t d;
        uint8_t m = mask;
        switch (mode) {
            case 0:
                d = (gc_[1] >> p) & 1 ? set : rotated;
                break;
            // A latch copy: the bytes of the last read go to the new address, four planes at a
            // time, whatever the CPU's value. The continue skips the logic function and the bit
            // mask, which do not apply here.
            case 1:
                cell[p] = latch_[p];
                continue;
            case 2:
                d = (value >> p) & 1 ? 0xFF : 0x00;
                break;
            // Write mode 3: the CPU's byte narrows the bit mask and the colour comes from
            // set/reset, so glyph bits can be written directly as a stencil.
            default:
                d = set;
                m = rotated & mask;
                break;
        }
        switch (func) {
            case 1:
                d &= latch_[p];
                break;
            case 2:
                d |= latch_[p];
                break;
            case 3:
                d ^= latch_[p];
                break;
            default:
                break;
        }
        // Bits outside the mask come from the latch, not from memory, so a program must read the
        // address first to keep its other pixels. With d = FFh, mask 80h and latch 0Fh the result
        // is 80h | 0Fh = 8Fh.
        cell[p] = static_cast<uint8_t>((d & m) | (latch_[p] & ~m));
    }
}

// Every read loads all four latches, even though one byte is returned; later writes through
// write_planes depend on this.
uint8_t Vga::read_planes(uint32_t offset, int plane) {
    const uint8_t* cell = &vram_[cell_index(offset)];
    std::memcpy(latch_, cell, 4);
    if (gc_[5] & 0x08) {
        // Read mode 1: colour compare over the planes not marked "don't care".
        uint8_t diff = 0;
        // diff gathers a 1 for each pixel that differs from the colour in graphics controller 02h
        // in some compared plane, so after the inversion 1 means a match. With colour 5 and all
        // planes compared, a pixel matches when planes 0 and 2 are set and 1 and 3 clear. With no
        // plane compared the result is FFh.
        for (int p = 0; p < 4; ++p) {
            if (!((gc_[7] >> p) & 1)) continue;
            diff |= latch_[p] ^ ((gc_[2] >> p) & 1 ? 0xFF : 0x00);
        }
        return static_cast<uint8_t>(~diff);
    }
    return latch_[plane];
}

void Vga::write(uint32_t addr, uint8_t value) {
    uint32_t off;
    if (!window(addr, &off)) return;
    // The sequencer's map mask limits the planes on all paths but VESA; each path then narrows it
    // by the address.
    uint8_t mask = seq_[2] & 0x0F;
    switch (path_) {
        case Path::Vesa:
            vram_[off] = value;
            break;
        case Path::Chain4:
            // The low two address bits select the plane and the rest the cell, so four successive
            // bytes fill the four planes of one cell. A plane closed in the map mask loses its
            // byte.
            write_planes(off & ~3u, mask & (1 << (off & 3)), value);
            break;
        case Path::OddEven:
            // Even addresses reach planes 0 and 2, odd ones 1 and 3. With the text modes' map mask
            // of 3, the character at B8000h goes to plane 0 and its attribute at B8001h to plane 1
            // of the same cell.
            write_planes(off & ~1u, mask & ((off & 1) ? 0x0A : 0x05), value);
            break;
        case Path::Planar:
            write_planes(off, mask, value);
            break;
    }
}

uint8_t Vga::read(uint32_t addr) {
    uint32_t off;
    if (!window(addr, &off)) return 0xFF;
    switch (path_) {
        case Path::Vesa:
            return vram_[off];
        case Path::Chain4:
            return read_planes(off & ~3u, off & 3);
        case Path::OddEven:
            // The address supplies bit 0 of the plane number and the read map select only bit 1,
            // so text reads alternate between planes 0 and 1 as the writes do.
            return read_planes(off & ~1u, (off & 1) | (gc_[4] & 2));
        case Path::Planar:
        default:
            return read_planes(off, gc_[4] & 3);
    }
}

// Length of the run from addr on that maps one to one onto vram_ from *index on (0: none).
uint32_t Vga::linear_run(uint32_t addr, uint32_t n, uint32_t* index) const {
    uint32_t off;
    if (!window(addr, &off)) return 0;
    if (path_ == Path::Vesa) {
        uint32_t limit = std::min<uint32_t>(profile_.memory_bytes, vram_size());
        *index = off;
        // Stops at the end of the 64K window or of the memory, whichever is nearer. window() has
        // already shown off to be below the limit, so the run is at least 1.
        return std::min({n, 0x10000 - (addr - 0xA0000), limit - off});
    }
    // Outside VESA, only chain-4 with plain writes and all four planes open stores consecutive
    // bytes unchanged. A closed plane would leave gaps, and any other graphics controller setting
    // would alter the data.
    if (path_ != Path::Chain4 || !simple_write_ || (seq_[2] & 15) != 15) return 0;
    static const uint32_t size[4] = {0x20000, 0x10000, 0x8000, 0x8000};
    uint32_t window_left = size[(gc_[6] >> 2) & 3] - off;
    *index = off & (kPlaneSize - 1);  // plane offsets wrap at 64K
    // In the 128K window a run that starts at offset FFF0h ends after 16 bytes; the caller's next
    // turn starts at 10000h, which wraps to index 0.
    return std::min({n, window_left, kPlaneSize - *index});
}

// Gives the same memory contents as n single writes, but copies whole runs where the mapping
// allows. Each turn advances at least one byte, so the loop ends even for a range outside the
// window, whose bytes write() drops.
void Vga::write_block(uint32_t addr, const uint8_t* src, uint32_t n) {
    while (n > 0) {
        uint32_t index;
        uint32_t run = linear_run(addr, n, &index);
        if (run) {
            std::memcpy(&vram_[index], src, run);
        } else {
            write(addr, *src);
            run = 1;
        }
        addr += run, src += run, n -= run;
    }
}

// Works as write_block does, with one value in place of a source.
void Vga::fill(uint32_t addr, uint8_t value, uint32_t n) {
    while (n > 0) {
        uint32_t index;
        uint32_t run = linear_run(addr, n, &index);
        if (run) {
            std::memset(&vram_[index], value, run);
        } else {
            write(addr, value);
            run = 1;
        }
        addr += run, n -= run;
    }
}

void Vga::read_block(uint32_t addr, uint8_t* dst, uint32_t n) {
    // Goes byte by byte because each planar read must also load the latches and obey the read
    // mode. Afterwards the latches hold the cell of the last byte read.
    for (uint32_t i = 0; i < n; ++i) dst[i] = read(addr + i);
}

// ---- timing ---------------------------------------------------------------------------------

int Vga::displayed_lines() const {
    // VESA modes with 200 lines are scanned twice, so they count as 400 here, which also selects
    // the 400-line timing in timing().
    if (vesa_mode_) {
        const VesaModeInfo* info = vesa_mode_info(vesa_mode_);
        return info->height == 200 ? 400 : info->height;
    }
    // Bits 8 and 9 of both counts lie in the overflow register 07h. Mode 03h gives a total of BFh
    // + 100h + 2 = 449 and an end of 8Fh + 100h + 1 = 400.
    int total = crtc_[0x06] + ((crtc_[0x07] & 0x01) << 8) + ((crtc_[0x07] & 0x20) << 4) + 2;
    int end = crtc_[0x12] + ((crtc_[0x07] & 0x02) << 7) + ((crtc_[0x07] & 0x40) << 3) + 1;
    // Keeps the displayed lines between 1 and one less than the total, so half-programmed
    // registers still leave a line for the retrace. The inner max keeps the clamp's bounds in
    // order.
    return std::clamp(end, 1, std::max(1, total - 1));
}

// Counts everything in lines first, then converts to time from the start of the frame. In mode 03h
// a line is (5Fh + 5) * 9 = 900 dots at 28.322 MHz, about 31.78 us, and 449 lines make a frame of
// about 14.27 ms, or 70 Hz.
FrameTiming Vga::timing() const {
    double line_ns, hdisplay_ns;
    int total, display, retrace_start, retrace_end;
    if (vesa_mode_) {
        // SuperVGA modes run on fixed industry timings.
        switch (displayed_lines()) {
            case 400:  // 640x400 and the double-scanned 320x200
                line_ns = 900 / 28.322e6 * 1e9, total = 449, retrace_start = 412, retrace_end = 414;
                hdisplay_ns = line_ns * 640 / 800;
                break;
            case 480:
                line_ns = 800 / 25.175e6 * 1e9, total = 525, retrace_start = 490, retrace_end = 492;
                hdisplay_ns = line_ns * 640 / 800;
                break;
            case 600:
                line_ns = 1056 / 40.0e6 * 1e9, total = 628, retrace_start = 601, retrace_end = 605;
                hdisplay_ns = line_ns * 800 / 1056;
                break;
            default:
                line_ns = 1344 / 65.0e6 * 1e9, total = 806, retrace_start = 771, retrace_end = 777;
                hdisplay_ns = line_ns * 1024 / 1344;
                break;
        }
        display = displayed_lines();
    } else {
        // Only clock select 1 gives 28.322 MHz; every other selection counts as 25.175 MHz. Bit 3
        // of the clocking mode halves it for the 40-column modes.
        double clock_hz = (misc_ & 0x0C) == 0x04 ? 28.322e6 : 25.175e6;
        if (seq_[1] & 0x08) clock_hz /= 2;
        int dots = (seq_[1] & 0x01) ? 8 : 9;
        line_ns = (crtc_[0x00] + 5) * dots * 1e9 / clock_hz;
        // At most one character less than the whole line, so each line keeps some horizontal
        // blanking however the registers are set.
        hdisplay_ns = std::min(crtc_[0x01] + 1, crtc_[0x00] + 4) * dots * 1e9 / clock_hz;
        total = crtc_[0x06] + ((crtc_[0x07] & 0x01) << 8) + ((crtc_[0x07] & 0x20) << 4) + 2;
        total = std::max(total, 2);
        display = displayed_lines();
        int vrs = crtc_[0x10] + ((crtc_[0x07] & 0x04) << 6) + ((crtc_[0x07] & 0x80) << 2);
        // Forces the retrace to start no earlier than the display end and within the frame. The
        // clamp's bounds are in order because displayed_lines() stays below the total.
        retrace_start = std::clamp(vrs, display, total - 1);
        // The retrace lasts until the low four bits of the line counter match CRTC 11h.
        int len = ((crtc_[0x11] & 0x0F) - retrace_start) & 0x0F;
        retrace_end = std::min(retrace_start + (len ? len : 16), total);
    }
    FrameTiming t;
    // Each time is rounded from its own product, so errors do not add up from one to the next and
    // the order display end, retrace start, retrace end, frame end is kept.
    t.frame_ns = static_cast<int64_t>(total * line_ns + 0.5);
    t.display_end_ns = static_cast<int64_t>(display * line_ns + 0.5);
    t.retrace_start_ns = static_cast<int64_t>(retrace_start * line_ns + 0.5);
    t.retrace_end_ns = static_cast<int64_t>(retrace_end * line_ns + 0.5);
    t.blank_end_ns = t.frame_ns;  // the display stays disabled until the first displayed line
    // Kept in picoseconds, because rounding mode 03h's 31777.4 ns to a whole number would drift by
    // nearly 200 ns over a frame. It is at least 1, never 0.
    t.line_ps = std::max<int64_t>(1, static_cast<int64_t>(line_ns * 1000 + 0.5));
    t.hdisplay_ps = static_cast<int64_t>(hdisplay_ns * 1000 + 0.5);
    return t;
}

// Copies the scroll and split-screen state, so later register writes leave the latched values
// alone until the next call. The frame counter advances by as many frames as the caller reports.
void Vga::latch_frame(uint32_t frames) {
    latched_start_ = static_cast<uint16_t>(crtc_[0x0C] << 8 | crtc_[0x0D]);
    latched_preset_ = crtc_[0x08];
    latched_pan_ = attr_[0x13];
    latched_line_compare_ = line_compare();
    latched_disp_x_ = disp_x_;
    latched_disp_y_ = disp_y_;
    frames_ += frames;
}

// ---- standard modes and BIOS helpers --------------------------------------------------------

void Vga::set_text_layer(std::vector<LayerRun> runs) {
    // Replaces the old layer as a whole. Each run starts unseen, so text_runs records its pixels
    // the first time instead of comparing them.
    layer_.clear();
    for (LayerRun& r : runs) layer_.push_back(Layered{std::move(r), false, 0});
}

// Returns the runs whose pixels are unchanged since they were first seen, and removes the others
// from the layer for good. The survivors move towards the front in their old order, with kept
// counting them.
void Vga::text_runs(const Frame& frame, std::vector<TextRun>* out) {
    out->clear();
    size_t kept = 0;
    for (size_t i = 0; i < layer_.size(); ++i) {
        Layered& l = layer_[i];
        const LayerRun& r = l.run;
        const int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
        const int x1 = std::min(frame.width, r.x + r.w), y1 = std::min(frame.height, r.y + r.h);
        // A run with no part inside the frame is not kept either, so it will not return with a
        // larger frame.
        if (x0 >= x1 || y0 >= y1) continue;
        uint64_t sum = 1469598103934665603ull;  // FNV-1a over the pixels' colours
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                sum =
                    (sum ^ frame.rgb(static_cast<size_t>(y) * frame.width + x)) * 1099511628211ull;
            }
        // Something else has been drawn there since, so the text no longer describes the picture.
        // Skipping without counting the run in kept is what deletes it.
        if (l.seen && l.sum != sum) continue;
        l.seen = true;
        l.sum = sum;
        // The part inside the frame.
        out->push_back(TextRun{x0, y0, x1 - x0, y1 - y0, dac_rgb_[r.fg & pel_mask_],
                               dac_rgb_[r.bg & pel_mask_], r.text});
        // Comes after push_back, because r refers to this entry and its text is gone once moved.
        // The test avoids moving an entry onto itself.
        if (kept != i) layer_[kept] = std::move(l);
        ++kept;
    }
    layer_.resize(kept);
}

// Returns false for an unknown mode with nothing changed. Without clear the screen contents stay,
// though text modes still load their font. text_lines matters only in text modes: 350 and 200
// select those variants, any other value the 400-line set.
bool Vga::set_standard_mode(int mode, bool clear, int text_lines) {
    const ModeRegs* regs = mode_regs(mode);
    if (!regs) return false;
    layer_.clear();
    // Bit 0 of the attribute mode control is set for graphics.
    const bool text = regs->attr[0x10] & 0x01 ? false : true;
    misc_ = regs->misc;
    // The register arrays are zeroed first so that registers beyond the table's do not keep values
    // from the mode before.
    seq_.fill(0);
    crtc_.fill(0);
    gc_.fill(0);
    attr_.fill(0);
    std::copy(std::begin(regs->seq), std::end(regs->seq), seq_.begin());
    std::copy(std::begin(regs->crtc), std::end(regs->crtc), crtc_.begin());
    std::copy(std::begin(regs->gc), std::end(regs->gc), gc_.begin());
    std::copy(std::begin(regs->attr), std::end(regs->attr), attr_.begin());
    int height = 16;
    if (text && text_lines == 350) {
        // The EGA's 350 lines in 8x14 cells (the timing of mode 10h).
        misc_ = static_cast<uint8_t>((misc_ & 0x0F) | 0xA0);
        const uint8_t v[][2] = {{0x10, 0x83}, {0x11, 0x85}, {0x12, 0x5D}, {0x15, 0x63},
                                {0x16, 0xBA}, {0x09, 0x4D}, {0x0A, 0x0B}, {0x0B, 0x0C}};
        for (const auto& r : v) crtc_[r[0]] = r[1];
        height = 14;
    } else if (text && text_lines == 200) {
        // CGA lines: 8x8 cells, each scan line shown twice.
        crtc_[0x09] = 0xC7;
        crtc_[0x0A] = 0x06;
        crtc_[0x0B] = 0x07;
        height = 8;
    }
    attr_flipflop_ = false;
    // Bit 5 on, as a program leaves it once it has finished with the palette, so the display is
    // enabled.
    attr_index_ = 0x20;
    // Has to be cleared before update_path() and displayed_lines() below, which would otherwise
    // still answer for the VESA mode.
    vesa_mode_ = 0;
    bank_ = 0;
    disp_x_ = disp_y_ = latched_disp_x_ = latched_disp_y_ = 0;
    // The latched copies are set along with the registers, so the new mode does not start with the
    // old one's scroll position while it waits for latch_frame.
    latched_start_ = 0;
    latched_preset_ = crtc_[0x08];
    latched_pan_ = attr_[0x13];
    latched_line_compare_ = line_compare();
    bios_mode_ = mode;
    pel_mask_ = 0xFF;
    // The EGA and monochrome palettes fill 64 entries only; this makes the other 192 black.
    dac_.fill(0);
    if (mode == 0x13) {
        vga256_palette(dac_.data());
    } else if (mode == 0x07 || mode == 0x0F) {
        mono_palette(dac_.data());
    } else {
        ega_palette(dac_.data());
    }
    for (int i = 0; i < 256; ++i) update_dac_rgb(i);
    update_path();
    mode_lines_ = displayed_lines();
    if (text) {
        if (clear) {
            // Blanks 32K of text with a space (20h) in plane 0 and light grey on black (07h) in
            // plane 1. The step is 2 because odd/even addressing puts a character and its
            // attribute in the cell of the even address.
            for (uint32_t off = 0; off < 0x8000; off += 2) {
                vram_[cell_index(off) + 0] = 0x20;
                vram_[cell_index(off) + 1] = 0x07;
            }
        }
        // Loaded without recalculation: the character height, display end and cursor shape already
        // come from the register set and the changes above.
        load_font(height == 16   ? kRomFont8x16
                  : height == 14 ? kRomFont8x14
                                 : kRomFont8x8,
                  height, false);
    } else if (clear) {
        std::fill(vram_.begin(), vram_.begin() + 4 * kPlaneSize, 0);
    }
    return true;
}

void Vga::load_font(const uint8_t* glyphs, int height, bool recalc) {
    // The whole 256-character set, into block 0.
    load_font(glyphs, height, 0, 256, 0, recalc);
}

// Copies glyphs, packed at height bytes each, into plane 2, where every character has a slot of 32
// bytes. It stores straight into video memory, so the sequencer and graphics controller need not
// be switched over and back as a program would have to. Characters past 255 are left out.
void Vga::load_font(const uint8_t* glyphs, int height, int first, int count, int block,
                    bool recalc) {
    height = std::clamp(height, 1, 32);
    // Bits 0-1 of the block number step by 16K and bit 2 adds 8K, so blocks 4-7 lie between blocks
    // 0-3: block 5 starts at 6000h.
    uint32_t base = (block & 3) * 0x4000 + ((block >> 2) & 1) * 0x2000;
    for (int i = 0; i < count && first + i < 256; ++i) {
        uint32_t glyph = base + (first + i) * 32;
        for (int line = 0; line < 32; ++line) {
            // The rest of the slot is zeroed, so no lines of a taller font loaded earlier remain
            // under the new glyph.
            uint8_t bits = line < height ? glyphs[i * height + line] : 0;
            vram_[cell_index(glyph + line) + 2] = bits;
        }
    }
    if (!recalc) return;
    // The rows come from the scan lines the mode was set with or a program last programmed as
    // the vertical display end, not from the rows of the font loaded before, so loading one
    // font after another gives each its full screen.
    int lines = mode_lines_;
    // The top three bits (double scan, line compare and blanking start) are kept; only the
    // character height changes.
    crtc_[0x09] = static_cast<uint8_t>((crtc_[0x09] & 0xE0) | (height - 1));
    int rows = std::max(1, lines / height);
    int end = rows * height - 1;
    crtc_[0x12] = end & 0xFF;
    crtc_[0x07] =
        static_cast<uint8_t>((crtc_[0x07] & ~0x42) | ((end >> 7) & 0x02) | ((end >> 3) & 0x40));
    uint8_t start = static_cast<uint8_t>(height - (height > 8 ? 3 : 2));
    set_cursor_shape(start, static_cast<uint8_t>(start + 1));
}

void Vga::set_blink(bool on) {
    // Bit 3 of the attribute mode control: when set, attribute bit 7 blinks the character; when
    // clear, it selects a bright background.
    attr_[0x10] = static_cast<uint8_t>((attr_[0x10] & ~0x08) | (on ? 0x08 : 0));
}

// Stores a whole colour at once, without touching the port's index or a triple in progress, and
// renews the RGB copy. Components are 6 bits; higher bits are dropped.
void Vga::set_dac(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    dac_[index * 3 + 0] = r & 0x3F;
    dac_[index * 3 + 1] = g & 0x3F;
    dac_[index * 3 + 2] = b & 0x3F;
    update_dac_rgb(index);
}

void Vga::get_dac(uint8_t index, uint8_t* r, uint8_t* g, uint8_t* b) const {
    *r = dac_[index * 3 + 0];
    *g = dac_[index * 3 + 1];
    *b = dac_[index * 3 + 2];
}

void Vga::set_cursor(int row, int col) {
    // The position counts cells, not bytes, and wraps at 64K to fit the register pair 0Eh/0Fh.
    // With a pitch of 80, row 24, column 79 is 1999, stored as 07h and CFh.
    int pos = (row * text_pitch() + col) & 0xFFFF;
    crtc_[0x0E] = static_cast<uint8_t>(pos >> 8);
    crtc_[0x0F] = static_cast<uint8_t>(pos);
}

void Vga::set_cursor_shape(uint8_t start, uint8_t end) {
    // Bit 5 of start passes through as the cursor-off bit, so a caller can hide the cursor with
    // 20h. The end register keeps its top three bits, which include the cursor skew.
    crtc_[0x0A] = static_cast<uint8_t>((crtc_[0x0A] & 0xC0) | (start & 0x3F));
    crtc_[0x0B] = static_cast<uint8_t>((crtc_[0x0B] & 0xE0) | (end & 0x1F));
}

// Stores directly, past the write protection in out(). It neither updates mode_lines_ nor reports
// a timing change, so a caller that alters the timing must account for that itself.
void Vga::set_crtc(int index, uint8_t value) {
    crtc_[index & 0x3F] = value;
}

void Vga::set_attr(int index, uint8_t value) {
    // Bypasses the index/data flip-flop, so a program's sequence on 3C0h is not disturbed. Indices
    // from 15h on are ignored, as on the port.
    if ((index & 0x1F) < 0x15) attr_[index & 0x1F] = value;
}

void Vga::set_start_address(uint16_t cells) {
    // High byte in 0Ch, low byte in 0Dh. The latched start address follows at the next
    // latch_frame.
    crtc_[0x0C] = static_cast<uint8_t>(cells >> 8);
    crtc_[0x0D] = static_cast<uint8_t>(cells);
}

}  // namespace pc
