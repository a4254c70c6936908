// A byte array that starts zeroed without writing it: large arrays come from the allocator as
// fresh pages, which the kernel hands out zeroed the first time each is touched, so a machine's
// 4 MiB of video memory costs nothing until a program draws into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace pc {

class ZeroedBytes {
  public:
    ZeroedBytes() = default;
    explicit ZeroedBytes(size_t n) { reset(n); }
    ZeroedBytes(const ZeroedBytes& o) : ZeroedBytes(o.size_) {
        if (size_) std::memcpy(data(), o.data(), size_);
    }
    ZeroedBytes& operator=(const ZeroedBytes& o) {
        if (this != &o) *this = ZeroedBytes(o);
        return *this;
    }
    ZeroedBytes(ZeroedBytes&&) noexcept = default;
    ZeroedBytes& operator=(ZeroedBytes&&) noexcept = default;

    // n zero bytes (the old contents are dropped).
    void reset(size_t n) {
        void* p = n ? std::calloc(n, 1) : nullptr;
        if (n && !p) throw std::bad_alloc();
        bytes_.reset(static_cast<uint8_t*>(p));
        size_ = n;
    }
    uint8_t* data() { return bytes_.get(); }
    const uint8_t* data() const { return bytes_.get(); }
    size_t size() const { return size_; }
    uint8_t& operator[](size_t i) { return bytes_[i]; }
    const uint8_t& operator[](size_t i) const { return bytes_[i]; }
    uint8_t* begin() { return data(); }
    uint8_t* end() { return data() + size_; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size_; }

  private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t[], Free> bytes_;
    size_t size_ = 0;
};

}  // namespace pc
