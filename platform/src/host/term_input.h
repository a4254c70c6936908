// What a terminal sends: key sequences (legacy xterm/VT forms and the kitty keyboard protocol)
// decoded to PC scan codes, and the replies to the terminal host's start-up queries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/host.h"

namespace pc::term {

// What the terminal answered to the start-up queries.
struct Replies {
    bool device_attributes = false;  // the primary device attributes: every answer is in
    bool sixel = false;              // attribute 4 among them
    bool kitty_graphics = false;     // an OK to the graphics query
    int kitty_keyboard = -1;         // the keyboard protocol's flags (-1: not supported)
    bool synchronized_output = false;
    int cell_width = 0, cell_height = 0;  // pixels of a cell, when told
    bool direct_color = false;            // a direct-colour pen reads back as one (DECRQSS SGR)
    std::string version;                  // the terminal's name and version (XTVERSION), if told
};

// A PC key (scan code set 1 make code, E0h flag).
struct Key {
    uint8_t code = 0;  // 0: none
    bool ext = false;
    bool operator==(const Key&) const = default;
};

class KeyDecoder {
  public:
    // With the kitty keyboard protocol the terminal sends presses and releases of every key,
    // the modifiers too. Without it a key arrives once when it is pressed and again at the
    // terminal's repeat rate while it is held, and never when it is let go: each arrival is a
    // press (with the modifiers of the sequence pressed around it) whose release comes once
    // the program has seen the key down (HostEvent::after_seen). A key that arrives again
    // within kRepeatGapNs of its last arrival is held: the arrivals after that are its
    // typematic repeats (HostEvent::repeat), and it is let go when no repeat has come for half
    // as long again as the gap between the last two, or when another key comes.
    void set_kitty(bool on) { kitty_ = on; }
    static constexpr int64_t kRepeatGapNs = 125'000'000;

    // Decodes `bytes` that arrived at `now` (ns, any monotonic clock); events go to `out`. A
    // sequence cut short stays pending until more bytes come; an Esc byte alone is held until
    // flush() (the Esc key and the start of a sequence look the same until the next byte).
    void feed(std::string_view bytes, std::vector<HostEvent>& out, int64_t now = 0);
    bool pending() const { return !buf_.empty(); }
    // What is pending is taken as typed: a lone Esc is the Esc key.
    void flush(std::vector<HostEvent>& out, int64_t now = 0);
    // The releases of held keys that stopped repeating by `now`.
    void tick(int64_t now, std::vector<HostEvent>& out);
    // When tick() has the next release to give; INT64_MAX when no key is held.
    int64_t next_release_ns() const { return held_ ? held_release_ns_ : INT64_MAX; }

    Replies replies;
    // Ctrl+Z came through the kitty protocol (without it the terminal stops the job itself);
    // true once.
    bool take_suspend() { return std::exchange(suspend_, false); }

  private:
    // Decodes one token at the start of buf_; returns the bytes used, 0 when it is cut short.
    size_t decode(std::string_view s, bool final, std::vector<HostEvent>& out);
    void csi(std::string_view params, char inter, char fin, std::vector<HostEvent>& out);
    void ss3(char c, int mods, std::vector<HostEvent>& out);
    void text_byte(uint8_t c, bool alt, std::vector<HostEvent>& out);
    // A key typed with modifiers (no kitty protocol).
    void typed(Key k, int mods, std::vector<HostEvent>& out);
    void let_go(std::vector<HostEvent>& out);

    bool kitty_ = false;
    bool suspend_ = false;
    std::string buf_;
    int64_t now_ = 0;
    // The key the terminal repeats, and the last key that arrived.
    bool held_ = false;
    Key held_key_;
    int held_mods_ = 0;
    int64_t held_last_ns_ = 0, held_release_ns_ = 0;
    Key last_key_;
    int last_mods_ = 0;
    int64_t last_ns_ = INT64_MIN;
};

}  // namespace pc::term
