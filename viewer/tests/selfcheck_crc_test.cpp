// The self-check's table-driven CRC against the bit-at-a-time definition of the same CRC.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "../shell/programs.h"

namespace {

// Feeds each byte in at the high end, top bit first, and returns the register as it stands, with
// no bit reversal or final inversion; empty data therefore gives FFFFh.
uint16_t crc_bitwise(const std::vector<uint8_t>& data) {
    uint16_t crc = 0xFFFF;
    for (uint8_t b : data) {
        crc ^= static_cast<uint16_t>(b << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

TEST(SelfCheckCrc, EqualsTheBitwiseDefinition) {
    // The fixed seed gives the same bytes on every run, so a failing length can be reproduced.
    std::mt19937 rng(1996);
    // Lengths fall on and beside 8, 64 and 128; 0 must return the start value, and 1 << 20 has
    // all-zero low 16 bits, so a length cut to 16 bits would process nothing.
    for (size_t n : {0u, 1u, 2u, 7u, 8u, 9u, 15u, 17u, 63u, 64u, 65u, 79u, 80u, 127u, 128u, 143u,
                     4099u, 1u << 20}) {
        std::vector<uint8_t> data(n);
        for (auto& b : data) b = static_cast<uint8_t>(rng());
        EXPECT_EQ(ormview::crc16_update(ormview::crc16_initial(), data.data(), data.size()),
                  crc_bitwise(data))
            << n << " bytes";
    }
    // The check value of "123456789" for this CRC (CCITT, FFFFh start) is well known.
    const std::vector<uint8_t> digits = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(ormview::crc16_update(ormview::crc16_initial(), digits.data(), digits.size()),
              0x29B1);
}

TEST(SelfCheckCrc, SplitAnywhereGivesTheSameValue) {
    std::vector<uint8_t> data(1000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + 11);
    uint16_t whole = ormview::crc16_update(ormview::crc16_initial(), data.data(), data.size());
    // Cuts of 1 and 3 start the second call at an odd offset; 936 and 999 leave it 64 bytes and 1
    // byte.
    for (size_t cut : {1u, 3u, 8u, 64u, 500u, 936u, 999u}) {
        uint16_t crc = ormview::crc16_update(ormview::crc16_initial(), data.data(), cut);
        crc = ormview::crc16_update(crc, data.data() + cut, data.size() - cut);
        EXPECT_EQ(crc, whole) << "cut at " << cut;
    }
}

}  // namespace
