// The executable self-check's CRC: 16 bits, most significant bit first, polynomial 1021h,
// register starting at FFFFh. The check value sits in the file's last two bytes, low byte
// first, and covers every byte before them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace crcstamp {

constexpr uint16_t kPolynomial = 0x1021;
constexpr uint16_t kInitial = 0xFFFF;

inline uint16_t crc16_update(uint16_t crc, const uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; i++) {
        crc ^= static_cast<uint16_t>(data[i] << 8);
        for (int bit = 0; bit < 8; bit++) {
            bool out = (crc & 0x8000) != 0;
            crc = static_cast<uint16_t>(crc << 1);
            if (out) crc ^= kPolynomial;
        }
    }
    return crc;
}

}  // namespace crcstamp
