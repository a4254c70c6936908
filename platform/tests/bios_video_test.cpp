// The video BIOS (INT 10h and the VESA functions) on a headless machine: what it leaves in the
// registers, the data area, the ROM, on the screen and in the frames a host is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "machine/bios.h"
#include "machine/machine.h"
#include "pc/pc.h"
#include "testkit/testkit.h"

namespace pc {
namespace {

class BiosVideo : public ::testing::Test {
  protected:
    void boot(const char* vesa = "") {
        m_.reset();
        MachineConfig cfg;
        cfg.display = "headless";
        cfg.print_screen_at_exit = false;
        std::string err;
        ASSERT_TRUE(VesaProfile::parse(vesa, &cfg.vesa, &err)) << err;
        m_ = std::make_unique<Machine>(cfg, make_headless_host());
    }
    void SetUp() override { boot(); }
    void TearDown() override { m_.reset(); }

    REGS call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t di = 0) {
        REGS r{};
        r.x.ax = ax, r.x.bx = bx, r.x.cx = cx, r.x.dx = dx, r.x.di = di;
        bios_int10(*m_, &r, &s_);
        return r;
    }
    uint8_t* at(uint16_t seg, uint16_t off) { return m_->mem() + seg * 16 + off; }
    static uint16_t word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

    std::unique_ptr<Machine> m_;
    SREGS s_{};
};

TEST_F(BiosVideo, ModeSetsAndFontLoadFillTheDataArea) {
    struct Case {
        const char* name;
        std::vector<uint16_t> calls;  // AX values, in order (1112h with BL = 0)
        int mode, columns, rows, height, regen;
        bool text;
    };
    const Case cases[] = {
        {"mode 3", {0x0003}, 3, 80, 25, 16, 0x1000, true},
        {"mode 13h", {0x0013}, 0x13, 40, 25, 8, 0xFA00, false},
        // after a font load the page size has 256 bytes more than the rows need, as IBM's BIOS
        // sets it (80 x 50 x 2 + 100h)
        {"8x8 font", {0x0003, 0x1112}, 3, 80, 50, 8, 0x2040, true},
        {"back to 25", {0x0003, 0x1112, 0x0003}, 3, 80, 25, 16, 0x1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint16_t ax : c.calls) call(ax);
        EXPECT_EQ(m_->bda8(0x49), c.mode);
        EXPECT_EQ(m_->bda16(0x4A), c.columns);
        EXPECT_EQ(m_->bda8(0x84), c.rows - 1);
        EXPECT_EQ(m_->bda16(0x85), c.height);
        EXPECT_EQ(m_->bda16(0x4C), c.regen);
        EXPECT_EQ(m_->bda16(0x63), 0x3D4);
        TextScreen ts = m_->vga.text_screen();
        EXPECT_EQ(ts.text, c.text);
        if (c.text) {
            EXPECT_EQ(ts.rows, c.rows);
        } else {
            EXPECT_EQ(ts.bios_mode, c.mode);
        }
        REGS r = call(0x0F00);
        EXPECT_EQ(r.h.al, c.mode);
        EXPECT_EQ(r.h.ah, c.columns);
    }
}

TEST_F(BiosVideo, ModeSetClearsUnlessBit7) {
    m_->vga.write(0xB8000, 'X');
    call(0x0083);
    EXPECT_EQ(m_->vga.text_screen().chars[0], 'X');
    EXPECT_EQ(call(0x0F00).h.al, 0x83);
    call(0x0003);
    EXPECT_EQ(m_->vga.text_screen().chars[0], ' ');
    EXPECT_EQ(m_->vga.text_screen().attrs[0], 0x07);
}

// Every ROM font load with recalculation gives the rows of the mode's 400 scan lines, whatever
// font was loaded before.
TEST_F(BiosVideo, RepeatedFontLoadsKeepTheModesScanLines) {
    struct Step {
        uint16_t ax;
        int rows, height;
    };
    const Step steps[] = {{0x1111, 28, 14}, {0x1112, 50, 8},  {0x1114, 25, 16}, {0x1112, 50, 8},
                          {0x1111, 28, 14}, {0x1111, 28, 14}, {0x1114, 25, 16}};
    for (const Step& st : steps) {
        SCOPED_TRACE(std::to_string(st.ax) + " after the loads before");
        call(st.ax);
        EXPECT_EQ(m_->vga.text_screen().rows, st.rows);
        EXPECT_EQ(m_->bda8(0x84), st.rows - 1);
        EXPECT_EQ(m_->bda16(0x85), st.height);
        EXPECT_EQ(m_->bda16(0x4C), st.rows * 160 + 256);
    }
}

// A program that puts mode 3 on the 480-line timing itself (as for 80x60) and then loads a font
// gets the rows of 480 lines: the data area, 1130h, the frame and the display timing agree.
TEST_F(BiosVideo, FontLoadsDivideTheProgrammedDisplayEnd) {
    struct Case {
        uint16_t ax;
        int height, rows;
    };
    const Case cases[] = {{0x1112, 8, 60}, {0x1111, 14, 34}, {0x1114, 16, 30}, {0x1110, 12, 40}};
    const uint8_t user_font[256 * 12] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ax));
        call(0x0003);
        m_->port_out(0x3C2, 0xE7);
        const uint8_t crtc[][2] = {{0x11, 0x0C}, {0x06, 0x0B}, {0x07, 0x3E}, {0x10, 0xEA},
                                   {0x11, 0x8C}, {0x12, 0xDF}, {0x15, 0xE7}, {0x16, 0x04}};
        for (const auto& p : crtc) {
            m_->port_out(0x3D4, p[0]);
            m_->port_out(0x3D5, p[1]);
        }
        if (c.ax == 0x1110) {
            std::memcpy(at(0x5000, 0), user_font, sizeof user_font);
            s_.es = 0x5000;
            REGS r{};
            r.x.ax = c.ax, r.h.bh = static_cast<uint8_t>(c.height), r.x.cx = 256, r.x.bp = 0;
            bios_int10(*m_, &r, &s_);
        } else {
            call(c.ax);
        }
        EXPECT_EQ(m_->bda8(0x84), c.rows - 1);
        EXPECT_EQ(m_->bda16(0x85), c.height);
        EXPECT_EQ(call(0x1130).h.dl, c.rows - 1);
        EXPECT_EQ(m_->vga.text_screen().rows, c.rows);
        Frame f;
        m_->vga.render(&f);
        EXPECT_EQ(f.width, 720);
        EXPECT_EQ(f.height, c.rows * c.height);
        const FrameTiming t = m_->vga.timing();
        EXPECT_NEAR(t.display_end_ns * 1000.0 / t.line_ps, c.rows * c.height, 0.01);
        EXPECT_NEAR(1e9 / t.frame_ns, 59.94, 0.1);
    }
}

TEST_F(BiosVideo, FontPointersAndRomTables) {
    EXPECT_EQ(0, std::memcmp(at(kRomSeg, kRomFont8x8Off), kRomFont8x8, 2048));
    EXPECT_EQ(0, std::memcmp(at(kRomSeg, kRomFont8x16Off), kRomFont8x16, 4096));
    call(0x1112);
    struct Case {
        uint8_t bh;
        uint16_t off;
    };
    for (Case c : {Case{0x00, kRomFont8x8Off + 0x400}, Case{0x01, kRomFont8x8Off},
                   Case{0x02, kRomFont8x14Off}, Case{0x03, kRomFont8x8Off},
                   Case{0x04, kRomFont8x8Off + 0x400}, Case{0x05, kRomFont9x14AltOff},
                   Case{0x06, kRomFont8x16Off}, Case{0x07, kRomFont9x16AltOff}}) {
        SCOPED_TRACE(c.bh);
        s_.es = 0;
        REGS r = call(0x1130, static_cast<uint16_t>(c.bh << 8));
        EXPECT_EQ(s_.es, kRomSeg);
        EXPECT_EQ(r.x.cx, 8);   // bytes per character of the current font
        EXPECT_EQ(r.h.dl, 49);  // rows - 1
        EXPECT_EQ(r.x.bp, c.off);
    }
    // INT 1Fh and INT 43h in the vector table are what BH=00h/01h return
    EXPECT_EQ(word(at(0, 0x1F * 4)), kRomFont8x8Off + 0x400);
    EXPECT_EQ(word(at(0, 0x1F * 4 + 2)), kRomSeg);
    EXPECT_EQ(word(at(0, 0x43 * 4)), kRomFont8x8Off);
    EXPECT_EQ(word(at(0, 0x43 * 4 + 2)), kRomSeg);
}

// The 9-dot alternates: the glyphs drawn otherwise in 9-dot cells (among them the ROM's 9x16
// 'M', whose outer strokes move to the edge dots), each as its code and rows, ended by 00h.
TEST_F(BiosVideo, NineDotAlternateTables) {
    struct Case {
        uint16_t off;
        int height;
    };
    for (Case c : {Case{kRomFont9x14AltOff, 14}, Case{kRomFont9x16AltOff, 16}}) {
        SCOPED_TRACE(c.height);
        const uint8_t* p = at(kRomSeg, c.off);
        const uint8_t* font = at(kRomSeg, c.height == 16 ? kRomFont8x16Off : kRomFont8x14Off);
        std::vector<int> codes;
        for (; *p && codes.size() < 256; p += c.height + 1) {
            codes.push_back(*p);
            EXPECT_NE(0, std::memcmp(p + 1, font + *p * c.height, c.height)) << int(*p);
        }
        EXPECT_GE(codes.size(), 10u);
        EXPECT_LE(codes.size(), 40u);
        EXPECT_NE(std::find(codes.begin(), codes.end(), 'M'), codes.end());
        EXPECT_EQ(std::find(codes.begin(), codes.end(), 'A'), codes.end());
    }
    const uint8_t* p = at(kRomSeg, kRomFont9x16AltOff);
    while (*p != 'M') p += 17;
    const uint8_t m9[16] = {0, 0, 0xC3, 0xE7, 0xFF, 0xFF, 0xDB, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3};
    EXPECT_EQ(0, std::memcmp(p + 1, m9, 16));
}

TEST_F(BiosVideo, BlinkSwitchAndDacBlock) {
    call(0x1003, 0x0000);
    EXPECT_FALSE(m_->vga.blink());
    call(0x1003, 0x0001);
    EXPECT_TRUE(m_->vga.blink());

    const uint8_t table[6] = {1, 2, 3, 63, 62, 61};
    std::memcpy(at(0x2000, 0x10), table, 6);
    s_.es = 0x2000;
    call(0x1012, 200, 2, 0x10);
    uint8_t rgb[3];
    m_->vga.get_dac(201, &rgb[0], &rgb[1], &rgb[2]);
    EXPECT_EQ(0, std::memcmp(rgb, table + 3, 3));
    REGS r = call(0x1015, 200);
    EXPECT_EQ(r.h.dh, 1);
    EXPECT_EQ(r.h.ch, 2);
    EXPECT_EQ(r.h.cl, 3);
}

TEST_F(BiosVideo, TeletypeWrapsAndScrolls) {
    for (int i = 0; i < 25; ++i) {
        call(0x0E00 | ('a' + i), 0x0007);
        call(0x0E0D);
        call(0x0E0A);
    }
    // 25 lines and a final line feed: "a" scrolled off, "b" on the top row
    TextScreen ts = m_->vga.text_screen();
    EXPECT_EQ(ts.chars[0], 'b');
    EXPECT_EQ(ts.chars[23 * 80], 'y');
    EXPECT_EQ(ts.cursor_row, 24);
    REGS r = call(0x0300);
    EXPECT_EQ(r.h.dh, 24);
    EXPECT_EQ(r.h.dl, 0);
    call(0x0200, 0, 0, 0x0203);
    call(0x0941, 0x001E, 3);  // "AAA" in yellow on blue at row 2, column 3
    ts = m_->vga.text_screen();
    EXPECT_EQ(ts.chars[2 * 80 + 5], 'A');
    EXPECT_EQ(ts.attrs[2 * 80 + 5], 0x1E);
    EXPECT_EQ(ts.chars[2 * 80 + 6], ' ');
    EXPECT_EQ(ts.cursor_col, 3);
}

TEST_F(BiosVideo, VbeInfoBlockAndModeList) {
    struct Case {
        const char* profile;
        bool present;
        uint16_t version;
        uint16_t memory_64k;
        std::vector<uint16_t> modes;
    };
    const Case cases[] = {
        {"", true, 0x0102, 64, {0x100, 0x101, 0x103, 0x105, 0x10D, 0x110, 0x113, 0x116}},
        {"none", false, 0, 0, {}},
        // a VBE 1.1 card has none of the direct-colour modes that VBE 1.2 added
        {"version=0x0101,memory=512K", true, 0x0101, 8, {0x100, 0x101, 0x103, 0x105}},
        {"without=0x101,0x110", true, 0x0102, 64, {0x100, 0x103, 0x105, 0x10D, 0x113, 0x116}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        boot(c.profile);
        std::memset(at(0x3000, 0), 0xEE, 512);
        s_.es = 0x3000;
        REGS r = call(0x4F00, 0, 0, 0, 0);
        if (!c.present) {
            EXPECT_NE(r.x.ax, 0x004F);
            EXPECT_NE(0, std::memcmp(at(0x3000, 0), "VESA", 4));
            continue;
        }
        ASSERT_EQ(r.x.ax, 0x004F);
        const uint8_t* b = at(0x3000, 0);
        EXPECT_EQ(0, std::memcmp(b, "VESA", 4));
        EXPECT_EQ(word(b + 4), c.version);
        EXPECT_EQ(word(b + 18), c.memory_64k);
        EXPECT_GT(std::strlen(reinterpret_cast<char*>(at(word(b + 8), word(b + 6)))), 0u);
        const uint8_t* list = at(word(b + 16), word(b + 14));
        std::vector<uint16_t> modes;
        for (int i = 0; i < 32 && word(list + i * 2) != 0xFFFF; ++i)
            modes.push_back(word(list + i * 2));
        EXPECT_EQ(modes, c.modes);
    }
}

TEST_F(BiosVideo, VbeModeInformation) {
    struct Case {
        const char* profile;
        uint16_t mode;
        uint16_t ax;
        int width, height, bpl, bpp, model, image_pages;
        bool supported;
    };
    const Case cases[] = {
        {"", 0x101, 0x004F, 640, 480, 640, 8, 4, 12, true},
        {"", 0x105, 0x004F, 1024, 768, 1024, 8, 4, 4, true},
        {"memory=1M", 0x105, 0x004F, 1024, 768, 1024, 8, 4, 0, true},
        {"memory=1M", 0x116, 0x004F, 1024, 768, 2048, 15, 6, 0, false},
        {"", 0x110, 0x004F, 640, 480, 1280, 15, 6, 5, true},
        {"", 0x10D, 0x004F, 320, 200, 640, 15, 6, 31, true},
        {"without=0x101", 0x101, 0x014F, 0, 0, 0, 0, 0, 0, false},
        {"", 0x102, 0x014F, 0, 0, 0, 0, 0, 0, false},
        {"version=0x0101", 0x10D, 0x014F, 0, 0, 0, 0, 0, 0, false},
        {"version=0x0101", 0x110, 0x014F, 0, 0, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " mode " + std::to_string(c.mode));
        boot(c.profile);
        s_.es = 0x3000;
        REGS r = call(0x4F01, 0, c.mode, 0, 0x0100);
        ASSERT_EQ(r.x.ax, c.ax);
        if (c.ax != 0x004F) {
            EXPECT_EQ(call(0x4F02, c.mode).x.ax, 0x014F);  // nor can it be set
            EXPECT_FALSE(m_->vga.vesa_active());
            continue;
        }
        const uint8_t* b = at(0x3000, 0x0100);
        EXPECT_EQ(word(b) & 1, c.supported ? 1 : 0);
        EXPECT_EQ(b[0x02] & 0x07, 0x07);
        EXPECT_EQ(word(b + 0x04), 64);
        EXPECT_EQ(word(b + 0x06), 64);
        EXPECT_EQ(word(b + 0x08), 0xA000);
        EXPECT_EQ(word(b + 0x10), c.bpl);
        EXPECT_EQ(word(b + 0x12), c.width);
        EXPECT_EQ(word(b + 0x14), c.height);
        EXPECT_EQ(b[0x18], 1);
        EXPECT_EQ(b[0x19], c.bpp);
        EXPECT_EQ(b[0x1B], c.model);
        EXPECT_EQ(b[0x1D], c.image_pages);
        if (c.bpp == 15) {
            const uint8_t masks[6] = {5, 10, 5, 5, 5, 0};
            EXPECT_EQ(0, std::memcmp(b + 0x1F, masks, 6));
        }
    }
}

TEST_F(BiosVideo, VbeSetModeBankAndDisplayStart) {
    boot("memory=1M,without=0x101");
    EXPECT_EQ(call(0x4F02, 0x101).x.ax, 0x014F);  // the card lacks it
    EXPECT_EQ(call(0x4F02, 0x116).x.ax, 0x014F);  // does not fit in 1 MiB
    EXPECT_FALSE(m_->vga.vesa_active());
    ASSERT_EQ(call(0x4F02, 0x103).x.ax, 0x004F);
    EXPECT_EQ(call(0x4F03).x.bx, 0x103);
    EXPECT_EQ(m_->vga.text_screen().bios_mode, 0x103);
    Frame f;
    m_->vga.render(&f);
    EXPECT_EQ(f.width, 800);
    EXPECT_EQ(f.height, 600);
    EXPECT_NEAR(1e9 / m_->vga.timing().frame_ns, 60, 1);

    EXPECT_EQ(call(0x4F05, 0x0000, 0, 7).x.ax, 0x004F);
    EXPECT_EQ(call(0x4F05, 0x0100).x.dx, 7);
    m_->vga.write(0xA0010, 0x33);
    EXPECT_EQ(m_->vga.vram()[7 * 65536 + 0x10], 0x33);

    EXPECT_EQ(call(0x4F07, 0x0000, 0, 600).x.ax, 0x004F);
    REGS r = call(0x4F07, 0x0001);
    EXPECT_EQ(r.x.cx, 0);
    EXPECT_EQ(r.x.dx, 600);

    // a standard mode set leaves the SuperVGA mode
    call(0x0003);
    EXPECT_FALSE(m_->vga.vesa_active());
    EXPECT_EQ(call(0x4F07, 0x0001).x.ax, 0x014F);
}

// 4F06h, the logical scan line length: set in pixels (BL=00h) and read (01h) from VBE 1.1 on,
// set in bytes (02h) and the maximum (03h) from 2.0 on; a length rounds up to 8 bytes and has
// to hold the displayed line and the mode's lines in memory. BX bytes, CX pixels, DX lines.
TEST_F(BiosVideo, VbeScanLineLength) {
    struct Case {
        const char* name;
        const char* profile;
        uint16_t mode, bl, cx;
        uint16_t ax, bx, cx_out, dx;
    };
    const Case cases[] = {
        {"pixels", "", 0x101, 0x00, 1000, 0x004F, 1000, 1000, 4194},
        {"pixels rounded up to 8 bytes", "", 0x101, 0x00, 1001, 0x004F, 1008, 1008, 4161},
        {"pixels of two bytes", "", 0x110, 0x00, 700, 0x004F, 1400, 700, 2995},
        {"get: the mode's own", "", 0x105, 0x01, 0, 0x004F, 1024, 1024, 4096},
        {"narrower than the screen", "", 0x101, 0x00, 600, 0x014F, 0, 0, 0},
        {"more than memory holds", "", 0x105, 0x00, 5461, 0x014F, 0, 0, 0},
        {"VBE 1.1 sets pixels", "version=1.1", 0x101, 0x00, 800, 0x004F, 800, 800, 5242},
        {"VBE 1.0 has no 4F06h", "version=1.0", 0x101, 0x01, 0, 0x014F, 0, 0, 0},
        {"VBE 1.1 has no bytes", "version=1.1", 0x101, 0x02, 1024, 0x014F, 0, 0, 0},
        {"VBE 1.2 has no maximum", "", 0x101, 0x03, 0, 0x014F, 0, 0, 0},
        {"VBE 2.0 bytes", "version=2.0", 0x110, 0x02, 2050, 0x004F, 2056, 1028, 2040},
        {"VBE 2.0 maximum", "version=2.0,memory=1M", 0x105, 0x03, 0, 0x004F, 1360, 1360, 0},
        {"unknown BL", "version=2.0", 0x101, 0x04, 0, 0x014F, 0, 0, 0},
        {"not in a SuperVGA mode", "", 0x03, 0x01, 0, 0x014F, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boot(c.profile);
        ASSERT_EQ(call(0x4F02, c.mode).x.ax, 0x004F);
        REGS r = call(0x4F06, c.bl, c.cx);
        EXPECT_EQ(r.x.ax, c.ax);
        if (c.ax != 0x004F) continue;
        EXPECT_EQ(r.x.bx, c.bx);
        EXPECT_EQ(r.x.cx, c.cx_out);
        if (c.bl == 0x03) continue;  // DX has no meaning there
        EXPECT_EQ(r.x.dx, c.dx);
        r = call(0x4F06, 0x01);  // what was set is what reads back
        EXPECT_EQ(r.x.bx, c.bx);
        EXPECT_EQ(r.x.cx, c.cx_out);
    }
}

// With a longer scan line, the bank window and the display start count in it: the pixel at
// (5, 100) lies 100 lines of 1024 bytes in, and a display start of (3, 100) shows it at (2, 0).
TEST_F(BiosVideo, VbeBanksAndDisplayStartFollowTheScanLine) {
    ASSERT_EQ(call(0x4F02, 0x101).x.ax, 0x004F);
    ASSERT_EQ(call(0x4F06, 0x00, 1024).x.ax, 0x004F);
    const uint32_t at = 100 * 1024 + 5;
    ASSERT_EQ(call(0x4F05, 0x0000, 0, static_cast<uint16_t>(at >> 16)).x.ax, 0x004F);
    m_->vga.write(0xA0000 + (at & 0xFFFF), 0x77);
    m_->vga.set_dac(0x77, 63, 0, 63);
    Frame f;
    m_->vga.latch_frame();
    m_->vga.render(&f);
    ASSERT_EQ(f.width, 640);
    EXPECT_EQ(f.pixels[100 * 640 + 5], 0xFF00FFu);
    EXPECT_EQ(call(0x4F07, 0x0000, 3, 100).x.ax, 0x004F);
    m_->vga.latch_frame();
    m_->vga.render(&f);
    EXPECT_EQ(f.pixels[2], 0xFF00FFu);
    EXPECT_EQ(f.pixels[100 * 640 + 2], 0u);
}

// 4F04h: the buffer size for the parts asked for (CX bits 0-3), a save that writes no more than
// that, and a restore of the parts asked for; a restore of a part the buffer lacks, or of a
// buffer no save wrote, fails and changes nothing.
TEST_F(BiosVideo, VbeStateSaveAndRestore) {
    const uint16_t seg = 0x5000;
    s_.es = seg;
    uint16_t blocks[16];
    for (uint16_t cx = 0; cx < 16; ++cx) {
        REGS r = call(0x4F04, 0, cx, 0x00);
        ASSERT_EQ(r.x.ax, 0x004F);
        blocks[cx] = r.x.bx;
    }
    EXPECT_GE(blocks[0x0F], 2);  // registers and the DAC alone take more than 64 bytes
    for (uint16_t cx = 1; cx < 16; ++cx) EXPECT_GE(blocks[0x0F], blocks[cx]);

    ASSERT_EQ(call(0x4F02, 0x105).x.ax, 0x004F);
    ASSERT_EQ(call(0x4F06, 0x00, 1280).x.ax, 0x004F);
    call(0x4F05, 0x0000, 0, 5);
    call(0x4F07, 0x0000, 8, 40);
    m_->vga.set_dac(9, 1, 2, 3);
    m_->set_bda8(0x84, 0x31);
    std::memset(at(seg, 0), 0xEE, 2048);
    ASSERT_EQ(call(0x4F04, 0, 0x0F, 0x01).x.ax, 0x004F);
    EXPECT_EQ(*at(seg, blocks[0x0F] * 64), 0xEE) << "past the size it gave";

    call(0x0003);  // another mode, another DAC, another data area
    ASSERT_FALSE(m_->vga.vesa_active());
    ASSERT_EQ(call(0x4F04, 0, 0x0F, 0x02).x.ax, 0x004F);
    EXPECT_EQ(call(0x4F03).x.bx, 0x105);
    EXPECT_EQ(call(0x4F06, 0x01).x.bx, 1280);
    EXPECT_EQ(call(0x4F05, 0x0100).x.dx, 5);
    REGS r = call(0x4F07, 0x0001);
    EXPECT_EQ(r.x.cx, 8);
    EXPECT_EQ(r.x.dx, 40);
    uint8_t red, green, blue;
    m_->vga.get_dac(9, &red, &green, &blue);
    EXPECT_EQ(red * 10000 + green * 100 + blue, 10203);
    EXPECT_EQ(m_->bda8(0x84), 0x31);
    Frame f;
    m_->vga.render(&f);
    EXPECT_EQ(f.width, 1024);

    // only the DAC: the mode stays
    call(0x0003);
    ASSERT_EQ(call(0x4F04, 0, 0x04, 0x02).x.ax, 0x004F);
    m_->vga.get_dac(9, &red, &green, &blue);
    EXPECT_EQ(red * 10000 + green * 100 + blue, 10203);
    EXPECT_FALSE(m_->vga.vesa_active());
    EXPECT_EQ(m_->bda8(0x49), 3);

    // a part the buffer does not hold, and a buffer no save wrote
    ASSERT_EQ(call(0x4F04, 0, 0x04, 0x01).x.ax, 0x004F);
    EXPECT_EQ(call(0x4F04, 0, 0x08, 0x02).x.ax, 0x014F);
    std::memset(at(seg, 0), 0, 2048);
    EXPECT_EQ(call(0x4F04, 0, 0x0F, 0x02).x.ax, 0x014F);
    EXPECT_FALSE(m_->vga.vesa_active());
    s_.es = 0xFFFF;  // a buffer beyond the end of memory
    EXPECT_EQ(call(0x4F04, 0xFF00, 0x0F, 0x01).x.ax, 0x014F);
    EXPECT_EQ(call(0x4F04, 0, 0x0F, 0x03).x.ax, 0x014F);  // no such subfunction
}

// Every standard mode: what it leaves in the data area, the frame it shows, and a pixel drawn
// with 0Ch that 0Dh reads back and the scan-out shows in its palette colour.
TEST_F(BiosVideo, StandardModesSetAndDrawPixels) {
    struct Case {
        uint8_t mode;
        int columns, rows, height, regen, crtc_port, equipment;
        int width, lines;  // the displayed frame
        double hz;         // its refresh rate
        uint8_t colour;    // drawn at (x, y); 0: a text mode
        int x, y;
    };
    const Case cases[] = {
        {0x00, 40, 25, 16, 0x0800, 0x3D4, 0x10, 360, 400, 70.09, 0, 0, 0},
        {0x01, 40, 25, 16, 0x0800, 0x3D4, 0x10, 360, 400, 70.09, 0, 0, 0},
        {0x02, 80, 25, 16, 0x1000, 0x3D4, 0x20, 720, 400, 70.09, 0, 0, 0},
        {0x03, 80, 25, 16, 0x1000, 0x3D4, 0x20, 720, 400, 70.09, 0, 0, 0},
        {0x07, 80, 25, 16, 0x1000, 0x3B4, 0x30, 720, 400, 70.09, 0, 0, 0},
        {0x04, 40, 25, 8, 0x4000, 0x3D4, 0x20, 320, 200, 70.09, 2, 101, 57},
        {0x05, 40, 25, 8, 0x4000, 0x3D4, 0x20, 320, 200, 70.09, 3, 6, 198},
        {0x06, 80, 25, 8, 0x4000, 0x3D4, 0x20, 640, 200, 70.09, 1, 333, 131},
        {0x0D, 40, 25, 8, 0x2000, 0x3D4, 0x20, 320, 200, 70.09, 9, 319, 199},
        {0x0E, 80, 25, 8, 0x4000, 0x3D4, 0x20, 640, 200, 70.09, 12, 17, 100},
        {0x0F, 80, 25, 14, 0x8000, 0x3B4, 0x30, 640, 350, 70.09, 5, 100, 200},
        {0x10, 80, 25, 14, 0x8000, 0x3D4, 0x20, 640, 350, 70.09, 14, 639, 349},
        {0x11, 80, 30, 16, 0xA000, 0x3D4, 0x20, 640, 480, 59.94, 1, 639, 0},
        {0x12, 80, 30, 16, 0xA000, 0x3D4, 0x20, 640, 480, 59.94, 5, 320, 479},
        {0x13, 40, 25, 8, 0xFA00, 0x3D4, 0x20, 320, 200, 70.09, 200, 160, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        call(c.mode);
        EXPECT_EQ(m_->bda8(0x49), c.mode);
        EXPECT_EQ(m_->bda16(0x4A), c.columns);
        EXPECT_EQ(m_->bda8(0x84), c.rows - 1);
        EXPECT_EQ(m_->bda16(0x85), c.height);
        EXPECT_EQ(m_->bda16(0x4C), c.regen);
        EXPECT_EQ(m_->bda16(0x63), c.crtc_port);
        EXPECT_EQ(m_->bda8(0x10) & 0x30, c.equipment);
        EXPECT_EQ(call(0x0F00).h.al, c.mode);
        EXPECT_EQ(m_->vga.text_screen().text, c.colour == 0);
        Frame f;
        m_->vga.render(&f);
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(f.height, c.lines);
        EXPECT_NEAR(1e9 / m_->vga.timing().frame_ns, c.hz, 0.1);
        if (c.colour != 0) {
            // the program's own writes reach the planes the mode shows
            const uint32_t base = m_->bda16(0x4C) == 0x4000 && c.mode != 0x0E ? 0xB8000 : 0xA0000;
            m_->vga.write(base, c.mode == 0x13 ? 0x0F : 0xFF);
            m_->vga.render(&f);
            EXPECT_NE(f.pixels[0], 0u);
            m_->vga.write(base, 0);
        }
        if (c.colour == 0) {
            // text: a character written through the BIOS is on the screen
            call(0x0941, 0x0007, 1);
            EXPECT_EQ(m_->vga.text_screen().chars[0], 'A');
            continue;
        }
        call(static_cast<uint16_t>(0x0C00 | c.colour), 0, static_cast<uint16_t>(c.x),
             static_cast<uint16_t>(c.y));
        EXPECT_EQ(call(0x0D00, 0, static_cast<uint16_t>(c.x), static_cast<uint16_t>(c.y)).h.al,
                  c.colour);
        // its neighbour stayed black
        EXPECT_EQ(call(0x0D00, 0, static_cast<uint16_t>(c.x ^ 1), static_cast<uint16_t>(c.y)).h.al,
                  0);
        m_->vga.render(&f);
        uint8_t rgb[3];
        const uint8_t dac = c.mode == 0x13 ? c.colour : m_->vga.attr(c.colour);
        m_->vga.get_dac(dac, &rgb[0], &rgb[1], &rgb[2]);
        auto expand = [](uint8_t v) { return static_cast<uint32_t>((v << 2) | (v >> 4)); };
        const uint32_t want = expand(rgb[0]) << 16 | expand(rgb[1]) << 8 | expand(rgb[2]);
        EXPECT_EQ(f.pixels[static_cast<size_t>(c.y) * f.width + c.x], want);
        EXPECT_EQ(f.pixels[static_cast<size_t>(c.y) * f.width + (c.x ^ 1)], 0u);
        // XOR with bit 7 (not in the 256-colour mode) takes it away again
        if (c.mode != 0x13) {
            call(static_cast<uint16_t>(0x0C80 | c.colour), 0, static_cast<uint16_t>(c.x),
                 static_cast<uint16_t>(c.y));
            EXPECT_EQ(call(0x0D00, 0, static_cast<uint16_t>(c.x), static_cast<uint16_t>(c.y)).h.al,
                      0);
        }
    }
    call(0x08);  // no such mode: nothing changes
    EXPECT_EQ(m_->bda8(0x49), 0x13);
}

// The monochrome graphics mode's colours through its palette and DAC: the video bit (plane 0)
// is normal, with the intensity bit (plane 2) bright, the intensity bit alone black; the
// 2-colour mode shows every colour but 0 white.
TEST_F(BiosVideo, MonochromeAndTwoColourGraphics) {
    // Mode 0Fh blinks (attribute mode bit 3): for 16 of every 32 frames bit 3 of a pixel's
    // attribute index turns over, so 4 (palette 4: bright) blinks with palette 12 (black).
    struct Case {
        uint8_t mode, colour;
        uint32_t rgb, hidden_rgb;  // shown half of the blink, hidden half
    };
    const Case cases[] = {
        {0x0F, 1, 0xAAAAAA, 0xAAAAAA}, {0x0F, 5, 0xFFFFFF, 0xFFFFFF}, {0x0F, 4, 0xFFFFFF, 0x000000},
        {0x0F, 2, 0x000000, 0x000000}, {0x11, 1, 0xFFFFFF, 0xFFFFFF}, {0x11, 0, 0x000000, 0x000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " colour " + std::to_string(c.colour));
        call(c.mode);
        call(static_cast<uint16_t>(0x0C00 | c.colour), 0, 33, 44);
        Frame f;
        const uint32_t shown_at = m_->vga.frame_count() & ~31u;
        m_->vga.latch_frame(shown_at + 32 - m_->vga.frame_count());
        m_->vga.render(&f);
        EXPECT_EQ(f.pixels[44 * 640 + 33], c.rgb);
        m_->vga.latch_frame(16);
        m_->vga.render(&f);
        EXPECT_EQ(f.pixels[44 * 640 + 33], c.hidden_rgb);
        EXPECT_EQ(m_->vga.blink_shows(), c.mode == 0x0F);
    }
    // A program's own planar writes to A000h: a byte of the 2-colour mode is eight pixels.
    call(0x0011);
    m_->vga.write(0xA0000 + 10 * 80 + 2, 0x81);
    Frame f;
    m_->vga.render(&f);
    for (int x = 16; x < 24; ++x)
        EXPECT_EQ(f.pixels[10 * 640 + x], x == 16 || x == 23 ? 0xFFFFFFu : 0u) << x;
}

// INT 43h after a graphics mode set: the characters of its cells, the 8x8 in 200-line modes,
// the 8x14 in 350-line ones and the 8x16 in 480-line ones, as 1130h BH=01h returns it with the
// cell height and rows; INT 1Fh (BH=00h) keeps the upper half of the 8x8.
TEST_F(BiosVideo, GraphicsModesSetTheirCharacterTable) {
    struct Case {
        uint8_t mode;
        uint16_t off;
        int height, rows;
    };
    const Case cases[] = {
        {0x04, kRomFont8x8Off, 8, 25},   {0x06, kRomFont8x8Off, 8, 25},
        {0x0D, kRomFont8x8Off, 8, 25},   {0x0E, kRomFont8x8Off, 8, 25},
        {0x13, kRomFont8x8Off, 8, 25},   {0x0F, kRomFont8x14Off, 14, 25},
        {0x10, kRomFont8x14Off, 14, 25}, {0x11, kRomFont8x16Off, 16, 30},
        {0x12, kRomFont8x16Off, 16, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        call(0x0003);
        call(0x1112);  // a text mode's font load leaves INT 43h as it was
        call(c.mode);
        EXPECT_EQ(word(at(0, 0x43 * 4)), c.off);
        EXPECT_EQ(word(at(0, 0x43 * 4 + 2)), kRomSeg);
        s_.es = 0;
        REGS r = call(0x1130, 0x0100);
        EXPECT_EQ(s_.es, kRomSeg);
        EXPECT_EQ(r.x.cx, c.height);
        EXPECT_EQ(r.h.dl, c.rows - 1);
        EXPECT_EQ(r.x.bp, c.off);
        EXPECT_EQ(call(0x1130, 0x0000).x.bp, kRomFont8x8Off + 0x400);
        // the BIOS draws its characters from that table
        call(0x0200, 0, 0, 0);
        call(0x0E00 | 0xDB, 0x000F);
        Frame f;
        m_->vga.render(&f);
        EXPECT_NE(f.pixels[static_cast<size_t>(c.height - 3) * f.width + 2], 0u);
        EXPECT_EQ(f.pixels[static_cast<size_t>(c.height) * f.width + 2], 0u);
    }
}

// 01h by IBM's cursor emulation: CGA cursor lines moved onto the 16-line (and 8-line) cells.
TEST_F(BiosVideo, CursorEmulation) {
    struct Case {
        uint16_t cx;            // CH start, CL end
        uint8_t start, end;     // CRTC 0Ah/0Bh lines (start > end: hidden)
        bool emulation = true;  // 12h BL=34h
        bool font8x8 = false;
    };
    const Case cases[] = {
        {0x0607, 0x0D, 0x0E},              // the underline of mode 3
        {0x0007, 0x00, 0x0F},              // the whole cell
        {0x0407, 0x08, 0x0F},              // the lower half
        {0x0706, 0x06, 0x0F},              // wrapping: from the end line to the bottom
        {0x0003, 0x00, 0x03},              // within the top lines: as asked
        {0x2007, 0x1E, 0x00},              // start bits 5-6 = 01: hidden
        {0x0607, 0x06, 0x07, false},       // emulation off
        {0x0607, 0x06, 0x07, true, true},  // 8-line cells need no moving
        {0x0D0E, 0x0D, 0x0E},              // already the cell's lines
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cx);
        call(0x0003);
        if (c.font8x8) call(0x1112);
        EXPECT_EQ(call(c.emulation ? 0x1200 : 0x1201, 0x0034).h.al, 0x12);
        call(0x0100, 0, c.cx);
        EXPECT_EQ(m_->vga.crtc(0x0A) & 0x3F, c.start);
        EXPECT_EQ(m_->vga.crtc(0x0B) & 0x1F, c.end);
        EXPECT_EQ(call(0x0300).x.cx, c.cx);  // 03h returns the shape as asked
        call(0x1200, 0x0034);
    }
}

// 12h BL=30h chooses the scan lines of the next text mode set.
TEST_F(BiosVideo, ScanLinesForTheNextTextMode) {
    struct Case {
        uint8_t al;
        int lines, height;
    };
    for (Case c : {Case{1, 350, 14}, Case{0, 400, 8}, Case{2, 400, 16}}) {
        SCOPED_TRACE(c.al);
        EXPECT_EQ(call(static_cast<uint16_t>(0x1200 | c.al), 0x0030).h.al, 0x12);
        call(0x0003);
        EXPECT_EQ(m_->vga.displayed_lines(), c.lines);
        EXPECT_EQ(m_->bda16(0x85), c.height);
        EXPECT_EQ(m_->vga.text_screen().rows, 25);
        Frame f;
        m_->vga.render(&f);
        EXPECT_EQ(f.height, c.lines);
        EXPECT_NEAR(1e9 / m_->vga.timing().frame_ns, 70.09, 0.2);
    }
}

TEST_F(BiosVideo, WriteStringOverscanAndStateTable) {
    const uint8_t text[] = {'H', 0x1F, 'i', 0x4E};
    std::memcpy(at(0x2000, 0), text, sizeof text);
    s_.es = 0x2000;
    REGS r{};
    r.x.ax = 0x1303;  // pairs of character and attribute, the cursor moves
    r.x.cx = 2;
    r.x.dx = 0x0305;  // row 3, column 5
    r.x.bp = 0;
    bios_int10(*m_, &r, &s_);
    TextScreen ts = m_->vga.text_screen();
    EXPECT_EQ(ts.chars[3 * 80 + 5], 'H');
    EXPECT_EQ(ts.attrs[3 * 80 + 5], 0x1F);
    EXPECT_EQ(ts.chars[3 * 80 + 6], 'i');
    EXPECT_EQ(ts.attrs[3 * 80 + 6], 0x4E);
    EXPECT_EQ(call(0x0300).x.dx, 0x0307);

    call(0x1001, 0x2A00);  // overscan register
    EXPECT_EQ(call(0x1008).h.bh, 0x2A);
    s_.es = 0x2100;
    call(0x1009, 0, 0, 0);
    EXPECT_EQ(at(0x2100, 0)[6], 0x14);  // palette register 6 of mode 3: brown
    EXPECT_EQ(at(0x2100, 0)[16], 0x2A);

    s_.es = 0x2200;
    EXPECT_EQ(call(0x1B00, 0, 0, 0, 0x10).h.al, 0x1B);
    const uint8_t* t = at(0x2200, 0x10);
    EXPECT_EQ(t[0x04], 3);
    EXPECT_EQ(word(t + 0x05), 80);
    EXPECT_EQ(t[0x22], 25);
    EXPECT_EQ(word(t + 0x23), 16);
    EXPECT_EQ(t[0x2A], 2);  // 400 scan lines
    const uint8_t* fixed = at(word(t + 2), word(t));
    EXPECT_EQ(fixed[0], 0xFF);  // modes 00h-07h
    EXPECT_EQ(fixed[1], 0xE0);  // 0Dh-0Fh
    EXPECT_EQ(fixed[2], 0x0F);  // 10h-13h
}

// The screen goes blank with the sequencer's screen-off bit (black) and with the palette
// address source bit of 3C0h cleared (the overscan colour).
TEST_F(BiosVideo, BlankedScreens) {
    call(0x0013);
    for (int i = 0; i < 64000; ++i) m_->vga.write(0xA0000 + i, 15);
    call(0x1001, 0x0400);  // overscan colour 4
    Frame f;
    m_->vga.out(0x3C4, 0x01);
    m_->vga.out(0x3C5, static_cast<uint8_t>(m_->vga.seq(1) | 0x20));
    m_->vga.render(&f);
    EXPECT_EQ(f.pixels[100], 0u);
    m_->vga.out(0x3C5, static_cast<uint8_t>(m_->vga.seq(1) & ~0x20));
    m_->vga.in(0x3DA);
    m_->vga.out(0x3C0, 0x00);  // an index with bit 5 clear
    m_->vga.render(&f);
    EXPECT_EQ(f.pixels[100], 0xAA0000u);  // DAC 4 of the default palette
    m_->vga.in(0x3DA);
    m_->vga.out(0x3C0, 0x20);
    m_->vga.render(&f);
    EXPECT_EQ(f.pixels[100], 0xFFFFFFu);
}

// A host on the virtual clock that keeps the last frame it was given.
class FrameHost : public Host {
  public:
    explicit FrameHost(Frame* last) : last_(last) {}
    bool realtime() const override { return false; }
    bool shows_frames() const override { return true; }
    int64_t now_ns() override { return 0; }
    void poll(std::vector<HostEvent>&) override {}
    void wait(int64_t, std::vector<HostEvent>&) override {}
    void present(const Frame& frame) override { *last_ = frame; }

  private:
    Frame* last_;
};

void int10(uint16_t ax, uint16_t bx = 0) {
    REGS r{};
    r.x.ax = ax;
    r.x.bx = bx;
    int86(0x10, &r, &r);
}

void crtc_out(uint8_t index, uint8_t value) {
    outp(0x3D4, index);
    outp(0x3D5, value);
}

// Two vertical retraces: the frame of the registers as they are now has been presented.
void next_frames() {
    for (int i = 0; i < 2; ++i) {
        while (inp(0x3DA) & 0x08) {
        }
        while (!(inp(0x3DA) & 0x08)) {
        }
    }
}

// The border in the frames a host is shown: the overscan colour through the DAC, as wide as the
// characters between the horizontal display end, blanking start and blanking end, and as high
// as the scan lines between the vertical display end, blanking start and blanking end.
TEST(Border, EachModeFramesItsPicture) {
    struct Case {
        const char* name;
        std::function<void()> set;
        uint8_t overscan;
        int width, height;
        Border want;
    };
    const Case cases[] = {
        {"03h", [] { int10(0x0003); }, 0x01, 720, 400, {0x0000AA, 18, 0, 8, 6, 400}},
        {"01h", [] { int10(0x0001); }, 0x04, 360, 400, {0xAA0000, 18, 0, 8, 6, 400}},
        {"80x50",
         [] { int10(0x0003), int10(0x1112); },
         0x02,
         720,
         400,
         {0x00AA00, 18, 0, 8, 6, 400}},
        {"07h", [] { int10(0x0007); }, 0x18, 720, 400, {0xFFFFFF, 18, 0, 8, 6, 400}},
        {"04h", [] { int10(0x0004); }, 0x01, 320, 200, {0x0000AA, 16, 0, 8, 6, 400}},
        {"0Dh", [] { int10(0x000D); }, 0x01, 320, 200, {0x0000AA, 16, 0, 8, 6, 400}},
        {"10h", [] { int10(0x0010); }, 0x01, 640, 350, {0x0000AA, 16, 0, 7, 5, 350}},
        {"12h", [] { int10(0x0012); }, 0x01, 640, 480, {0x0000AA, 16, 0, 9, 7, 480}},
        // 256 colours: four pixels a character; the overscan is a DAC index of eight bits
        {"13h", [] { int10(0x0013); }, 0x20, 320, 200, {0x0000FF, 8, 0, 8, 6, 400}},
        {"320x240",
         [] {
             int10(0x0013);
             outpw(0x3C4, 0x0604);
             const uint8_t regs[][2] = {{0x11, 0x0C}, {0x06, 0x0D}, {0x07, 0x3E}, {0x10, 0xEA},
                                        {0x11, 0x8C}, {0x12, 0xDF}, {0x15, 0xE7}, {0x16, 0x06}};
             for (const auto& r : regs) crtc_out(r[0], r[1]);
         },
         0x20,
         320,
         240,
         {0x0000FF, 8, 0, 9, 7, 480}},
        // a blanking that starts at once and ends at the total: no border
        {"no overscan",
         [] {
             int10(0x0003);
             crtc_out(0x11, 0x0E);  // write protection off
             crtc_out(0x02, 0x4F + 1);
             crtc_out(0x03, 0x80 | 0x04);  // ends at the total: 100 = 40h + 24h
             crtc_out(0x05, 0x81);
             crtc_out(0x15, 0x8F + 1);
             crtc_out(0x16, 0xC1);  // the line after the total (0x1C0 + 1)
         },
         0x01,
         720,
         400,
         {0x0000AA, 0, 0, 0, 0, 400}},
        {"VESA 101h", [] { int10(0x4F02, 0x101); }, 0x01, 640, 480, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame last;
        MachineConfig cfg;
        cfg.display = "headless";
        cfg.print_screen_at_exit = false;
        Machine m(cfg, std::make_unique<FrameHost>(&last));
        c.set();
        int10(0x1001, static_cast<uint16_t>(c.overscan << 8));
        next_frames();
        EXPECT_EQ(last.width, c.width);
        EXPECT_EQ(last.height, c.height);
        EXPECT_EQ(last.border, c.want)
            << std::hex << last.border.rgb << std::dec << " " << last.border.left << " "
            << last.border.right << " " << last.border.top << " " << last.border.bottom << " "
            << last.border.lines;
    }
}

// The border changes the frame: a program that only sets the overscan colour is shown again,
// and with the screen switched off (sequencer 01h bit 5) the border is black as well.
TEST(Border, ColourChangesAndScreenOff) {
    Frame last;
    MachineConfig cfg;
    cfg.display = "headless";
    cfg.print_screen_at_exit = false;
    Machine m(cfg, std::make_unique<FrameHost>(&last));
    next_frames();
    EXPECT_EQ(last.border.rgb, 0u);
    inp(0x3DA);
    outp(0x3C0, 0x31);  // the overscan register, the display on
    outp(0x3C0, 0x04);
    next_frames();
    EXPECT_EQ(last.border.rgb, 0xAA0000u);
    outp(0x3C4, 0x01);
    outp(0x3C5, static_cast<uint8_t>(inp(0x3C5) | 0x20));
    next_frames();
    EXPECT_EQ(last.border.rgb, 0u);
    EXPECT_EQ(last.border.left, 18);
}

// Mode 07h's attributes: foreground 1 on background 0 is underlined on the scan line of CRTC
// 14h, the cell's last (bright with bit 3, blinking with bit 7), 08h is invisible, 70h
// reversed, bit 3 bright; in a shot of the screen as the script takes it.
int draw_mono_attributes() {
    int10(0x0007);
    REGS r{};
    r.x.ax = 0x0100;
    r.x.cx = 0x2000;  // no cursor
    int86(0x10, &r, &r);
    const uint8_t cells[][2] = {{' ', 0x01},  {' ', 0x09},  {' ', 0x07}, {' ', 0x19}, {0xDB, 0x0F},
                                {0xDB, 0x07}, {0xDB, 0x08}, {' ', 0x70}, {' ', 0x81}};
    for (int i = 0; i < 9; ++i) {
        pokeb(0xB000, static_cast<uint16_t>(i * 2), cells[i][0]);
        pokeb(0xB000, static_cast<uint16_t>(i * 2 + 1), cells[i][1]);
    }
    getch();
    return 0;
}

TEST(MonoText, UnderlineIntensityAndReverse) {
    testkit::Scratch dir;
    MachineConfig cfg = testkit::HeadlessConfig(dir, "shot mono.png\nkey Esc\n");
    cfg.print_screen_at_exit = false;
    ASSERT_EQ(testkit::RunInMachine(cfg, draw_mono_attributes), 0);
    testkit::Image img;
    ASSERT_TRUE(testkit::ReadPng(dir / "mono.png", &img));
    ASSERT_EQ(img.width, 720);
    constexpr uint32_t kBlack = 0, kNormal = 0xAAAAAA, kBright = 0xFFFFFF;
    const int line = 0x0F;  // CRTC 14h of mode 07h: the cell's last scan line
    struct Cell {
        const char* name;
        uint32_t middle, above, underline_line;  // every dot of scan lines 5, 14 and 15
    } want[] = {
        {"01h underlined", kBlack, kBlack, kNormal},
        {"09h bright underline", kBlack, kBlack, kBright},
        {"07h normal", kBlack, kBlack, kBlack},
        {"19h background: no underline", kNormal, kNormal, kNormal},
        {"0Fh bright", kBright, kBright, kBright},
        {"07h block", kNormal, kNormal, kNormal},
        {"08h invisible", kBlack, kBlack, kBlack},
        {"70h reversed", kNormal, kNormal, kNormal},
        {"81h blinking underline, shown", kBlack, kBlack, kNormal},
    };
    for (int c = 0; c < 9; ++c) {
        SCOPED_TRACE(want[c].name);
        for (int x = c * 9; x < c * 9 + 9; ++x) {
            EXPECT_EQ(img.at(x, 5), want[c].middle) << x;
            EXPECT_EQ(img.at(x, line - 1), want[c].above) << x;
            EXPECT_EQ(img.at(x, line), want[c].underline_line) << x;
        }
    }
}

}  // namespace
}  // namespace pc
