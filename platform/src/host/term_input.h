// What a terminal sends: key sequences (legacy xterm/VT forms and the kitty keyboard protocol)
// decoded to PC scan codes, and the replies to the terminal host's start-up queries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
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
};

class KeyDecoder {
  public:
    // With the kitty keyboard protocol the terminal sends presses and releases of every key,
    // the modifiers too; without it each key is a press and an immediate release, with the
    // modifiers of the sequence held around it.
    void set_kitty(bool on) { kitty_ = on; }

    // Decodes `bytes`; events go to `out`. A sequence cut short stays pending until more bytes
    // come; an Esc byte alone is held until flush() (the Esc key and the start of a sequence
    // look the same until the next byte).
    void feed(std::string_view bytes, std::vector<HostEvent>& out);
    bool pending() const { return !buf_.empty(); }
    // What is pending is taken as typed: a lone Esc is the Esc key.
    void flush(std::vector<HostEvent>& out);

    Replies replies;

  private:
    // Decodes one token at the start of buf_; returns the bytes used, 0 when it is cut short.
    size_t decode(std::string_view s, bool final, std::vector<HostEvent>& out);
    void csi(std::string_view params, char inter, char fin, std::vector<HostEvent>& out);
    void ss3(char c, int mods, std::vector<HostEvent>& out);
    void text_byte(uint8_t c, bool alt, std::vector<HostEvent>& out);

    bool kitty_ = false;
    std::string buf_;
};

}  // namespace pc::term
