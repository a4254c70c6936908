// What every fuzz target shares: one headless machine for the whole run (libFuzzer runs inside
// its program), a drive folder of its own, keys for the keyboard, and a check that stops the
// run with a message when an invariant breaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// The machine's drive C: (PC_DRIVE), a fresh folder of this run.
const std::string& drive();
// Removes everything in the drive folder.
void clear_drive();
// Writes a file of the drive (a host name relative to its root).
void write_file(const std::string& name, const uint8_t* data, size_t n);
// Puts a key into the BIOS keyboard buffer (scan code << 8 | ASCII; 15 fit). False when full.
bool push_key(uint16_t key);
// Empties the BIOS keyboard buffer.
void drain_keys();
// Gives the machine an input script (PC_SCRIPT commands) followed by a long wait, which keeps a
// polling program running ("" is the wait alone). A wait for a key that nothing sends is ended
// by libFuzzer's -timeout.
void use_script(const std::string& text);

[[noreturn]] void fail(const char* what, const char* file, int line);

// Reads the input from the front: small numbers that steer a target, then the rest.
class Input {
  public:
    Input(const uint8_t* data, size_t size) : p_(data), n_(size) {}
    uint8_t byte() { return n_ ? (--n_, *p_++) : 0; }
    // Low byte first (the two reads in one expression would be in no set order).
    uint16_t word() {
        const uint8_t low = byte();
        return static_cast<uint16_t>(low | byte() << 8);
    }
    const uint8_t* rest() const { return p_; }
    size_t left() const { return n_; }
    void skip(size_t k) {
        if (k > n_) k = n_;
        p_ += k;
        n_ -= k;
    }

  private:
    const uint8_t* p_;
    size_t n_;
};

}  // namespace fuzz

#define FUZZ_CHECK(cond)                                      \
    do {                                                      \
        if (!(cond)) ::fuzz::fail(#cond, __FILE__, __LINE__); \
    } while (0)

// Called once on the machine before the first input (a target may leave it out).
void fuzz_setup();
