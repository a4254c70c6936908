// VGA adapter with a VESA 1.2 SuperVGA extension: registers, video memory and its CPU write
// paths, display timing and the scan-out of a frame.
//
// Video memory is one array. The planar VGA sees it as four planes of 64 KiB whose bytes at one
// offset lie side by side (cell_index()); chain-4 puts CPU address a in plane a & 3 at offset
// a & ~3, which the cell order makes vram[a], so mode 13h is one linear array. The unchained
// 320x200 mode selects planes through the map mask, text mode stores characters and attributes
// odd/even, and the VESA modes use the array as one linear frame buffer behind a 64 KiB bank
// window at A000h.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#include "machine/zeroed.h"

namespace pc {

// The SuperVGA card's configuration (PC_VESA).
struct VesaProfile {
    bool present = true;
    uint16_t version = 0x0102;
    uint32_t memory_bytes = 4u << 20;
    std::vector<uint16_t> without;  // mode numbers the card lacks
    // Parses "none" or "version=0x0101,memory=1M,without=0x101,0x110"; false on a bad setting.
    static bool parse(const char* setting, VesaProfile* out, std::string* err);
};

// Display timing of the current mode, in nanoseconds from the start of a frame (the first
// displayed line).
struct FrameTiming {
    int64_t frame_ns;          // whole frame
    int64_t display_end_ns;    // end of the displayed lines: blanking begins (3DAh bit 0)
    int64_t retrace_start_ns;  // vertical sync begins (3DAh bit 3), display start is latched
    int64_t retrace_end_ns;    // vertical sync ends
    int64_t blank_end_ns;      // blanking ends (at or before frame_ns)
    // Scan lines, in picoseconds: a line's period and its displayed part (the horizontal
    // blanking, 3DAh bit 0, fills the rest of every line).
    int64_t line_ps;
    int64_t hdisplay_ps;
};

// The text screen as displayed: rows x cols cells from the displayed start address.
struct TextScreen {
    bool text = true;   // false in a graphics mode
    int bios_mode = 3;  // for "graphics mode XXh"
    int rows = 25;
    int cols = 80;
    std::vector<uint8_t> chars, attrs;
    int cursor_row = 0, cursor_col = 0;
    bool cursor_visible = true;
};

class Vga {
  public:
    static constexpr uint32_t kMaxVram = 16u << 20;
    static constexpr uint32_t kPlaneSize = 64u << 10;  // bytes per plane of the standard VGA

    explicit Vga(const VesaProfile& profile);

    // Where offset o of the planes lies in video memory: planes 0-3 of it in four bytes from
    // there. The offsets that are multiples of four come first, in order (what chain-4 reaches:
    // CPU address a at vram[a]), then the three others of each such group, twelve bytes a group.
    static constexpr uint32_t cell_index(uint32_t o) {
        o &= kPlaneSize - 1;
        return (o & 3) == 0 ? o : kPlaneSize + (o >> 2) * 12 + ((o & 3) - 1) * 4;
    }

    // The attribute conio's output writes with (textattr, textcolor, textbackground).
    uint8_t conio_attr = 0x07;

    // Port I/O for 3B0h-3DFh except 3DAh's timing bits, which the machine supplies. out() is
    // true when the write went to a register of the display timing (the clock, the clocking
    // mode, the CRTC's totals, display, blanking and retrace), so the frame may have changed.
    bool out(uint16_t port, uint8_t value);
    uint8_t in(uint16_t port);
    // Reading input status 1 resets the attribute controller's flip-flop.
    void reset_attr_flipflop();

    // CPU access to A0000h-BFFFFh (linear address).
    void write(uint32_t addr, uint8_t value);
    uint8_t read(uint32_t addr);
    void write_block(uint32_t addr, const uint8_t* src, uint32_t n);
    void fill(uint32_t addr, uint8_t value, uint32_t n);
    void read_block(uint32_t addr, uint8_t* dst, uint32_t n);
    uint8_t* vram() { return vram_.data(); }
    uint32_t vram_size() const { return static_cast<uint32_t>(vram_.size()); }

    FrameTiming timing() const;
    // Called at the start of every vertical retrace: latches the start address / display start
    // for the next frame and advances the blink counter.
    void latch_frame(uint32_t frames = 1);  // `frames` retraces passed since the last call
    uint32_t frame_count() const { return frames_; }
    // Scans out the displayed frame at the mode's own resolution, with its border, in 0x00RRGGBB
    // pixels.
    void render(Frame* out) const;
    // The same frame as a window takes it: 8 bits a pixel with the colours beside them in text
    // and the 16- and 256-colour modes (0x00RRGGBB pixels in the 15/16-bit ones), drawing only
    // what changed since the last scan into the same record and marking the rows that did.
    void scan(Frame* out) const;
    TextScreen text_screen() const;
    // The text layer: runs of text over a graphics mode's pixels, in DAC colours. A mode set
    // clears it; set_text_layer replaces it.
    struct LayerRun {
        int x = 0, y = 0, w = 0, h = 0;
        uint8_t fg = 0, bg = 0;
        std::string text;
    };
    void set_text_layer(std::vector<LayerRun> runs);
    // The runs whose pixels in `frame` (as render() made it) are those they were first shown
    // on, cut to the frame, in RGB; a run whose pixels changed, or that lies outside the
    // frame, is dropped for good.
    void text_runs(const Frame& frame, std::vector<TextRun>* out);
    // The text screen with what a host needs to draw it as text: colours, blink, cursor shape.
    void text_view(TextView* out) const;
    // Whether the blink counter changes the displayed picture: a text mode with the cursor on
    // the screen, or with blinking enabled and a cell that has the blink bit.
    bool blink_shows() const;

    // ---- used by the video BIOS (INT 10h) --------------------------------------------------
    // Programs the registers of a standard mode (00h-07h, 0Dh-13h) and clears
    // memory unless told not to; a text mode on 200, 350 or 400 scan lines. False for another
    // mode number.
    bool set_standard_mode(int mode, bool clear, int text_lines = 400);
    int bios_mode() const { return vesa_mode_ ? vesa_mode_ : bios_mode_; }
    // Loads a character generator (8x8 or 8x16 glyphs, 256 of them) and, when recalc is set,
    // programs the character height and the displayed rows for it.
    void load_font(const uint8_t* glyphs, int height, bool recalc);
    // Loads `count` glyphs of `height` bytes from character `first` on into font block `block`
    // (0-7) of plane 2; with recalc also programs the character height and rows.
    void load_font(const uint8_t* glyphs, int height, int first, int count, int block, bool recalc);
    void set_blink(bool blink);  // attribute mode control bit 3
    bool blink() const { return (attr_[0x10] & 0x08) != 0; }
    void set_dac(uint8_t index, uint8_t r, uint8_t g, uint8_t b);
    void get_dac(uint8_t index, uint8_t* r, uint8_t* g, uint8_t* b) const;
    void set_cursor(int row, int col);  // CRTC 0Eh/0Fh, in cells from the start
    void set_cursor_shape(uint8_t start, uint8_t end);
    // Register writes as the BIOS makes them (past the CRTC write protection).
    void set_crtc(int index, uint8_t value);
    void set_attr(int index, uint8_t value);
    void set_start_address(uint16_t cells);
    // Text geometry from the registers: rows = displayed lines / character height.
    int char_height() const { return (crtc_[0x09] & 0x1F) + 1; }
    int displayed_lines() const;
    int text_rows() const { return displayed_lines() / (char_height() * scan_doubling()); }
    // CRTC 18h with its bit 8 (07h bit 4) and bit 9 (09h bit 6).
    int line_compare() const {
        return crtc_[0x18] | (crtc_[0x07] & 0x10) << 4 | (crtc_[0x09] & 0x40) << 3;
    }
    int scan_doubling() const { return (crtc_[0x09] & 0x80) ? 2 : 1; }  // CRTC 09h bit 7
    int text_cols() const { return crtc_[0x01] + 1; }
    int text_pitch() const { return crtc_[0x13] * 2; }  // cells from one row to the next
    bool graphics() const { return vesa_mode_ != 0 || (attr_[0x10] & 0x01) != 0; }

    // VESA modes.
    const VesaProfile& profile() const { return profile_; }
    bool vesa_set_mode(uint16_t mode, bool clear);
    bool vesa_active() const { return vesa_mode_ != 0; }
    uint16_t vesa_mode() const { return vesa_mode_; }
    void vesa_set_bank(uint32_t bank);  // in units of the granularity (64 KiB)
    uint32_t vesa_bank() const { return bank_; }
    void vesa_set_display_start(uint32_t x, uint32_t y);
    void vesa_get_display_start(uint32_t* x, uint32_t* y) const;
    // The logical scan line: bytes from one line of the frame buffer to the next (the mode's
    // own until a program sets another). A length is rounded up to whole 8 bytes and must hold
    // the displayed line and leave room for the mode's lines in video memory (false if not).
    uint32_t vesa_pitch() const { return pitch_; }
    uint32_t vesa_max_pitch() const;
    bool vesa_set_pitch(uint32_t bytes);

    // The parts of the state VBE 4F04h saves and restores, each of a fixed size: the registers
    // (part 0), the DAC (part 2), the SuperVGA mode, bank, display start and scan line length
    // (part 3). Part 1, the BIOS data, is the BIOS's own. A restore checks the bytes first and
    // changes nothing (false) for bytes no save made.
    static uint32_t vbe_part_size(int part);
    void vbe_save_part(int part, uint8_t* out) const;
    bool vbe_part_ok(int part, const uint8_t* in) const;
    bool vbe_restore_part(int part, const uint8_t* in);

    struct VesaModeInfo {
        uint16_t number;
        int width, height, bpp, bytes_per_line, memory_model;
    };
    static const std::vector<VesaModeInfo>& vesa_modes();      // every mode a card may have
    static const VesaModeInfo* vesa_mode_info(uint16_t mode);  // null for an unknown number
    bool vesa_has_mode(uint16_t mode) const;
    // Whole pages of the mode that fit in video memory (0: not even one).
    uint32_t vesa_pages(uint16_t mode) const;

    // Register access for tests and the BIOS.
    uint8_t crtc(int index) const { return crtc_[index & 0x3F]; }
    uint8_t seq(int index) const { return seq_[index & 7]; }
    uint8_t gc(int index) const { return gc_[index & 15]; }
    uint8_t attr(int index) const { return attr_[index & 31]; }
    uint8_t misc() const { return misc_; }

    // The adapter's whole state (registers, DAC, latches, video memory) as bytes, for another
    // machine to take over: a child program starts on its parent's screen and leaves its own.
    // Every member below is part of it. load_state is false (and changes nothing) for bytes
    // that are not such a state.
    std::vector<uint8_t> save_state() const;
    bool load_state(const std::vector<uint8_t>& bytes);

  private:
    // How the CPU window is decoded; recomputed when a register that decides it changes.
    enum class Path { Chain4, OddEven, Planar, Vesa };
    void update_path();
    void update_dac_rgb(int index);
    bool window(uint32_t addr, uint32_t* off) const;  // offset in the decoded window
    uint32_t linear_run(uint32_t addr, uint32_t n, uint32_t* index) const;
    void write_planes(uint32_t offset, uint8_t planes, uint8_t value);
    uint8_t read_planes(uint32_t offset, int plane);
    uint32_t vesa_linear(uint32_t off) const { return bank_ * kPlaneSize + off; }
    void scan_text(Frame* out) const;
    // Draws `lines` scan lines of `cols` cells from cell `start` into dst, `stride` bytes a line.
    // With `keyed` (dst is then its pixels) a row is drawn only when what decides it (its cells,
    // the cursor and blink on it, the registers and font) differs from what the record's source
    // says it was drawn from; the record's changed rows mark those drawn.
    void draw_text(uint8_t* dst, size_t stride, uint16_t start, int cols, int lines,
                   Frame* keyed) const;
    // What the scan-out takes from the registers latched at the last vertical retrace.
    struct ScanOut {
        uint16_t start = 0;      // start address with the byte panning
        int preset = 0;          // preset row scan: the first row starts at this scan line
        int pan = 0;             // pel panning in pixels
        int split_line = 0x3FF;  // line compare: after this scan line memory restarts at 0
        bool split_pans = true;  // the panning goes on below the split
    };
    ScanOut scan_out() const;
    // Where displayed text row r begins: at the start address with the byte panning, or at
    // address 0 for the rows whose first scan line comes after the line compare.
    uint16_t text_row_start(int r, const ScanOut& so) const;
    // The displayed cell the cursor address is on; false when no displayed cell has it (then
    // the row and column counted from the start address).
    bool text_cursor(const ScanOut& so, int* row, int* col) const;
    bool cursor_enabled() const;  // CRTC 0Ah bit 5 clear and the start not past the end
    void scan_vga_graphics(Frame* out) const;
    void scan_vesa8(Frame* out) const;
    void render_vesa(Frame* out) const;  // the 15/16-bit modes
    // The overscan around a frame of frame_width pixels: the part of each line between the
    // display end and the horizontal blanking and after the blanking ends, the scan lines
    // between the vertical display end and blanking and after the blanking ends.
    Border border(int frame_width) const;
    // Attribute colour -> RGB32; `flip` turns palette index bits over after the colour plane
    // enable (the graphics modes' blink).
    uint32_t palette_rgb(uint8_t attr_index, uint8_t flip = 0) const {
        return dac_rgb_[palette_dac(attr_index, flip) & pel_mask_];
    }
    // The same colour as its DAC index (before the pel mask).
    uint8_t palette_dac(uint8_t attr_index, uint8_t flip = 0) const;

    struct Layered {
        LayerRun run;
        bool seen = false;  // `sum` holds the pixels it was first shown on
        uint64_t sum = 0;
    };
    std::vector<Layered> layer_;

    VesaProfile profile_;
    ZeroedBytes vram_;
    std::array<uint8_t, 64> crtc_{};
    std::array<uint8_t, 8> seq_{};
    std::array<uint8_t, 16> gc_{};
    std::array<uint8_t, 32> attr_{};
    uint8_t misc_ = 0x67;
    uint8_t crtc_index_ = 0, seq_index_ = 0, gc_index_ = 0, attr_index_ = 0;
    bool attr_flipflop_ = false;  // false: next write to 3C0h is an index
    uint8_t dac_write_index_ = 0, dac_read_index_ = 0, dac_component_ = 0, dac_read_component_ = 0;
    uint8_t dac_pending_[3]{};
    uint8_t dac_state_ = 0;  // 3C7h read: 0 after a write index, 3 after a read index
    uint8_t pel_mask_ = 0xFF;
    std::array<uint8_t, 768> dac_{};
    std::array<uint32_t, 256> dac_rgb_{};  // the DAC as RGB32
    uint8_t latch_[4]{};                   // the four plane latches of the last read
    Path path_ = Path::OddEven;
    bool simple_write_ = true;  // write mode 0 without rotation, logic, set/reset or bit mask
    int bios_mode_ = 3;
    int mode_lines_ = 400;  // displayed scan lines of the last mode set or CRTC 12h/07h write
    uint16_t vesa_mode_ = 0;
    uint32_t bank_ = 0;
    uint32_t disp_x_ = 0, disp_y_ = 0;
    uint32_t pitch_ = 0;  // bytes per logical scan line of the VESA mode
    // latched at the start of vertical retrace
    uint16_t latched_start_ = 0;
    uint8_t latched_preset_ = 0, latched_pan_ = 0;  // CRTC 08h, attribute 13h
    int latched_line_compare_ = 0x3FF;
    uint32_t latched_disp_x_ = 0, latched_disp_y_ = 0;
    uint32_t frames_ = 0;
};

}  // namespace pc
