// The link between a machine and a child machine it started: the child's display, keyboard,
// clock, script and sound belong to the parent, so the child shows in the parent's window, is
// driven by the parent's script, and leaves its last screen to the parent.
//
// One stream socket, inherited by the child (PC_PARENT_FD names it), carries length-prefixed
// messages and nothing else: no path or file of the parent is opened on the child's behalf.
//
//   child -> parent  Hello          the child is a machine and wants its start
//   parent -> child  Start          a Handoff: clock, screen, script, sound output
//   child -> parent  Frame          a displayed frame (parents on the real clock only)
//   child -> parent  Audio          sound from a machine-time frame on (the parent plays it)
//   child -> parent  Final          a Handoff: the child's clock, screen and script at its end
//   parent -> child  Key, Quit      the user's input (parents on the real clock only)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"

namespace pc::link {

enum class Msg : uint32_t { Hello = 1, Start, Frame, Audio, Final, Key, Quit };

// What passes between the machines at the child's start and end.
struct Handoff {
    bool realtime = false;       // the parent runs on the real clock (a window)
    bool audio = false;          // the parent has a sound output the child may use
    bool audio_clocked = false;  // that output follows the machine clock (a file)
    int64_t now_ns = 0;          // machine time (the virtual clock of headless runs)
    std::vector<uint8_t> video;  // the video adapter and the BIOS video data (Machine::save_video)
    std::string script;          // the input script and where it stands ("" none)
};

bool send(int fd, Msg type, const void* data, size_t n);
inline bool send(int fd, Msg type, const std::vector<uint8_t>& data) {
    return send(fd, type, data.data(), data.size());
}
// Reads one whole message, waiting up to timeout_ms (-1: no limit). False at the end of the
// stream, on an error or a malformed message, and when the time ran out (then *timed_out).
bool recv(int fd, Msg* type, std::vector<uint8_t>* data, int timeout_ms, bool* timed_out = nullptr);

std::vector<uint8_t> encode(const Handoff& h);
bool decode(const std::vector<uint8_t>& bytes, Handoff* h);

std::vector<uint8_t> encode(const Frame& f);
bool decode(const std::vector<uint8_t>& bytes, Frame* f);

// Key: scan code, E0h flag, flags (bit 0 down, 1 repeat, 2 after_seen).
std::vector<uint8_t> encode(const HostEvent& e);
bool decode(const std::vector<uint8_t>& bytes, HostEvent* e);

// Little-endian fields, for the records above and the machine's own state.
class Writer {
  public:
    void u8(uint8_t v) { out.push_back(v); }
    void u32(uint32_t v);
    void i64(int64_t v);
    void bytes(const void* p, size_t n);
    void blob(const void* p, size_t n) {
        u32(static_cast<uint32_t>(n));
        bytes(p, n);
    }
    std::vector<uint8_t> out;
};

class Reader {
  public:
    Reader(const uint8_t* p, size_t n) : p_(p), end_(p + n) {}
    bool u8(uint8_t* v);
    bool u32(uint32_t* v);
    bool i64(int64_t* v);
    bool bytes(void* dst, size_t n);
    // A length-prefixed blob of at most `max` bytes.
    bool blob(std::vector<uint8_t>* v, size_t max);
    bool done() const { return p_ == end_; }

  private:
    const uint8_t* p_;
    const uint8_t* end_;
};

}  // namespace pc::link
