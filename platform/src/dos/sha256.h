// SHA-256 (FIPS 180-4) of a byte stream, for telling the pack's own programs by their content.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

class Sha256 {
  public:
    Sha256();
    void update(const void* data, size_t size);
    // The digest; the object is used up.
    std::array<uint8_t, 32> finish();
    // The digest as 64 lower-case hex digits.
    static std::string hex(const std::array<uint8_t, 32>& digest);

  private:
    void block(const uint8_t* p);
    uint32_t h_[8];
    uint8_t buf_[64];
    size_t used_ = 0;
    uint64_t bytes_ = 0;
};

}  // namespace pc
