// PC keyboard and its controller: scan code set 1 make and break codes (E0h prefix for the grey
// keys), the output buffer at port 60h, IRQ 1, typematic repeat of a held key, and the BIOS
// side: the default interrupt 9 handler that fills the 16-entry BIOS buffer and INT 16h.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace pc {

class Machine;

// A key as the script names it or the host sends it.
struct KeyCode {
    uint8_t scancode = 0;  // make code
    bool extended = false;
    bool shift = false, ctrl = false, alt = false;  // modifiers to hold around it
};

// Parses a script key name ("Esc", "F1", "a", "Shift+X", "Ctrl+C", "Alt+F4", "PgDn", ";").
bool parse_key_name(const std::string& name, KeyCode* out);
// The key that types a character (with Shift for upper case and shifted punctuation).
bool key_for_char(char c, KeyCode* out);

class Keyboard {
  public:
    // The power-on typematic setting: 500 ms, then 10.9 characters per second.
    static constexpr int64_t kTypematicDelayNs = 500'000'000;
    static constexpr int64_t kTypematicPeriodNs = 91'743'119;

    explicit Keyboard(Machine& m) : m_(m) {}

    // A key went down or up on the keyboard at machine time t.
    void press(uint8_t scancode, bool extended, int64_t t);
    void release(uint8_t scancode, bool extended, int64_t t);
    // Every key held goes up (the user let go of them while another program had the keyboard).
    void release_all(int64_t t);
    // A held key repeats at the host's pace: its make code again, and the typematic repeat of
    // its own waits a whole delay from now. A key not held is pressed.
    void repeat(uint8_t scancode, bool extended, int64_t t);
    // The key comes up at `due` or later, once every byte before it has been delivered and the
    // program has waited since (waited()): a host that cannot report the moment a key is let
    // go still lets the program see it down. While such a release waits, the keys that come
    // after it wait behind it, in order: a key that goes down again, or the next key, goes down
    // once the program has waited after seeing the one before come up, and its own release is
    // then due from the frame it went down in. So a program that looks at its key flags once a
    // frame sees every key typed, however many came in one read.
    void release_after(uint8_t scancode, bool extended, int64_t due);
    // The program waits (for a retrace, a key, a delay): it has looked at what came before.
    void waited() { ++waits_; }
    // Typematic repeats and releases due by time t are queued.
    void tick(int64_t t);
    int64_t next_repeat_ns() const;  // the next repeat or release; INT64_MAX when none

    // The typematic byte of command F3h / INT 16h 03h: bits 0-4 the rate (0: 30 characters a
    // second ... 1Fh: 2), bits 5-6 the delay (250 ms ... 1 s).
    void set_typematic(uint8_t byte);
    void set_typematic_off(bool off) { typematic_off_ = off; }

    // Controller side.
    bool irq_pending() const { return !queue_.empty(); }  // a byte waits to be delivered
    // A command byte a program writes to port 60h: LEDs (EDh), typematic (F3h) and the others
    // the keyboard acknowledges with FAh.
    void write_port60(uint8_t value);
    void load_next();       // moves the next queued byte into the output buffer
    uint8_t read_port60();  // the output buffer (keeps its value until the next byte)
    bool idle() const;      // nothing queued, nothing held

    // BIOS side: the default interrupt 9 handler and the BIOS buffer in the BIOS data area.
    static void bios_int9();
    bool bios_buffer_empty() const;
    bool bios_peek(uint16_t* key) const;  // AH = scan code, AL = ASCII
    bool bios_get(uint16_t* key);
    // The next key as INT 16h returns it: `enhanced` (10h/11h) with the grey keys' E0h marker;
    // otherwise (00h/01h) translated, skipping the keys only the enhanced functions return.
    bool bios_next(bool enhanced, bool remove, uint16_t* key);
    void bios_store(uint16_t key);  // INT 16h 05h, and the handler's own stores
    uint8_t shift_flags() const;

    // getch() returns an extended key as 0 and then this scan code.
    int getch_pending = -1;

  private:
    void queue(uint8_t scancode, bool extended, bool down);
    void bios_handle(uint8_t byte);
    void press_now(uint8_t scancode, bool extended, int64_t t);
    void repeat_now(uint8_t scancode, bool extended, int64_t t);
    void release_now(uint8_t scancode, bool extended);

    Machine& m_;
    std::deque<uint8_t> queue_;
    uint8_t outbuf_ = 0;
    struct Held {
        uint8_t scancode;
        bool extended;
        int64_t next_ns;
        bool repeats;    // the key pressed last, still down: the typematic repeats it
        uint64_t waits;  // waits_ when its last make code was queued
    };
    bool held(uint8_t scancode, bool extended) const;
    static bool is_modifier(uint8_t scancode);  // Shift, Ctrl, Alt (either side)
    std::vector<Held> held_;
    // Key events waiting behind a release asked for by release_after, in the order they came.
    struct Pending {
        enum class Kind { Press, Repeat, Release, SeenRelease } kind;
        uint8_t scancode;
        bool extended;
        int64_t due;     // SeenRelease: not before then
        uint64_t waits;  // not before the program waited once after waits_ was this
    };
    std::deque<Pending> pending_;
    uint64_t waits_ = 1;  // from 1: a pending press with waits 0 waits for nothing
    int64_t delay_ns_ = kTypematicDelayNs, period_ns_ = kTypematicPeriodNs;
    bool typematic_off_ = false;
    uint8_t command_ = 0;  // a command waiting for its parameter byte
    // BIOS handler state
    bool e0_ = false;
    uint8_t flags_ = 0;  // 0040:0017
};

}  // namespace pc
