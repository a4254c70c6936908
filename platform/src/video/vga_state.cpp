// The VGA's state as bytes: what a child machine starts from and what it leaves to its parent.
#include <algorithm>
#include <iterator>

#include "host/link.h"
#include "video/vga.h"

namespace pc {

namespace {

// Two separate byte formats for the same registers are kept here. save_state() writes every field
// raw behind a version and the memory size, and load_state() reads them back in that order into a
// copy that replaces the object only if all of it was read. The vbe_ functions handle tagged parts
// of fixed size: vbe_save_part() fills one, vbe_part_ok() judges it without changing anything, and
// vbe_restore_part() applies it in place after that check. Both ways of loading finish by
// recomputing derived state with update_dac_rgb() and update_path().
constexpr uint32_t kStateVersion = 3;

// Copies the value's memory as it stands, so T must be trivially copyable, and both sides must
// agree on its size, padding and byte order. No field name or length is written; only the position
// identifies a value.
template <typename T>
void put(link::Writer& w, const T& v) {
    w.bytes(&v, sizeof v);
}

template <typename T>
bool get(link::Reader& r, T* v) {
    return r.bytes(v, sizeof *v);
}

}  // namespace

// The order of the puts is the format: load_state() must read the same fields in the same order.
// Adding, removing, resizing or moving one calls for a new kStateVersion, or older bytes would be
// read into the wrong fields.
std::vector<uint8_t> Vga::save_state() const {
    link::Writer w;
    w.u32(kStateVersion);
    w.u32(static_cast<uint32_t>(vram_.size()));
    // Video memory up to its last byte in use; the rest is zero.
    size_t used = vram_.size();
    while (used > 0 && vram_[used - 1] == 0) --used;
    // With only the first three bytes nonzero, used is 3; with memory all zero it is 0 and the
    // blob is empty.
    w.blob(vram_.data(), used);
    put(w, crtc_);
    put(w, seq_);
    put(w, gc_);
    put(w, attr_);
    put(w, misc_);
    put(w, crtc_index_);
    put(w, seq_index_);
    put(w, gc_index_);
    put(w, attr_index_);
    put(w, attr_flipflop_);
    put(w, dac_write_index_);
    put(w, dac_read_index_);
    put(w, dac_component_);
    put(w, dac_read_component_);
    put(w, dac_pending_);
    put(w, dac_state_);
    put(w, pel_mask_);
    put(w, dac_);
    put(w, latch_);
    put(w, bios_mode_);
    put(w, mode_lines_);
    put(w, vesa_mode_);
    put(w, bank_);
    put(w, disp_x_);
    put(w, disp_y_);
    put(w, pitch_);
    put(w, latched_start_);
    put(w, latched_preset_);
    put(w, latched_pan_);
    put(w, latched_line_compare_);
    put(w, latched_disp_x_);
    put(w, latched_disp_y_);
    put(w, frames_);
    return w.out;
}

bool Vga::load_state(const std::vector<uint8_t>& bytes) {
    link::Reader r(bytes.data(), bytes.size());
    uint32_t version, size;
    std::vector<uint8_t> mem;
    // The memory size has to equal this object's own, since vram_ is not resized to fit the
    // stream.
    if (!r.u32(&version) || version != kStateVersion || !r.u32(&size) || size != vram_.size() ||
        !r.blob(&mem, vram_.size()))
        return false;
    // Reading into a copy means a failure halfway leaves this object as it was. Members that are
    // not in the stream, such as profile_, keep their present values through the copy.
    Vga next = *this;
    bool ok = get(r, &next.crtc_) && get(r, &next.seq_) && get(r, &next.gc_) &&
              get(r, &next.attr_) && get(r, &next.misc_) && get(r, &next.crtc_index_) &&
              get(r, &next.seq_index_) && get(r, &next.gc_index_) && get(r, &next.attr_index_) &&
              get(r, &next.attr_flipflop_) && get(r, &next.dac_write_index_) &&
              get(r, &next.dac_read_index_) && get(r, &next.dac_component_) &&
              get(r, &next.dac_read_component_) && get(r, &next.dac_pending_) &&
              get(r, &next.dac_state_) && get(r, &next.pel_mask_) && get(r, &next.dac_) &&
              get(r, &next.latch_) && get(r, &next.bios_mode_) && get(r, &next.mode_lines_) &&
              get(r, &next.vesa_mode_) && get(r, &next.bank_) && get(r, &next.disp_x_) &&
              get(r, &next.disp_y_) && get(r, &next.pitch_) && get(r, &next.latched_start_) &&
              get(r, &next.latched_preset_) && get(r, &next.latched_pan_) &&
              get(r, &next.latched_line_compare_) && get(r, &next.latched_disp_x_) &&
              get(r, &next.latched_disp_y_) && get(r, &next.frames_) && r.done();
    if (!ok) return false;
    std::copy(mem.begin(), mem.end(), next.vram_.begin());
    // next.vram_ began as a copy of the current memory, so the tail that save_state() trimmed has
    // to be cleared or old contents would remain there.
    std::fill(next.vram_.begin() + static_cast<std::ptrdiff_t>(mem.size()), next.vram_.end(), 0);
    // Must follow the reads above, since it works from the DAC values just loaded.
    for (int i = 0; i < 256; ++i) next.update_dac_rgb(i);
    next.update_path();
    *this = std::move(next);
    return true;
}

// ---- VBE 4F04h --------------------------------------------------------------------------

namespace {

// The parts' sizes: registers (misc, sequencer, CRTC, graphics, attribute controller, their
// indexes, the flip-flop, the latches, the standard mode and its scan lines), the DAC with its
// indexes, the SuperVGA state; each starts with a tag byte that a restore checks.
constexpr uint32_t kModeAt = 1 + 8 + 64 + 16 + 32 + 4 + 1 + 4;  // after the tag
// kModeAt is 130, so this is 1 + 130 + 1 + 2 = 134 bytes: tag, registers, mode, scan lines. A
// change to the size of a register array has to be made in kModeAt too.
constexpr uint32_t kRegistersSize = 1 + kModeAt + 1 + 2;
constexpr uint32_t kDacSize = 1 + 768 + 6;
constexpr uint32_t kSvgaSize = 1 + 2 + 4 * 4;
// Indexed by part number. The tags of the three parts that have a size are nonzero, so a zeroed
// buffer is refused.
constexpr uint8_t kTag[4] = {0xA0, 0, 0xA2, 0xA3};

// Low byte first whatever the host's order: 0x00010400 becomes 00 04 01 00.
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get32(const uint8_t* p) {
    // The top byte is widened before its shift because 0x80 << 24 does not fit in an int; the
    // lower three bytes together do.
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

// Sizes include the tag byte; 0 means there is no such part, which vbe_part_ok() relies on.
uint32_t Vga::vbe_part_size(int part) {
    switch (part) {
        case 0:
            return kRegistersSize;
        case 2:
            return kDacSize;
        case 3:
            return kSvgaSize;
        default:
            return 0;
    }
}

void Vga::vbe_save_part(int part, uint8_t* out) const {
    uint8_t* p = out;
    *p++ = kTag[part & 3];
    // Advances p past what it copied, so the order of the calls below sets the layout that
    // vbe_restore_part() walks.
    auto bytes = [&](const auto& a) {
        std::copy(std::begin(a), std::end(a), p);
        p += std::size(a);
    };
    if (part == 0) {
        *p++ = misc_;
        bytes(seq_);
        bytes(crtc_);
        bytes(gc_);
        bytes(attr_);
        const uint8_t index[4] = {crtc_index_, seq_index_, gc_index_, attr_index_};
        bytes(index);
        *p++ = attr_flipflop_ ? 1 : 0;
        bytes(latch_);
        *p++ = static_cast<uint8_t>(bios_mode_);
        *p++ = static_cast<uint8_t>(mode_lines_);
        *p++ = static_cast<uint8_t>(mode_lines_ >> 8);
    } else if (part == 2) {
        bytes(dac_);
        const uint8_t regs[6] = {dac_write_index_,    dac_read_index_, dac_component_,
                                 dac_read_component_, dac_state_,      pel_mask_};
        bytes(regs);
    } else if (part == 3) {
        *p++ = static_cast<uint8_t>(vesa_mode_);
        *p++ = static_cast<uint8_t>(vesa_mode_ >> 8);
        for (uint32_t v : {bank_, disp_x_, disp_y_, pitch_}) {
            put32(p, v);
            p += 4;
        }
    }
}

// No length is passed: the caller must provide vbe_part_size(part) readable bytes. The size test
// comes first, so kTag is indexed only with 0, 2 or 3.
bool Vga::vbe_part_ok(int part, const uint8_t* in) const {
    if (vbe_part_size(part) == 0 || in[0] != kTag[part]) return false;
    const uint8_t* p = in + 1;
    if (part == 0) {
        // Low byte first: 400 lines are stored as 90h 01h.
        const int lines = p[kModeAt + 1] | p[kModeAt + 2] << 8;
        return p[kModeAt] <= 0x13 && lines >= 1 && lines <= 2048;
    }
    if (part == 3) {
        const uint16_t mode = static_cast<uint16_t>(p[0] | p[1] << 8);
        if (get32(p + 2) > kMaxVram / kPlaneSize) return false;
        // Mode 0 has no table entry to measure a scan line against, so the pitch is not examined.
        if (mode == 0) return true;
        const VesaModeInfo* info = vesa_mode_info(mode);
        if (!info || !vesa_has_mode(mode) || vesa_pages(mode) == 0) return false;
        // the scan line length as vesa_set_pitch takes it for that mode
        const uint32_t pitch = get32(p + 14);
        const uint32_t mem = std::min<uint32_t>(profile_.memory_bytes, vram_size());
        // The longest line that still lets all the mode's lines fit in memory, held to 16 bits.
        // With 1 MiB and 768 lines it is 1365, so a pitch of 1360 passes and 1368, the next
        // multiple of 8, does not.
        const uint32_t max = std::min<uint32_t>(mem / static_cast<uint32_t>(info->height), 0xFFFF);
        return pitch % 8 == 0 && pitch >= static_cast<uint32_t>(info->bytes_per_line) &&
               pitch <= max;
    }
    // The DAC part needs no more than its tag here, because vbe_restore_part() brings its values
    // into range itself.
    return true;
}

bool Vga::vbe_restore_part(int part, const uint8_t* in) {
    if (!vbe_part_ok(part, in)) return false;
    const uint8_t* p = in + 1;
    auto bytes = [&](auto& a) {
        std::copy(p, p + std::size(a), std::begin(a));
        p += std::size(a);
    };
    if (part == 0) {
        // Read before p moves, since kModeAt counts from the byte after the tag.
        const int mode = p[kModeAt], lines = p[kModeAt + 1] | p[kModeAt + 2] << 8;
        misc_ = *p++;
        bytes(seq_);
        bytes(crtc_);
        bytes(gc_);
        bytes(attr_);
        // The masks keep each index within its register array. The attribute index keeps six bits
        // for its 32 registers because bit 5 on a VGA is the palette address source, not part of
        // the number.
        crtc_index_ = p[0] & 0x3F;
        seq_index_ = p[1] & 7;
        gc_index_ = p[2] & 15;
        attr_index_ = p[3] & 0x3F;
        p += 4;
        attr_flipflop_ = *p++ != 0;
        bytes(latch_);
        bios_mode_ = mode;
        mode_lines_ = lines;
    } else if (part == 2) {
        bytes(dac_);
        dac_write_index_ = p[0];
        dac_read_index_ = p[1];
        // A colour has three components, so the counter must stay 0 to 2; a stored 5 becomes 2.
        dac_component_ = static_cast<uint8_t>(p[2] % 3);
        dac_read_component_ = static_cast<uint8_t>(p[3] % 3);
        dac_state_ = p[4] & 3;
        pel_mask_ = p[5];
        // DAC components are six bits wide: FFh becomes 3Fh. This comes before update_dac_rgb() so
        // that the colours are computed from the reduced values.
        for (uint8_t& c : dac_) c &= 0x3F;
        for (int i = 0; i < 256; ++i) update_dac_rgb(i);
    } else {
        // Only part 3 gets here, as vbe_part_ok() refused the numbers without a size. The offsets
        // 2, 6, 10 and 14 follow the order in which vbe_save_part() wrote the four 32-bit values.
        vesa_mode_ = static_cast<uint16_t>(p[0] | p[1] << 8);
        bank_ = get32(p + 2);
        disp_x_ = get32(p + 6);
        disp_y_ = get32(p + 10);
        pitch_ = get32(p + 14);
    }
    update_path();
    return true;
}

}  // namespace pc
