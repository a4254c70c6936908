// Programs started from the browser, and the check of the viewer's own executable.
#include "programs.h"

#include <pc/pc.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "../common/textscreen.h"

namespace ormview {

namespace {

// The check value's CRC: 16 bits, most significant bit first, polynomial 1021h, register
// starting at FFFFh. The build stamps the value into the executable's last two bytes.
constexpr uint16_t kCrcPolynomial = 0x1021;
constexpr uint16_t kCrcInitial = 0xFFFF;

// kCrcTable[k][b]: what byte b does to the register when k zero bytes follow it. Eight bytes go
// through eight independent lookups: the first two meet the register, the other six only shift.
struct CrcTables {
    uint16_t t[8][256];
};

constexpr CrcTables make_crc_tables() {
    CrcTables tables{};
    for (int b = 0; b < 256; ++b) {
        uint16_t crc = static_cast<uint16_t>(b << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ kCrcPolynomial : crc << 1);
        tables.t[0][b] = crc;
    }
    for (int k = 1; k < 8; ++k)
        for (int b = 0; b < 256; ++b) {
            uint16_t prev = tables.t[k - 1][b];
            tables.t[k][b] = static_cast<uint16_t>((prev << 8) ^ tables.t[0][prev >> 8]);
        }
    return tables;
}

constexpr CrcTables kCrcTable = make_crc_tables();

uint16_t crc16_table(uint16_t crc, const uint8_t* data, size_t n) {
    const auto& t = kCrcTable.t;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const uint8_t* p = data + i;
        crc =
            static_cast<uint16_t>(t[7][p[0] ^ (crc >> 8)] ^ t[6][p[1] ^ (crc & 0xFF)] ^ t[5][p[2]] ^
                                  t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
    }
    for (; i < n; ++i) crc = static_cast<uint16_t>((crc << 8) ^ t[0][(crc >> 8) ^ data[i]]);
    return crc;
}

#if defined(__x86_64__)

// Carry-less multiplication (PCLMULQDQ) folds 16 bytes at a time. Read most significant bit
// first, a 16-byte block is a polynomial of degree < 128; what has been read so far is kept as
// such a polynomial A, equal to the data read modulo the CRC polynomial P. Reading the next
// block B makes A * x^128 + B, and with A = H * x^64 + L that is H * (x^192 mod P) +
// L * (x^128 mod P) + B: two products of 64 by 16 bits, again below x^128. Four such
// accumulators 64 bytes apart keep the multiplier busy. The register at the end is the CRC of
// A's 16 bytes from a register of zero.

// x^n mod P.
constexpr uint64_t x_power_mod(int n) {
    uint32_t r = 1;
    for (int i = 0; i < n; ++i) {
        r <<= 1;
        if (r & 0x10000) r ^= 0x10000 | kCrcPolynomial;
    }
    return r;
}

// The factors that multiply a block by x^shift: x^(shift+64) for its high half, x^shift for
// its low half.
#define PC_FOLD_BY(shift) _mm_set_epi64x(x_power_mod((shift) + 64), x_power_mod(shift))

__attribute__((target("pclmul,ssse3"))) inline __m128i fold(__m128i a, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x11), _mm_clmulepi64_si128(a, k, 0x00));
}

__attribute__((target("pclmul,ssse3"))) inline __m128i block(const uint8_t* p) {
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

// For n >= 64.
__attribute__((target("pclmul,ssse3"))) uint16_t crc16_clmul(uint16_t crc, const uint8_t* p,
                                                             size_t n) {
    // The register meets the data's first 16 bits.
    __m128i a0 =
        _mm_xor_si128(block(p), _mm_set_epi64x(static_cast<int64_t>(uint64_t{crc} << 48), 0));
    __m128i a1 = block(p + 16), a2 = block(p + 32), a3 = block(p + 48);
    p += 64;
    n -= 64;
    const __m128i by512 = PC_FOLD_BY(512);
    for (; n >= 64; p += 64, n -= 64) {
        a0 = _mm_xor_si128(fold(a0, by512), block(p));
        a1 = _mm_xor_si128(fold(a1, by512), block(p + 16));
        a2 = _mm_xor_si128(fold(a2, by512), block(p + 32));
        a3 = _mm_xor_si128(fold(a3, by512), block(p + 48));
    }
    const __m128i by128 = PC_FOLD_BY(128);
    __m128i a = _mm_xor_si128(_mm_xor_si128(fold(a0, PC_FOLD_BY(384)), fold(a1, PC_FOLD_BY(256))),
                              _mm_xor_si128(fold(a2, by128), a3));
    for (; n >= 16; p += 16, n -= 16) a = _mm_xor_si128(fold(a, by128), block(p));
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    alignas(16) uint8_t bytes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes), _mm_shuffle_epi8(a, reverse));
    return crc16_table(crc16_table(0, bytes, 16), p, n);
}

#undef PC_FOLD_BY

bool have_clmul() {
    static const bool yes = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
    return yes;
}

#endif

void warn(const char* const* lines, int n) {
    for (int i = 0; i < n; ++i) dos_printf("%s\n", lines[i]);
    wait_key();
}

}  // namespace

uint16_t crc16_update(uint16_t crc, const uint8_t* data, size_t n) {
#if defined(__x86_64__)
    if (n >= 64 && have_clmul()) return crc16_clmul(crc, data, n);
#endif
    return crc16_table(crc, data, n);
}

uint16_t crc16_initial() {
    return kCrcInitial;
}

int crc_check(DFILE* G, long l) {
    dos_printf("Performing CRC check...");
    uint8_t tail[2] = {0, 0};
    uint16_t stored = 0;
    if (l >= 2 && dfseek(G, -2, SEEK_END_) == 0 && dfread(tail, 1, 2, G) == 2)
        stored = static_cast<uint16_t>(tail[0] + 256 * tail[1]);
    dfseek(G, 0, SEEK_SET_);
    uint16_t crc = kCrcInitial;
    long left = l - 2;
    static uint8_t chunk[65536];
    while (left > 0) {
        size_t want =
            left < static_cast<long>(sizeof chunk) ? static_cast<size_t>(left) : sizeof chunk;
        size_t got = dfread(chunk, 1, want, G);
        if (got == 0) break;
        crc = crc16_update(crc, chunk, got);
        left -= static_cast<long>(got);
    }
    bool ok = l >= 2 && crc == stored;
    dos_printf(ok ? "Passed!\n" : "Failed!\n");
    return ok ? 1 : 0;
}

void self_check() {
    static const char* const kNotFound[] = {
        "Warning!  The program ORMVIEW.EXE could not be found in this",
        "directory, meaning it was unable to perform a virus check.",
        "For your own safety, it is recommended that you allow",
        "OrmenView to check itself for virii each time it runs."};
    static const char* const kInfected[] = {
        "WARNING: ORMVIEW.EXE fails its CRC check, which is a good",
        "indicator that it has been infected with a virus!",
        "You should reboot off a clean floppy and immediately begin",
        "scanning your hard drive.  In addition, you should re-install",
        "the Ormen pack and delete this .EXE for safety measures."};
    const char* path = dos_progpath();
    int h = dos_open(path, O_RDONLY_);
    if (h < 0) {
        warn(kNotFound, 4);
        return;
    }
    long l = dos_filelength(h);
    dos_close(h);
    DFILE* G = dfopen(path, "rb");
    if (G == nullptr) {
        warn(kNotFound, 4);
        return;
    }
    if (!crc_check(G, l)) warn(kInfected, 5);
    dfclose(G);
}

void run_program(const char* name) {
    set_vmode(3);
    int status = dos_system(name);
    if (status == -2) {
        dos_printf("%s is a DOS program: install dosbox or set PC_DOSEMU.\n", name);
    } else if (status == -5) {
        dos_printf("%s is a DOS program inside an archive: unpack it to run it in DOSBox.\n", name);
    } else if (status == -3) {
        dos_printf("%s is not a program of this pack and is not run.\n", name);
    } else if (status == -4) {
        dos_printf("%s is a DOS program: DOSBox shows it in a window, and there is no display.\n",
                   name);
    } else if (status == -1 && dos_errno == 0x0B) {
        dos_printf("%s is no program: it has no program header.\n", name);
    } else if (status == -1) {
        dos_printf("Bad command or file name\n");
    }
    dos_printf("Press any key to return to OrmenView...");
    wait_key();
}

}  // namespace ormview
