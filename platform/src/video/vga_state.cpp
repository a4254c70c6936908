// The VGA's state as bytes: what a child machine starts from and what it leaves to its parent.
#include <algorithm>

#include "host/link.h"
#include "video/vga.h"

namespace pc {

namespace {

constexpr uint32_t kStateVersion = 3;

template <typename T>
void put(link::Writer& w, const T& v) {
    w.bytes(&v, sizeof v);
}

template <typename T>
bool get(link::Reader& r, T* v) {
    return r.bytes(v, sizeof *v);
}

}  // namespace

std::vector<uint8_t> Vga::save_state() const {
    link::Writer w;
    w.u32(kStateVersion);
    w.u32(static_cast<uint32_t>(vram_.size()));
    // Video memory up to its last byte in use; the rest is zero.
    size_t used = vram_.size();
    while (used > 0 && vram_[used - 1] == 0) --used;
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
    if (!r.u32(&version) || version != kStateVersion || !r.u32(&size) || size != vram_.size() ||
        !r.blob(&mem, vram_.size()))
        return false;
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
              get(r, &next.disp_y_) && get(r, &next.latched_start_) &&
              get(r, &next.latched_preset_) && get(r, &next.latched_pan_) &&
              get(r, &next.latched_line_compare_) && get(r, &next.latched_disp_x_) &&
              get(r, &next.latched_disp_y_) && get(r, &next.frames_) && r.done();
    if (!ok) return false;
    std::copy(mem.begin(), mem.end(), next.vram_.begin());
    std::fill(next.vram_.begin() + static_cast<std::ptrdiff_t>(mem.size()), next.vram_.end(), 0);
    for (int i = 0; i < 256; ++i) next.update_dac_rgb(i);
    next.update_path();
    *this = std::move(next);
    return true;
}

}  // namespace pc
