// Programs started from the browser, and the check of the viewer's own executable.
#include <pc/pc.h>

#include "../common/textscreen.h"
#include "pending.h"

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

void warn(const char* const* lines, int n) {
    for (int i = 0; i < n; ++i) dos_printf("%s\n", lines[i]);
    wait_key();
}

}  // namespace

uint16_t crc16_update(uint16_t crc, const uint8_t* data, size_t n) {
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
        dos_printf("%s is a DOS program: it cannot run here without a DOS emulator (PC_DOSEMU).\n",
                   name);
    } else if (status == -1) {
        dos_printf("Bad command or file name\n");
    }
    dos_printf("Press any key to return to OrmenView...");
    wait_key();
}
