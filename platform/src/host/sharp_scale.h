// The window's sharp scaling on the processor: nearest-neighbour enlargement of a line by a whole
// factor, then linear sampling of the enlarged line to the output length. Every source pixel
// keeps an even width; only the edges between pixels are blended, by at most one output pixel.
// Pure arithmetic on 0x00RRGGBB pixels, tested without a window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

// One output pixel along an axis: source pixels a and b mixed with weight w/256 of b.
struct Tap {
    int a = 0;
    int b = 0;
    uint32_t w = 0;  // 0..255
};

// Sharp sampling of src_n source pixels onto dst_n output pixels: nearest-neighbour enlargement
// by k = ceil(dst_n / src_n), then linear sampling of the enlarged line.
std::vector<Tap> sharp_taps(int src_n, int dst_n);

// out = a + (b - a) * w / 256 byte by byte (each byte (a * (256 - w) + b * w) >> 8).
void blend_rows(uint8_t* out, const uint8_t* a, const uint8_t* b, size_t n, uint32_t w);

// The loops a RowScaler may use: plain C++ (which the compiler vectorises as far as it can),
// eight pixels a step in AVX2, or sixteen in AVX-512 (with VBMI's byte permutations for the
// colours). Each gives the same pixels.
enum class ScaleLoop { Plain, Avx2, Avx512 };
// The widest loop this processor runs.
ScaleLoop widest_scale_loop();

// One source row scaled to the output width. Made once for a pair of widths; scale() then
// allocates nothing.
class RowScaler {
  public:
    // `widest`: the widest loop to use (an enlargement uses it; a reduction moves too far along
    // the source for the vector steps and takes the plain loop).
    void setup(int src_w, int dst_w, ScaleLoop widest = widest_scale_loop());
    int source_width() const { return src_w_; }
    int output_width() const { return dst_w_; }
    ScaleLoop loop() const { return loop_; }
    // The 256 colours of the 8-bit rows that follow (copied).
    void set_colours(const uint32_t* colours);
    // Each writes output_width() pixels at `out`, and nothing past them.
    // An 8-bit row of source_width() indices through the colours.
    void scale(const uint8_t* indices, uint32_t* out);
    // A row of source_width() pixels.
    void scale(const uint32_t* pixels, uint32_t* out);

  private:
    void scale_row(uint32_t* out);

    int src_w_ = 0, dst_w_ = 0;
    ScaleLoop loop_ = ScaleLoop::Plain;
    std::vector<Tap> taps_;
    // A vector step: `width` output pixels from as many source pixels from `base` on, each
    // pixel's two taps as offsets from `base`, and its weight; 64 bytes a step.
    std::vector<uint8_t> steps_;
    size_t step_width_ = 0;
    std::vector<uint32_t> row_;  // the source row with room for a step's load past its end
    uint32_t colours_[256] = {};
    alignas(64) uint8_t planes_[4][256] = {};  // byte k of each colour, for the AVX-512 loop
    std::vector<uint16_t> weights_;  // the plain loop's: each pixel's w, once for each byte
    std::vector<uint32_t> first_;    // the plain loop's: each pixel's first tap
    std::vector<uint32_t> gather_a_, gather_b_;
};

}  // namespace pc
