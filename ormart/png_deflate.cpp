#include "png_deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ormart {

namespace {

constexpr size_t kWindow = 32768;
constexpr size_t kMaxMatch = 258;
constexpr int kHashBits = 14;
constexpr uint32_t kRing = 1 << 15;  // prev_ entries: as many as the window holds
constexpr int kChainDepth = 8;
constexpr size_t kMinMatch = 8;
constexpr size_t kCellBytes = 1;    // bytes of each cell put into the tables inside repeats
constexpr size_t kInsertTail = 64;  // of a longer repeat only the cells of its last bytes are
constexpr size_t kBlockTokens = 1 << 12;
constexpr int kMaxBits = 15;
constexpr int kMaxCodeLengthBits = 7;

uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

uint32_t hash64(uint64_t v) {
    return static_cast<uint32_t>((v * 0x9E3779B97F4A7C15ull) >> (64 - kHashBits));
}

// Equal bytes at a and b, at most `max`: 32 a step where the processor has SSE2, then 8.
inline __attribute__((always_inline)) size_t match_length(const uint8_t* a, const uint8_t* b,
                                                          size_t max) {
    size_t n = 0;
#if defined(__SSE2__)
    while (n + 32 <= max) {
        const auto* pa = reinterpret_cast<const __m128i*>(a + n);
        const auto* pb = reinterpret_cast<const __m128i*>(b + n);
        const uint32_t lo = static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(pa), _mm_loadu_si128(pb))));
        const uint32_t hi = static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(pa + 1), _mm_loadu_si128(pb + 1))));
        const uint32_t differ = ~(lo | hi << 16);
        if (differ) return n + static_cast<size_t>(std::countr_zero(differ));
        n += 32;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        while (n + 8 <= max) {
            const uint64_t x = load64(a + n) ^ load64(b + n);
            if (x) return n + static_cast<size_t>(std::countr_zero(x) / 8);
            n += 8;
        }
    }
    while (n < max && a[n] == b[n]) ++n;
    return n;
}

// Length symbols 257..285 and distance symbols 0..29 with their extra bits.
struct Codes {
    std::array<uint16_t, kMaxMatch + 1> len_sym{};
    std::array<uint8_t, kMaxMatch + 1> len_extra_bits{};
    std::array<uint16_t, kMaxMatch + 1> len_extra{};
    Codes() {
        static const uint16_t kBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                           15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                           67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const uint8_t kExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        for (int s = 0; s < 29; ++s) {
            const int top = s == 28 ? 258 : kBase[s] + (1 << kExtra[s]) - 1;
            for (int l = kBase[s]; l <= top && l <= 258; ++l) {
                len_sym[l] = static_cast<uint16_t>(257 + s);
                len_extra_bits[l] = kExtra[s];
                len_extra[l] = static_cast<uint16_t>(l - kBase[s]);
            }
        }
    }
};
const Codes kCodes;

// Distance 1..32768: its symbol, extra bits and their value.
inline void distance_code(size_t d, int* sym, int* bits, uint32_t* extra) {
    const uint32_t x = static_cast<uint32_t>(d - 1);
    if (x < 4) {
        *sym = static_cast<int>(x);
        *bits = 0;
        *extra = 0;
        return;
    }
    const int top = 31 - std::countl_zero(x);  // x >= 4: top >= 2
    *sym = 2 * top + static_cast<int>((x >> (top - 1)) & 1);
    *bits = top - 1;
    *extra = x & ((1u << (top - 1)) - 1);
}

// Code lengths (at most `limit` bits) for the counts of n symbols, a complete prefix code as
// inflaters require; a single used symbol gets a partner.
void code_lengths(const uint32_t* freq, int n, int limit, uint8_t* len) {
    std::fill(len, len + n, 0);
    std::array<int, 320> sym{};
    int m = 0;
    for (int i = 0; i < n; ++i) {
        if (freq[i]) sym[m++] = i;
    }
    if (m < 2) {
        const int one = m == 1 ? sym[0] : 0;
        len[one] = 1;
        len[one == 0 ? 1 : 0] = 1;
        return;
    }
    std::sort(sym.begin(), sym.begin() + m,
              [&](int a, int b) { return freq[a] != freq[b] ? freq[a] < freq[b] : a < b; });
    // Huffman's construction with two queues: leaves 0..m-1 in order of count, inner nodes
    // m.. in the order they are made (their counts never decrease).
    std::array<uint64_t, 640> weight{};
    std::array<int, 640> parent{};
    for (int i = 0; i < m; ++i) weight[i] = freq[sym[i]];
    int leaf = 0, inner = m, made = m;
    auto take = [&]() {
        if (leaf < m && (inner == made || weight[leaf] <= weight[inner])) return leaf++;
        return inner++;
    };
    while (made < 2 * m - 1) {
        const int a = take();
        const int b = take();
        weight[made] = weight[a] + weight[b];
        parent[a] = parent[b] = made;
        ++made;
    }
    std::array<int, 640> depth{};
    depth[made - 1] = 0;
    for (int i = made - 2; i >= 0; --i) depth[i] = depth[parent[i]] + 1;
    // Too long codes are cut to the limit, then the code is made complete again: lengths
    // grow, rarest symbols first, while it is over-full, and shrink, commonest first, while
    // there is room.
    std::array<int, 320> bits{};
    uint64_t kraft = 0;
    const uint64_t full = uint64_t{1} << limit;
    for (int i = 0; i < m; ++i) {
        bits[i] = std::min(depth[i], limit);
        kraft += full >> bits[i];
    }
    while (kraft > full) {
        int pick = -1;
        for (int i = 0; i < m; ++i) {
            if (bits[i] < limit && (pick < 0 || bits[i] > bits[pick])) pick = i;
        }
        kraft -= full >> (bits[pick] + 1);
        ++bits[pick];
    }
    while (kraft < full) {
        const uint64_t room = full - kraft;
        int pick = -1;
        for (int i = m - 1; i >= 0; --i) {
            if (bits[i] > 1 && (full >> bits[i]) <= room && (pick < 0 || bits[i] > bits[pick])) {
                pick = i;
            }
        }
        kraft += full >> bits[pick];
        --bits[pick];
    }
    for (int i = 0; i < m; ++i) len[sym[i]] = static_cast<uint8_t>(bits[i]);
}

// Canonical codes for the lengths, bit-reversed for deflate's least-significant-first order.
void canonical_codes(const uint8_t* len, int n, uint16_t* code) {
    int count[kMaxBits + 1] = {};
    for (int i = 0; i < n; ++i) ++count[len[i]];
    count[0] = 0;
    uint32_t next[kMaxBits + 1] = {};
    uint32_t c = 0;
    for (int b = 1; b <= kMaxBits; ++b) {
        c = (c + count[b - 1]) << 1;
        next[b] = c;
    }
    for (int i = 0; i < n; ++i) {
        if (!len[i]) continue;
        uint32_t v = next[len[i]]++, r = 0;
        for (int b = 0; b < len[i]; ++b, v >>= 1) r = (r << 1) | (v & 1);
        code[i] = static_cast<uint16_t>(r);
    }
}

}  // namespace

uint32_t adler32_update(uint32_t adler, const uint8_t* p, size_t n) {
    constexpr uint32_t kBase = 65521;
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
#if defined(__SSE2__)
    // Per 16 bytes: the byte sum, the sum of the bytes weighted 16..1, and for b the sums of
    // the blocks before (each counts 16 times more for every block after it).
    const __m128i zero = _mm_setzero_si128();
    const __m128i w_hi = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i w_lo = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    while (n >= 16) {
        const size_t blocks = std::min<size_t>(n / 16, 256);  // no 32-bit lane overflows
        __m128i s1 = zero, before = zero, s2 = zero;
        for (size_t k = 0; k < blocks; ++k, p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            before = _mm_add_epi32(before, s1);
            s1 = _mm_add_epi32(s1, _mm_sad_epu8(v, zero));
            s2 = _mm_add_epi32(s2, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), w_hi));
            s2 = _mm_add_epi32(s2, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), w_lo));
        }
        uint32_t l1[4], l0[4], l2[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(l1), s1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(l0), before);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(l2), s2);
        const uint64_t sum1 = uint64_t{l1[0]} + l1[2];  // (the byte sums are 64-bit lanes)
        const uint64_t sum0 = uint64_t{l0[0]} + l0[2];
        const uint64_t sum2 = uint64_t{l2[0]} + l2[1] + l2[2] + l2[3];
        b = static_cast<uint32_t>((b + uint64_t{a} * 16 * blocks + 16 * sum0 + sum2) % kBase);
        a = static_cast<uint32_t>((a + sum1) % kBase);
        n -= blocks * 16;
    }
#endif
    while (n > 0) {
        const size_t k = std::min<size_t>(n, 4096);
        for (size_t i = 0; i < k; ++i) {
            a += p[i];
            b += a;
        }
        a %= kBase;
        b %= kBase;
        p += k;
        n -= k;
    }
    return b << 16 | a;
}

RowDeflater::RowDeflater(size_t stride, size_t cell) : head_(size_t{1} << kHashBits), prev_(kRing) {
    tokens_.reserve(kBlockTokens);
    reset(stride, cell);
}

void RowDeflater::reset(size_t stride, size_t cell) {
    stride_ = std::max<size_t>(stride, 1);
    std::fill(head_.begin(), head_.end(), 0);  // prev_ is read only where head_ led
    inserted_ = 0;
    started_ = false;
    last_distance_ = 0;
    tokens_.clear();
    bitbuf_ = 0;
    bitcount_ = 0;
    out_.clear();
    // Inside repeats the tables get the first byte of each cell (`cell` pixels at 4 bits a
    // pixel: its first whole byte).
    next_.assign(stride_ + 1, 0);
    std::vector<uint8_t> mark(stride_ + 1, 0);
    cell = std::max<size_t>(cell, 1);
    for (size_t px = 0; 1 + (px + 1) / 2 < stride_; px += cell) {
        for (size_t k = 0, b = 1 + (px + 1) / 2; k < kCellBytes && b + k < stride_; ++k) {
            mark[b + k] = 1;
        }
    }
    if (std::find(mark.begin(), mark.end(), 1) == mark.end()) mark[0] = 1;  // rows of no pixels
    // next_[c]: the first marked offset at or after c, or the next row's first plus stride_.
    const size_t first = static_cast<size_t>(std::find(mark.begin(), mark.end(), 1) - mark.begin());
    size_t next = stride_ + first;
    for (size_t c = stride_ + 1; c-- > 0;) {
        if (c < stride_ && mark[c]) next = c;
        next_[c] = next;
    }
}

void RowDeflater::put(uint32_t bits, int count) {
    bitbuf_ |= static_cast<uint64_t>(bits) << bitcount_;
    bitcount_ += count;
    if (bitcount_ >= 32) {
        const size_t at = out_.size();
        out_.resize(at + 4);
        for (int i = 0; i < 4; ++i) out_[at + i] = static_cast<uint8_t>(bitbuf_ >> (8 * i));
        bitbuf_ >>= 32;
        bitcount_ -= 32;
    }
}

// Pads to a byte boundary and writes out the bits held.
void RowDeflater::align() {
    while (bitcount_ > 0) {
        out_.push_back(static_cast<uint8_t>(bitbuf_));
        bitbuf_ >>= 8;
        bitcount_ = std::max(0, bitcount_ - 8);
    }
    bitbuf_ = 0;
}

void RowDeflater::insert(const uint8_t* p, uint64_t pos) {
    const uint32_t h = hash64(load64(p));
    prev_[pos & (kRing - 1)] = head_[h];
    head_[h] = static_cast<uint32_t>(pos + 1);
}

void RowDeflater::literals(const uint8_t* from, const uint8_t* to) {
    for (; from < to; ++from) tokens_.push_back({*from, 0});
    if (tokens_.size() >= kBlockTokens) flush_block(false);
}

void RowDeflater::match(size_t length, size_t distance) {
    tokens_.push_back({static_cast<uint16_t>(length), static_cast<uint16_t>(distance)});
    if (tokens_.size() >= kBlockTokens) flush_block(false);
}

void RowDeflater::flush_block(bool last) {
    uint32_t lit_freq[286] = {}, dist_freq[30] = {};
    for (const Token& t : tokens_) {
        if (t.distance == 0) {
            ++lit_freq[t.length];
        } else {
            ++lit_freq[kCodes.len_sym[t.length]];
            int sym, bits;
            uint32_t extra;
            distance_code(t.distance, &sym, &bits, &extra);
            ++dist_freq[sym];
        }
    }
    lit_freq[256] = 1;
    uint8_t lens[286 + 30];
    uint8_t* lit_len = lens;
    uint8_t* dist_len = lens + 286;
    code_lengths(lit_freq, 286, kMaxBits, lit_len);
    code_lengths(dist_freq, 30, kMaxBits, dist_len);
    int nlit = 286, ndist = 30;
    while (nlit > 257 && !lit_len[nlit - 1]) --nlit;
    while (ndist > 1 && !dist_len[ndist - 1]) --ndist;
    // The lengths of both codes, one run after the other, in runs of the code length code.
    uint8_t all[286 + 30];
    std::memcpy(all, lit_len, static_cast<size_t>(nlit));
    std::memcpy(all + nlit, dist_len, static_cast<size_t>(ndist));
    const int total = nlit + ndist;
    struct Run {
        uint8_t sym, extra;
    };
    std::vector<Run> runs;
    runs.reserve(static_cast<size_t>(total));
    for (int i = 0; i < total;) {
        const uint8_t l = all[i];
        int run = 1;
        while (i + run < total && all[i + run] == l) ++run;
        i += run;
        if (l == 0) {
            while (run >= 11) {
                const int r = std::min(run, 138);
                runs.push_back({18, static_cast<uint8_t>(r - 11)});
                run -= r;
            }
            if (run >= 3) {
                runs.push_back({17, static_cast<uint8_t>(run - 3)});
                run = 0;
            }
        } else {
            runs.push_back({l, 0});
            --run;
            while (run >= 3) {
                const int r = std::min(run, 6);
                runs.push_back({16, static_cast<uint8_t>(r - 3)});
                run -= r;
            }
        }
        for (; run > 0; --run) runs.push_back({l, 0});
    }
    uint32_t cl_freq[19] = {};
    for (const Run& r : runs) ++cl_freq[r.sym];
    uint8_t cl_len[19];
    uint16_t cl_code[19] = {};
    code_lengths(cl_freq, 19, kMaxCodeLengthBits, cl_len);
    canonical_codes(cl_len, 19, cl_code);
    static const uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                       11, 4,  12, 3, 13, 2, 14, 1, 15};
    int ncl = 19;
    while (ncl > 4 && !cl_len[kOrder[ncl - 1]]) --ncl;

    put(last ? 1 : 0, 1);
    put(2, 2);  // dynamic Huffman codes
    put(static_cast<uint32_t>(nlit - 257), 5);
    put(static_cast<uint32_t>(ndist - 1), 5);
    put(static_cast<uint32_t>(ncl - 4), 4);
    for (int i = 0; i < ncl; ++i) put(cl_len[kOrder[i]], 3);
    static const uint8_t kRunExtraBits[3] = {2, 3, 7};
    for (const Run& r : runs) {
        put(cl_code[r.sym], cl_len[r.sym]);
        if (r.sym >= 16) put(r.extra, kRunExtraBits[r.sym - 16]);
    }

    uint16_t lit_code[286] = {}, dist_code[30] = {};
    canonical_codes(lit_len, 286, lit_code);
    canonical_codes(dist_len, 30, dist_code);
    for (const Token& t : tokens_) {
        if (t.distance == 0) {
            put(lit_code[t.length], lit_len[t.length]);
            continue;
        }
        const int ls = kCodes.len_sym[t.length];
        put(lit_code[ls], lit_len[ls]);
        if (kCodes.len_extra_bits[t.length]) {
            put(kCodes.len_extra[t.length], kCodes.len_extra_bits[t.length]);
        }
        int sym, bits;
        uint32_t extra;
        distance_code(t.distance, &sym, &bits, &extra);
        put(dist_code[sym], dist_len[sym]);
        if (bits) put(extra, bits);
    }
    put(lit_code[256], lit_len[256]);
    tokens_.clear();
}

void RowDeflater::compress(const uint8_t* data, size_t n, size_t history, uint64_t at) {
    const size_t reach = std::min(history, kWindow);
    const uint8_t* const lo = data - reach;
    const uint8_t* const end = data + n;
    const uint64_t end_at = at + n;
    auto ptr = [&](uint64_t pos) { return data + static_cast<ptrdiff_t>(pos - at); };
    // Puts the marked bytes before `to` into the tables (those with 8 bytes to hash).
    auto insert_upto = [&](uint64_t to) {
        to = std::min(to, end_at >= 7 ? end_at - 7 : 0);
        if (inserted_ >= to) return;
        uint64_t row = inserted_ - inserted_ % stride_;
        size_t col = next_[inserted_ - row];
        for (;;) {
            if (col >= stride_) {
                row += stride_;
                col -= stride_;
            }
            const uint64_t pos = row + col;
            if (pos >= to) break;
            insert(ptr(pos), pos);
            col = next_[col + 1];
        }
        inserted_ = to;
    };
    if (!started_) {
        inserted_ = at - reach;
        started_ = true;
    }
    insert_upto(at);

    // The longest repeat through p: tried with the latest bytes that began with the same 8,
    // then one, two, four, eight and sixteen rows up and the previous repeat's distance; it may
    // reach back to `lit`.
    struct Found {
        const uint8_t* start;
        size_t length, distance;
    };
    auto find = [&](const uint8_t* p, const uint8_t* lit) {
        const uint64_t v = load64(p);
        const size_t reach_here = std::min(kWindow, static_cast<size_t>(p - lo));
        const size_t ahead = std::min(kMaxMatch, static_cast<size_t>(end - p));
        size_t best = 0, best_distance = 0, best_back = 0;
        auto try_at = [&](size_t dist) {
            const uint8_t* cp = p - dist;
            if (load64(cp) != v) return;
            const size_t f = match_length(p, cp, ahead);
            const size_t back_max = std::min(
                {static_cast<size_t>(p - lit), static_cast<size_t>(cp - lo), kMaxMatch - f});
            size_t b = 0;
            while (b < back_max &&
                   p[-1 - static_cast<ptrdiff_t>(b)] == cp[-1 - static_cast<ptrdiff_t>(b)]) {
                ++b;
            }
            if (f + b > best || (f + b == best && dist < best_distance)) {
                best = f + b;
                best_distance = dist;
                best_back = b;
            }
        };
        const uint32_t pos = static_cast<uint32_t>(at + static_cast<uint64_t>(p - data));
        uint32_t cand = head_[hash64(v)];
        size_t last = 0;
        for (int depth = 0; cand && depth < kChainDepth && best < kMaxMatch; ++depth) {
            // Positions are kept modulo 2^32; a stale entry fails the distance checks or the
            // comparison of the bytes, which alone decides a match.
            const size_t dist = static_cast<uint32_t>(pos - (cand - 1));
            if (dist <= last || dist > reach_here) break;
            last = dist;
            try_at(dist);
            cand = prev_[(cand - 1) & (kRing - 1)];
        }
        for (const size_t rows : {1, 2, 4, 8, 16}) {
            if (best < kMaxMatch && rows * stride_ <= reach_here) try_at(rows * stride_);
        }
        if (best < kMaxMatch && last_distance_ && last_distance_ <= reach_here) {
            try_at(last_distance_);
        }
        return Found{p - best_back, best, best_distance};
    };

    const uint8_t* cur = data;
    const uint8_t* lit = data;  // the first byte not yet given out
    while (end - cur >= 8) {    // (8: the hash and match_length read words)
        const Found m = find(cur, lit);
        const uint64_t pos = at + static_cast<uint64_t>(cur - data);
        if (pos >= inserted_) {
            insert(cur, pos);
            inserted_ = pos + 1;
        }
        if (m.length < kMinMatch) {
            ++cur;
            continue;
        }
        literals(lit, m.start);
        match(m.length, m.distance);
        cur = m.start + m.length;
        lit = cur;
        last_distance_ = m.distance;
        const uint64_t next = at + static_cast<uint64_t>(cur - data);
        if (m.length > kInsertTail) inserted_ = std::max(inserted_, next - kInsertTail);
        insert_upto(next);
    }
    literals(lit, end);
    insert_upto(end_at);
}

void RowDeflater::finish(bool last) {
    flush_block(last);
    if (!last) {
        // An empty stored block: the output ends on a byte boundary and the stream goes on.
        put(0, 3);
        align();
        out_.insert(out_.end(), {0x00, 0x00, 0xFF, 0xFF});
    } else {
        align();
    }
}

}  // namespace ormart
