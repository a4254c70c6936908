#include "host/sharp_scale.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PC_X86_VECTORS 1
#else
#define PC_X86_VECTORS 0
#endif

namespace pc {

namespace {

// The plain loops in vectors as wide as the processor has (x86: AVX2 where it is there, chosen
// when the program loads).
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && !defined(__clang__)
#define PC_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define PC_WIDE_VECTORS
#endif

inline uint8_t mix_byte(uint8_t a, uint8_t b, uint16_t w) {
    return static_cast<uint8_t>(static_cast<uint16_t>(a * static_cast<uint16_t>(256 - w) + b * w) >>
                                8);
}

// out = a + (b - a) * w / 256 byte by byte, each byte with its own weight; fixed-length blocks
// let the compiler use vectors.
PC_WIDE_VECTORS void mix_bytes(uint8_t* __restrict out, const uint8_t* __restrict a,
                               const uint8_t* __restrict b, const uint16_t* __restrict w,
                               size_t n) {
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        for (size_t j = 0; j < 64; ++j) out[i + j] = mix_byte(a[i + j], b[i + j], w[i + j]);
    }
    for (; i < n; ++i) out[i] = mix_byte(a[i], b[i], w[i]);
}

PC_WIDE_VECTORS void blend_bytes(uint8_t* __restrict out, const uint8_t* __restrict a,
                                 const uint8_t* __restrict b, size_t n, uint32_t w) {
    const uint16_t wb = static_cast<uint16_t>(w), wa = static_cast<uint16_t>(256 - w);
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        for (size_t j = 0; j < 64; ++j)
            out[i + j] =
                static_cast<uint8_t>(static_cast<uint16_t>(a[i + j] * wa + b[i + j] * wb) >> 8);
    }
    for (; i < n; ++i)
        out[i] = static_cast<uint8_t>(static_cast<uint16_t>(a[i] * wa + b[i] * wb) >> 8);
}

#if PC_X86_VECTORS
// The vector steps (RowScaler::steps_): the base at byte 0, the first taps from byte 4, the
// second from byte 20, the weights from byte 36.
constexpr size_t kStepBytes = 64;
constexpr size_t kTapsA = 4, kTapsB = 20, kWeights = 36;

// Eight output pixels a step: the eight source pixels from the step's base in one load, both
// taps picked out of them by a lane permutation, mixed in 16 bits as the plain loop mixes them.
__attribute__((target("avx2"))) void scale_steps_avx2(uint32_t* out, const uint32_t* row,
                                                      const uint8_t* p, size_t count) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi16(256);
    // Each pixel's weight as 16-bit words in the byte order of unpacklo/unpackhi: the low
    // half has pixels 0, 1 (first lane) and 4, 5 (second lane), the high half 2, 3 and 6, 7.
    const __m256i spread_lo =
        _mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 1, -1, 1, -1, 1, -1, 1, -1, 4, -1, 4, -1, 4,
                         -1, 4, -1, 5, -1, 5, -1, 5, -1, 5, -1);
    const __m256i spread_hi =
        _mm256_setr_epi8(2, -1, 2, -1, 2, -1, 2, -1, 3, -1, 3, -1, 3, -1, 3, -1, 6, -1, 6, -1, 6,
                         -1, 6, -1, 7, -1, 7, -1, 7, -1, 7, -1);
    for (size_t i = 0; i < count; ++i, p += kStepBytes, out += 8) {
        uint32_t base;
        std::memcpy(&base, p, 4);
        const __m256i src = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + base));
        const __m256i ia =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + kTapsA)));
        const __m256i ib =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + kTapsB)));
        int64_t w8;
        std::memcpy(&w8, p + kWeights, 8);
        const __m256i w = _mm256_set1_epi64x(w8);
        const __m256i wb_lo = _mm256_shuffle_epi8(w, spread_lo);
        const __m256i wb_hi = _mm256_shuffle_epi8(w, spread_hi);
        const __m256i a = _mm256_permutevar8x32_epi32(src, ia);
        const __m256i b = _mm256_permutevar8x32_epi32(src, ib);
        const __m256i lo = _mm256_srli_epi16(
            _mm256_add_epi16(
                _mm256_mullo_epi16(_mm256_unpacklo_epi8(a, zero), _mm256_sub_epi16(full, wb_lo)),
                _mm256_mullo_epi16(_mm256_unpacklo_epi8(b, zero), wb_lo)),
            8);
        const __m256i hi = _mm256_srli_epi16(
            _mm256_add_epi16(
                _mm256_mullo_epi16(_mm256_unpackhi_epi8(a, zero), _mm256_sub_epi16(full, wb_hi)),
                _mm256_mullo_epi16(_mm256_unpackhi_epi8(b, zero), wb_hi)),
            8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_packus_epi16(lo, hi));
    }
}

// The sixteen-pixel step's weight words: lane l of the low half holds pixels 4l and 4l + 1, of
// the high half 4l + 2 and 4l + 3.
struct Spread512 {
    alignas(64) int8_t bytes[2][64];
    constexpr Spread512() : bytes() {
        for (int half = 0; half < 2; ++half)
            for (int i = 0; i < 64; ++i)
                bytes[half][i] =
                    (i & 1) ? -1 : static_cast<int8_t>(4 * (i / 16) + 2 * half + (i % 16) / 8);
    }
};
alignas(64) constexpr Spread512 kSpread512Table;
constexpr const int8_t (&kSpread512)[2][64] = kSpread512Table.bytes;

// The colour look-up's order of the indices: output vector v, lane l, pixel j (pixel
// 16v + 4l + j) comes from position 16l + 4v + j.
struct LookUpOrder {
    alignas(64) uint8_t bytes[64];
    constexpr LookUpOrder() : bytes() {
        for (int pos = 0; pos < 64; ++pos)
            bytes[pos] = static_cast<uint8_t>(16 * ((pos % 16) / 4) + 4 * (pos / 16) + pos % 4);
    }
};
alignas(64) constexpr LookUpOrder kLookUpOrder;

#define PC_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))
// GCC 12's AVX-512 intrinsics fill the unused source of their masked builtins with an
// "undefined" vector, which its own flow analysis then reports as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The same with sixteen output pixels a step.
PC_AVX512 void scale_steps_avx512(uint32_t* out, const uint32_t* row, const uint8_t* p,
                                  size_t count) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i full = _mm512_set1_epi16(256);
    const __m512i spread_lo = _mm512_load_si512(kSpread512[0]);
    const __m512i spread_hi = _mm512_load_si512(kSpread512[1]);
    for (size_t i = 0; i < count; ++i, p += kStepBytes, out += 16) {
        uint32_t base;
        std::memcpy(&base, p, 4);
        const __m512i src = _mm512_loadu_si512(row + base);
        const __m512i ia =
            _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + kTapsA)));
        const __m512i ib =
            _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + kTapsB)));
        const __m512i w =
            _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + kWeights)));
        const __m512i wb_lo = _mm512_shuffle_epi8(w, spread_lo);
        const __m512i wb_hi = _mm512_shuffle_epi8(w, spread_hi);
        const __m512i a = _mm512_permutexvar_epi32(ia, src);
        const __m512i b = _mm512_permutexvar_epi32(ib, src);
        const __m512i lo = _mm512_srli_epi16(
            _mm512_add_epi16(
                _mm512_mullo_epi16(_mm512_unpacklo_epi8(a, zero), _mm512_sub_epi16(full, wb_lo)),
                _mm512_mullo_epi16(_mm512_unpacklo_epi8(b, zero), wb_lo)),
            8);
        const __m512i hi = _mm512_srli_epi16(
            _mm512_add_epi16(
                _mm512_mullo_epi16(_mm512_unpackhi_epi8(a, zero), _mm512_sub_epi16(full, wb_hi)),
                _mm512_mullo_epi16(_mm512_unpackhi_epi8(b, zero), wb_hi)),
            8);
        _mm512_storeu_si512(out, _mm512_packus_epi16(lo, hi));
    }
}

// An 8-bit row through its colours, 64 pixels at a time: each byte of the colours is looked up
// in its own 256-byte table (two 128-byte permutations and a choice by the index's top bit),
// and the four bytes are interleaved back into pixels. The interleave works inside 128-bit
// lanes; the indices are put in the order that makes its result the row's.
PC_AVX512 void look_up_avx512(uint32_t* out, const uint8_t* indices, const uint8_t (*planes)[256],
                              const uint32_t* colours, int n) {
    __m512i table[4][4];
    for (int k = 0; k < 4; ++k)
        for (int q = 0; q < 4; ++q) table[k][q] = _mm512_load_si512(planes[k] + 64 * q);
    const __m512i order = _mm512_load_si512(kLookUpOrder.bytes);
    int x = 0;
    for (; x + 64 <= n; x += 64) {
        const __m512i i = _mm512_permutexvar_epi8(order, _mm512_loadu_si512(indices + x));
        const __mmask64 top = _mm512_movepi8_mask(i);
        __m512i byte[4];
        for (int k = 0; k < 4; ++k) {
            const __m512i lo = _mm512_permutex2var_epi8(table[k][0], i, table[k][1]);
            const __m512i hi = _mm512_permutex2var_epi8(table[k][2], i, table[k][3]);
            byte[k] = _mm512_mask_blend_epi8(top, lo, hi);
        }
        const __m512i b01_lo = _mm512_unpacklo_epi8(byte[0], byte[1]);
        const __m512i b01_hi = _mm512_unpackhi_epi8(byte[0], byte[1]);
        const __m512i b23_lo = _mm512_unpacklo_epi8(byte[2], byte[3]);
        const __m512i b23_hi = _mm512_unpackhi_epi8(byte[2], byte[3]);
        _mm512_storeu_si512(out + x, _mm512_unpacklo_epi16(b01_lo, b23_lo));
        _mm512_storeu_si512(out + x + 16, _mm512_unpackhi_epi16(b01_lo, b23_lo));
        _mm512_storeu_si512(out + x + 32, _mm512_unpacklo_epi16(b01_hi, b23_hi));
        _mm512_storeu_si512(out + x + 48, _mm512_unpackhi_epi16(b01_hi, b23_hi));
    }
    for (; x < n; ++x) out[x] = colours[indices[x]];
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

}  // namespace

std::vector<Tap> sharp_taps(int src_n, int dst_n) {
    std::vector<Tap> taps(std::max(dst_n, 0));
    int k = std::max(1, (dst_n + src_n - 1) / src_n);
    int64_t inter = static_cast<int64_t>(src_n) * k;
    for (int o = 0; o < dst_n; ++o) {
        // Centre of output pixel o in enlarged pixels, fixed point with 8 fraction bits.
        int64_t t = ((2 * o + 1) * inter * 256) / (2 * static_cast<int64_t>(dst_n)) - 128;
        t = std::clamp<int64_t>(t, 0, (inter - 1) * 256);
        int64_t i0 = t >> 8, i1 = std::min<int64_t>(i0 + 1, inter - 1);
        Tap& tap = taps[o];
        tap.a = static_cast<int>(i0 / k);
        tap.b = static_cast<int>(i1 / k);
        tap.w = tap.a == tap.b ? 0 : static_cast<uint32_t>(t & 255);
    }
    return taps;
}

void blend_rows(uint8_t* out, const uint8_t* a, const uint8_t* b, size_t n, uint32_t w) {
    blend_bytes(out, a, b, n, w);
}

ScaleLoop widest_scale_loop() {
#if PC_X86_VECTORS
    static const ScaleLoop widest = [] {
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
            __builtin_cpu_supports("avx512vbmi"))
            return ScaleLoop::Avx512;
        if (__builtin_cpu_supports("avx2")) return ScaleLoop::Avx2;
        return ScaleLoop::Plain;
    }();
    return widest;
#else
    return ScaleLoop::Plain;
#endif
}

void RowScaler::setup(int src_w, int dst_w, ScaleLoop widest) {
    src_w_ = std::max(src_w, 1);
    dst_w_ = std::max(dst_w, 0);
    taps_ = sharp_taps(src_w_, dst_w_);
    const size_t n = taps_.size();
    // A step's load of sixteen source pixels from any base stays inside the row.
    row_.assign(static_cast<size_t>(src_w_) + 16, 0);
    steps_.clear();
    weights_.clear();
    first_.clear();
    gather_a_.clear();
    gather_b_.clear();
    loop_ = ScaleLoop::Plain;
#if PC_X86_VECTORS
    if (widest > widest_scale_loop()) widest = widest_scale_loop();
    // An enlargement moves at most one source pixel for each output pixel, so a step's taps lie
    // within as many source pixels as it has output pixels; a reduction may reach further.
    for (const ScaleLoop level : {ScaleLoop::Avx512, ScaleLoop::Avx2}) {
        if (widest < level || n == 0) continue;
        const size_t width = level == ScaleLoop::Avx512 ? 16 : 8;
        const size_t count = (n + width - 1) / width;
        steps_.assign(count * kStepBytes, 0);
        bool fits = true;
        for (size_t s = 0; fits && s < count; ++s) {
            uint8_t* step = &steps_[s * kStepBytes];
            const int base = taps_[s * width].a;
            std::memcpy(step, &base, 4);
            for (size_t j = 0; j < width; ++j) {
                const Tap& t = taps_[std::min(s * width + j, n - 1)];  // the last repeats its end
                // Without weight the second tap is not read: it may be the first.
                const int a = t.a - base, b = (t.w ? t.b : t.a) - base;
                if (a < 0 || b >= static_cast<int>(width)) {
                    fits = false;
                    break;
                }
                step[kTapsA + j] = static_cast<uint8_t>(a);
                step[kTapsB + j] = static_cast<uint8_t>(b);
                step[kWeights + j] = static_cast<uint8_t>(t.w);
            }
        }
        if (fits) {
            loop_ = level;
            step_width_ = width;
            return;
        }
        steps_.clear();
    }
#else
    (void)widest;
#endif
    weights_.resize(n * 4);
    for (size_t i = 0; i < weights_.size(); ++i)
        weights_[i] = static_cast<uint16_t>(taps_[i / 4].w);
    first_.resize(n);
    for (size_t i = 0; i < n; ++i) first_[i] = static_cast<uint32_t>(taps_[i].a);
    gather_a_.resize(n);
    gather_b_.resize(n);
}

void RowScaler::set_colours(const uint32_t* colours) {
    std::memcpy(colours_, colours, sizeof colours_);
    for (int c = 0; c < 256; ++c)
        for (int k = 0; k < 4; ++k) planes_[k][c] = static_cast<uint8_t>(colours[c] >> (8 * k));
}

void RowScaler::scale(const uint8_t* indices, uint32_t* out) {
#if PC_X86_VECTORS
    if (loop_ == ScaleLoop::Avx512) {
        look_up_avx512(row_.data(), indices, planes_, colours_, src_w_);
        scale_row(out);
        return;
    }
#endif
    // (The width in a local: a store through `row` could otherwise change it for the compiler,
    // and each pixel would wait for the one before.)
    uint32_t* __restrict row = row_.data();
    const int n = src_w_;
    for (int x = 0; x < n; ++x) row[x] = colours_[indices[x]];
    scale_row(out);
}

void RowScaler::scale(const uint32_t* pixels, uint32_t* out) {
    std::memcpy(row_.data(), pixels, static_cast<size_t>(src_w_) * 4);
    scale_row(out);
}

void RowScaler::scale_row(uint32_t* out) {
    uint32_t* row = row_.data();
    std::fill(row + src_w_, row + src_w_ + 16, row[src_w_ - 1]);
#if PC_X86_VECTORS
    if (loop_ != ScaleLoop::Plain) {
        // Whole steps straight to `out`, a last part step through a few pixels of its own.
        const size_t width = step_width_;
        const size_t whole = static_cast<size_t>(dst_w_) / width;
        const size_t rest = static_cast<size_t>(dst_w_) % width;
        auto run = [&](uint32_t* to, const uint8_t* steps, size_t count) {
            if (loop_ == ScaleLoop::Avx512)
                scale_steps_avx512(to, row, steps, count);
            else
                scale_steps_avx2(to, row, steps, count);
        };
        run(out, steps_.data(), whole);
        if (rest) {
            uint32_t last[16];
            run(last, &steps_[whole * kStepBytes], 1);
            std::memcpy(out + whole * width, last, rest * 4);
        }
        return;
    }
#endif
    // Both pixels of a tap in one load (its second is its first or the one after it), then
    // mixed byte by byte with each pixel's weights, which the compiler does in vectors.
    const size_t n = taps_.size();
    const uint32_t* first = first_.data();
    for (size_t ox = 0; ox < n; ++ox) {
        uint64_t pair;
        std::memcpy(&pair, row + first[ox], 8);
        gather_a_[ox] = static_cast<uint32_t>(pair);
        gather_b_[ox] = static_cast<uint32_t>(pair >> 32);
    }
    mix_bytes(reinterpret_cast<uint8_t*>(out), reinterpret_cast<const uint8_t*>(gather_a_.data()),
              reinterpret_cast<const uint8_t*>(gather_b_.data()), weights_.data(), n * 4);
}

}  // namespace pc
