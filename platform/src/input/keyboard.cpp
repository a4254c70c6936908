// PC keyboard (scan code set 1), its controller and the keyboard BIOS.
#include "input/keyboard.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

#include "machine/bios.h"
#include "machine/machine.h"

namespace pc {

namespace {

// Characters of the main block by scan code: unshifted and shifted.
struct Row {
    uint8_t first;
    const char* plain;
    const char* shifted;
};
const Row kRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

struct Named {
    const char* name;
    uint8_t scancode;
    bool extended;
};
const Named kNamed[] = {
    {"Esc", 0x01, false},       {"Enter", 0x1C, false}, {"Space", 0x39, false},
    {"Backspace", 0x0E, false}, {"Tab", 0x0F, false},   {"Up", 0x48, true},
    {"Down", 0x50, true},       {"Left", 0x4B, true},   {"Right", 0x4D, true},
    {"Home", 0x47, true},       {"End", 0x4F, true},    {"PgUp", 0x49, true},
    {"PgDn", 0x51, true},       {"Ins", 0x52, true},    {"Del", 0x53, true},
    {"F1", 0x3B, false},        {"F2", 0x3C, false},    {"F3", 0x3D, false},
    {"F4", 0x3E, false},        {"F5", 0x3F, false},    {"F6", 0x40, false},
    {"F7", 0x41, false},        {"F8", 0x42, false},    {"F9", 0x43, false},
    {"F10", 0x44, false},       {"F11", 0x57, false},   {"F12", 0x58, false},
    {"Shift", 0x2A, false},     {"Ctrl", 0x1D, false},  {"Alt", 0x38, false},
    {"KP7", 0x47, false},       {"KP8", 0x48, false},   {"KP9", 0x49, false},
    {"KP4", 0x4B, false},       {"KP5", 0x4C, false},   {"KP6", 0x4D, false},
    {"KP1", 0x4F, false},       {"KP2", 0x50, false},   {"KP3", 0x51, false},
    {"KP0", 0x52, false},       {"KPDel", 0x53, false}, {"KPEnter", 0x1C, true},
    {"CapsLock", 0x3A, false},  {"Break", 0x46, true},
};

bool char_key(char c, uint8_t* sc, bool* shift) {
    for (const Row& r : kRows) {
        if (const char* p = std::strchr(r.plain, c); p && c) {
            *sc = static_cast<uint8_t>(r.first + (p - r.plain));
            *shift = false;
            return true;
        }
        if (const char* p = std::strchr(r.shifted, c); p && c) {
            *sc = static_cast<uint8_t>(r.first + (p - r.shifted));
            *shift = true;
            return true;
        }
    }
    if (c == ' ') {
        *sc = 0x39;
        *shift = false;
        return true;
    }
    return false;
}

char plain_char(uint8_t sc) {
    for (const Row& r : kRows) {
        size_t n = std::strlen(r.plain);
        if (sc >= r.first && sc < r.first + n) return r.plain[sc - r.first];
    }
    return 0;
}

char shifted_char(uint8_t sc) {
    for (const Row& r : kRows) {
        size_t n = std::strlen(r.shifted);
        if (sc >= r.first && sc < r.first + n) return r.shifted[sc - r.first];
    }
    return 0;
}

constexpr uint16_t kBufHead = 0x1A, kBufTail = 0x1C, kBufStart = 0x80, kBufEnd = 0x82;

}  // namespace

bool parse_key_name(const std::string& name, KeyCode* out) {
    KeyCode k{};
    std::string rest = name;
    for (;;) {
        if (rest.rfind("Shift+", 0) == 0 && rest.size() > 6) {
            k.shift = true;
            rest = rest.substr(6);
        } else if (rest.rfind("Ctrl+", 0) == 0 && rest.size() > 5) {
            k.ctrl = true;
            rest = rest.substr(5);
        } else if (rest.rfind("Alt+", 0) == 0 && rest.size() > 4) {
            k.alt = true;
            rest = rest.substr(4);
        } else {
            break;
        }
    }
    for (const Named& n : kNamed) {
        if (rest == n.name) {
            k.scancode = n.scancode;
            k.extended = n.extended;
            *out = k;
            return true;
        }
    }
    if (rest.size() == 1) {
        char c = rest[0];
        bool shift = false;
        if (std::isalpha(static_cast<unsigned char>(c)) && (k.ctrl || k.alt)) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (!char_key(c, &k.scancode, &shift)) return false;
        k.shift = k.shift || shift;
        *out = k;
        return true;
    }
    return false;
}

bool key_for_char(char c, KeyCode* out) {
    KeyCode k{};
    if (c == '\t') {
        k.scancode = 0x0F;
    } else if (!char_key(c, &k.scancode, &k.shift)) {
        return false;
    }
    *out = k;
    return true;
}

// ---- the keyboard and its controller ---------------------------------------------------------

void Keyboard::queue(uint8_t scancode, bool extended, bool down) {
    if (extended) queue_.push_back(0xE0);
    queue_.push_back(static_cast<uint8_t>(down ? scancode : scancode | 0x80));
}

bool Keyboard::held(uint8_t scancode, bool extended) const {
    for (const Held& h : held_)
        if (h.scancode == scancode && h.extended == extended) return true;
    return false;
}

namespace {

// The grey cursor keys and grey '/': with Shift down the keyboard wraps them in a fake release
// and press of that Shift (E0 AA ... E0 2A, E0 B6 ... E0 36), so that a BIOS sees them unshifted.
bool fake_shift_key(uint8_t sc) {
    switch (sc) {
        case 0x35:
        case 0x47:
        case 0x48:
        case 0x49:
        case 0x4B:
        case 0x4D:
        case 0x4F:
        case 0x50:
        case 0x51:
        case 0x52:
        case 0x53:
            return true;
        default:
            return false;
    }
}

}  // namespace

void Keyboard::press(uint8_t scancode, bool extended, int64_t t) {
    if (!pending_.empty()) {
        pending_.push_back({Pending::Kind::Press, scancode, extended, 0, 0});
        return;
    }
    press_now(scancode, extended, t);
}

void Keyboard::press_now(uint8_t scancode, bool extended, int64_t t) {
    if (held(scancode, extended)) return;  // already down
    for (Held& h : held_) h.repeats = false;
    held_.push_back({scancode, extended, t + delay_ns_, true, waits_});
    if (extended && fake_shift_key(scancode)) {
        if (held(0x2A, false)) queue(0xAA, true, true);
        if (held(0x36, false)) queue(0xB6, true, true);
    }
    queue(scancode, extended, true);
}

bool Keyboard::is_modifier(uint8_t scancode) {
    return scancode == 0x2A || scancode == 0x36 || scancode == 0x1D || scancode == 0x38;
}

void Keyboard::repeat(uint8_t scancode, bool extended, int64_t t) {
    if (!pending_.empty()) {
        pending_.push_back({Pending::Kind::Repeat, scancode, extended, 0, 0});
        return;
    }
    repeat_now(scancode, extended, t);
}

void Keyboard::repeat_now(uint8_t scancode, bool extended, int64_t t) {
    auto it = std::find_if(held_.begin(), held_.end(), [&](const Held& h) {
        return h.scancode == scancode && h.extended == extended;
    });
    if (it == held_.end()) return press_now(scancode, extended, t);
    // The key repeating is the one pressed last, as on the keyboard.
    Held h = *it;
    held_.erase(it);
    for (Held& other : held_) other.repeats = false;
    h.repeats = true;
    h.next_ns = t + delay_ns_;
    h.waits = waits_;
    held_.push_back(h);
    queue(scancode, extended, true);
}

void Keyboard::release_after(uint8_t scancode, bool extended, int64_t due) {
    // A key already down counts the program's waits from its make code: a program that saw it
    // and has waited since (blocked for the next key, say) has seen it.
    uint64_t waits = waits_;
    if (pending_.empty()) {
        auto it = std::find_if(held_.begin(), held_.end(), [&](const Held& h) {
            return h.scancode == scancode && h.extended == extended;
        });
        if (it == held_.end()) return;
        waits = it->waits;
    }
    pending_.push_back({Pending::Kind::SeenRelease, scancode, extended, due, waits});
}

void Keyboard::release(uint8_t scancode, bool extended, int64_t t) {
    (void)t;
    if (!pending_.empty()) {
        pending_.push_back({Pending::Kind::Release, scancode, extended, 0, 0});
        return;
    }
    release_now(scancode, extended);
}

void Keyboard::release_now(uint8_t scancode, bool extended) {
    auto it = std::find_if(held_.begin(), held_.end(), [&](const Held& h) {
        return h.scancode == scancode && h.extended == extended;
    });
    if (it == held_.end()) return;
    held_.erase(it);
    queue(scancode, extended, false);
    if (extended && fake_shift_key(scancode)) {
        if (held(0x2A, false)) queue(0x2A, true, true);
        if (held(0x36, false)) queue(0x36, true, true);
    }
}

void Keyboard::release_all(int64_t t) {
    (void)t;
    pending_.clear();
    while (!held_.empty()) release_now(held_.back().scancode, held_.back().extended);
}

void Keyboard::tick(int64_t t) {
    // What waits behind a release goes in order. A release waits until what came before it is
    // delivered, its time has come and the program has waited since; a press after a release
    // waits until the program has waited after that release, and the releases that follow a
    // press are due from the frame it went down in.
    using Kind = Pending::Kind;
    while (!pending_.empty()) {
        Pending p = pending_.front();
        const bool gated = p.kind == Kind::SeenRelease || p.waits != 0;
        if (gated && (!queue_.empty() || p.waits >= waits_ || p.due > t)) break;
        pending_.pop_front();
        if (p.kind == Kind::Press || p.kind == Kind::Repeat) {
            if (p.kind == Kind::Press) {
                press_now(p.scancode, p.extended, t);
            } else {
                repeat_now(p.scancode, p.extended, t);
            }
            const int64_t due = m_.retrace_at_or_after(t);
            for (Pending& later : pending_) {
                if (later.kind == Kind::Press) break;
                if (later.kind == Kind::SeenRelease) {
                    later.due = due;
                    later.waits = waits_;
                }
            }
        } else {
            release_now(p.scancode, p.extended);
            if (!pending_.empty() && pending_.front().kind == Kind::Press)
                pending_.front().waits = waits_;
        }
    }
    // Only the key pressed last repeats, and only while it is down: releasing it stops the
    // repeat even when keys pressed before it are still held.
    if (held_.empty() || typematic_off_) return;
    Held& h = held_.back();
    if (!h.repeats || h.next_ns > t) return;
    // A host that stalled does not get a burst of repeats: at most a few catch up.
    if (t - h.next_ns > 4 * period_ns_) h.next_ns = t - 4 * period_ns_;
    while (h.next_ns <= t) {
        queue(h.scancode, h.extended, true);
        h.next_ns += period_ns_;
    }
}

int64_t Keyboard::next_repeat_ns() const {
    int64_t t = pending_.empty() || pending_.front().kind != Pending::Kind::SeenRelease
                    ? INT64_MAX
                    : pending_.front().due;
    if (held_.empty() || typematic_off_ || !held_.back().repeats) return t;
    return std::min(t, held_.back().next_ns);
}

void Keyboard::set_typematic(uint8_t byte) {
    static const int64_t kDelaysMs[4] = {250, 500, 750, 1000};
    delay_ns_ = kDelaysMs[(byte >> 5) & 3] * 1'000'000;
    // The period in units of 4.17 ms: (8 + bits 0-2) x 2 ^ bits 3-4.
    period_ns_ = (8 + (byte & 7)) * (int64_t{1} << ((byte >> 3) & 3)) * 4'170'000;
}

void Keyboard::write_port60(uint8_t value) {
    if (command_) {
        if (command_ == 0xF3) set_typematic(value);
        command_ = 0;
        queue_.push_back(0xFA);
        return;
    }
    switch (value) {
        case 0xED:  // set the LEDs: a parameter byte follows
        case 0xF3:  // set the typematic rate and delay: a parameter byte follows
            command_ = value;
            queue_.push_back(0xFA);
            break;
        case 0xEE:  // echo
            queue_.push_back(0xEE);
            break;
        case 0xF2:  // identify: a 101/102-key keyboard
            queue_.push_back(0xFA);
            queue_.push_back(0xAB);
            queue_.push_back(0x83);
            break;
        case 0xF6:  // defaults
            set_typematic(0x2B);
            queue_.push_back(0xFA);
            break;
        case 0xFF:  // reset: acknowledged, then the self-test passed
            set_typematic(0x2B);
            queue_.push_back(0xFA);
            queue_.push_back(0xAA);
            break;
        default:  // F4h enable, F5h disable and the rest
            queue_.push_back(0xFA);
            break;
    }
}

void Keyboard::load_next() {
    if (queue_.empty()) return;
    outbuf_ = queue_.front();
    queue_.pop_front();
}

uint8_t Keyboard::read_port60() {
    return outbuf_;
}

bool Keyboard::idle() const {
    return queue_.empty();
}

// ---- the keyboard BIOS -----------------------------------------------------------------------

void Keyboard::bios_int9() {
    Machine& m = M();
    uint8_t b = inp(0x60);
    m.kbd.bios_handle(b);
    outp(0x20, 0x20);
}

uint8_t Keyboard::shift_flags() const {
    return m_.bda8(0x17);
}

void Keyboard::bios_store(uint16_t key) {
    uint16_t start = m_.bda16(kBufStart), end = m_.bda16(kBufEnd);
    uint16_t head = m_.bda16(kBufHead), tail = m_.bda16(kBufTail);
    uint16_t next = static_cast<uint16_t>(tail + 2);
    if (next >= end) next = start;
    if (next == head) return;  // full: the BIOS beeps and drops the key
    m_.set_bda16(tail, key);
    m_.set_bda16(kBufTail, next);
}

bool Keyboard::bios_buffer_empty() const {
    return m_.bda16(kBufHead) == m_.bda16(kBufTail);
}

bool Keyboard::bios_peek(uint16_t* key) const {
    if (bios_buffer_empty()) return false;
    *key = m_.bda16(m_.bda16(kBufHead));
    return true;
}

bool Keyboard::bios_get(uint16_t* key) {
    if (!bios_peek(key)) return false;
    uint16_t next = static_cast<uint16_t>(m_.bda16(kBufHead) + 2);
    if (next >= m_.bda16(kBufEnd)) next = m_.bda16(kBufStart);
    m_.set_bda16(kBufHead, next);
    return true;
}

// The BIOS's flags: 0040:0017h (0 right Shift, 1 left Shift, 2 Ctrl, 3 Alt, 4-6 Scroll, Num
// and Caps Lock on, 7 Insert on), 0040:0018h (0 left Ctrl, 1 left Alt down, 2 SysRq, 4-7
// Scroll Lock, Num Lock, Caps Lock and Insert held down), 0040:0096h (1 last byte was E0h,
// 2 right Ctrl, 3 right Alt down, 4 a 101-key keyboard), 0040:0097h (4 acknowledge received).
//
// Keys the standard functions (INT 16h 00h/01h) do not know are stored with AL = F0h or a scan
// code above 84h; the grey keys with AL = E0h (cursor block) or AH = E0h (Enter, '/').
void Keyboard::bios_handle(uint8_t byte) {
    if (byte == 0xFA) {
        m_.set_bda8(0x97, static_cast<uint8_t>(m_.bda8(0x97) | 0x10));
        return;
    }
    if (byte == 0xE0) {
        e0_ = true;
        m_.set_bda8(0x96, static_cast<uint8_t>(m_.bda8(0x96) | 0x02));
        return;
    }
    if (byte == 0xFE || byte == 0xEE || byte == 0xE1) return;  // resend, echo, Pause prefix
    const bool ext = e0_;
    e0_ = false;
    m_.set_bda8(0x96, static_cast<uint8_t>(m_.bda8(0x96) & ~0x02));
    const bool up = byte & 0x80;
    const uint8_t sc = byte & 0x7F;
    uint8_t f17 = m_.bda8(0x17), f18 = m_.bda8(0x18), f96 = m_.bda8(0x96);
    auto set = [](uint8_t* f, uint8_t bit, bool on) {
        *f = static_cast<uint8_t>(on ? (*f | bit) : (*f & ~bit));
    };
    auto save = [&] {
        set(&f17, 0x04, (f18 & 0x01) || (f96 & 0x04));
        set(&f17, 0x08, (f18 & 0x02) || (f96 & 0x08));
        m_.set_bda8(0x17, f17);
        m_.set_bda8(0x18, f18);
        m_.set_bda8(0x96, f96);
    };
    // A lock key toggles its state once per press: the repeats of a held key find it down.
    auto lock = [&](uint8_t bit) {
        if (up) {
            set(&f18, bit, false);
        } else if (!(f18 & bit)) {
            set(&f18, bit, true);
            f17 ^= bit;
        }
        save();
    };
    switch (sc) {
        case 0x2A:
            if (!ext) set(&f17, 0x02, !up);  // E0 2A / E0 AA are the grey keys' fake shifts
            return save();
        case 0x36:
            if (!ext) set(&f17, 0x01, !up);
            return save();
        case 0x1D:
            set(ext ? &f96 : &f18, ext ? 0x04 : 0x01, !up);
            return save();
        case 0x38:
            set(ext ? &f96 : &f18, ext ? 0x08 : 0x02, !up);
            return save();
        case 0x3A:
            return lock(0x40);
        case 0x45:
            return lock(0x20);
        case 0x46:
            // E0 46 is Ctrl+Break: the BIOS empties the buffer, notes the break at 0040:0071
            // and leaves the word 0000h for the program that reads the keyboard.
            if (ext) {
                if (!up) {
                    m_.set_bda16(kBufHead, m_.bda16(kBufTail));
                    m_.set_bda8(0x71, static_cast<uint8_t>(m_.bda8(0x71) | 0x80));
                    bios_store(0x0000);
                }
                return;
            }
            return lock(0x10);
        default:
            break;
    }
    const bool shift = f17 & 0x03, ctrl = f17 & 0x04, alt = f17 & 0x08, caps = f17 & 0x40,
               num = f17 & 0x20;
    const bool keypad = !ext && sc >= 0x47 && sc <= 0x53;
    const bool numeric = keypad && sc != 0x4A && sc != 0x4E && (num != shift) && !ctrl && !alt;
    if (sc == 0x52 && !numeric) {
        // Insert toggles once per press and is stored only then.
        if (up) {
            set(&f18, 0x80, false);
            return save();
        }
        if (f18 & 0x80) return;
        set(&f18, 0x80, true);
        if (!ctrl && !alt) f17 ^= 0x80;
        save();
    }
    if (up) return;
    uint8_t ascii = 0, scan = sc;
    if (sc >= 0x3B && sc <= 0x44) {  // F1..F10
        scan = static_cast<uint8_t>(alt ? sc + 0x2D : ctrl ? sc + 0x23 : shift ? sc + 0x19 : sc);
    } else if (sc == 0x57 || sc == 0x58) {  // F11, F12
        scan = static_cast<uint8_t>((sc == 0x57 ? 0x85 : 0x86) + (alt     ? 6
                                                                  : ctrl  ? 4
                                                                  : shift ? 2
                                                                          : 0));
    } else if (numeric) {
        static const char kDigits[] = "789-456+1230.";
        ascii = static_cast<uint8_t>(kDigits[sc - 0x47]);
    } else if ((keypad || ext) && sc >= 0x47 && sc <= 0x53 && sc != 0x4A && sc != 0x4E) {
        // The cursor block: grey keys marked E0h; keypad 5 only for the enhanced functions.
        static const uint8_t kCtrl[13] = {0x77, 0x8D, 0x84, 0,    0x73, 0x8F, 0x74,
                                          0,    0x75, 0x91, 0x76, 0x92, 0x93};
        static const uint8_t kAlt[13] = {0x97, 0x98, 0x99, 0,    0x9B, 0,   0x9D,
                                         0,    0x9F, 0xA0, 0xA1, 0xA2, 0xA3};
        if (alt) {
            if (!ext) return;  // Alt with the keypad enters a character code (not modelled)
            scan = kAlt[sc - 0x47];
        } else if (ctrl) {
            scan = kCtrl[sc - 0x47];
        }
        ascii = ext ? 0xE0 : (sc == 0x4C && !ctrl ? 0xF0 : 0x00);
        if (alt) ascii = 0;
    } else if (ext && sc == 0x1C) {
        scan = alt ? 0xA6 : 0xE0;
        ascii = alt ? 0 : ctrl ? 0x0A : 0x0D;
    } else if (ext && sc == 0x35) {
        scan = alt ? 0xA4 : ctrl ? 0x95 : 0xE0;
        ascii = alt || ctrl ? 0 : '/';
    } else {
        switch (sc) {
            case 0x01:
                ascii = alt ? 0xF0 : 0x1B;
                break;
            case 0x0E:
                ascii = alt ? 0xF0 : ctrl ? 0x7F : 0x08;
                break;
            case 0x0F:
                scan = alt ? 0xA5 : ctrl ? 0x94 : 0x0F;
                ascii = shift || ctrl || alt ? 0 : 0x09;
                break;
            case 0x1C:
                ascii = alt ? 0xF0 : ctrl ? 0x0A : 0x0D;
                break;
            case 0x37:
                scan = ctrl ? 0x96 : 0x37;
                ascii = ctrl ? 0 : alt ? 0xF0 : '*';
                break;
            case 0x4A:
                scan = ctrl ? 0x8E : 0x4A;
                ascii = ctrl ? 0 : alt ? 0xF0 : '-';
                break;
            case 0x4E:
                scan = ctrl ? 0x90 : 0x4E;
                ascii = ctrl ? 0 : alt ? 0xF0 : '+';
                break;
            case 0x39:
                ascii = ' ';
                break;
            default: {
                char p = plain_char(sc);
                if (!p) return;  // a key the BIOS has no code for
                if (alt) {
                    ascii = 0;
                    if (p >= '1' && p <= '9') scan = static_cast<uint8_t>(0x78 + p - '1');
                    if (p == '0') scan = 0x81;
                    if (p == '-') scan = 0x82;
                    if (p == '=') scan = 0x83;
                    // Alt with punctuation: only for the enhanced functions
                    if (!std::isalnum(static_cast<unsigned char>(p)) && p != '-' && p != '=')
                        ascii = 0xF0;
                } else if (ctrl) {
                    if (p >= 'a' && p <= 'z')
                        ascii = static_cast<uint8_t>(p - 'a' + 1);
                    else if (p == '[')
                        ascii = 0x1B;
                    else if (p == '\\')
                        ascii = 0x1C;
                    else if (p == ']')
                        ascii = 0x1D;
                    else if (p == '6')
                        ascii = 0x1E;
                    else if (p == '-')
                        ascii = 0x1F;
                    else if (p == '2')
                        ascii = 0x00;  // Ctrl+2 is NUL, told by its scan code 03h
                    else
                        return;
                } else {
                    bool letter = p >= 'a' && p <= 'z';
                    bool up_case = letter ? (shift != caps) : shift;
                    ascii = static_cast<uint8_t>(up_case ? shifted_char(sc) : p);
                }
            }
        }
    }
    if (scan == 0) return;
    bios_store(static_cast<uint16_t>(scan << 8 | ascii));
}

bool Keyboard::bios_next(bool enhanced, bool remove, uint16_t* key) {
    uint16_t k;
    while (bios_peek(&k)) {
        uint8_t ah = k >> 8, al = k & 0xFF;
        if (enhanced) {
            if (al == 0xF0 && ah != 0) al = 0;
        } else {
            if (ah == 0xE0) ah = al == '/' ? 0x35 : 0x1C;  // grey Enter and '/'
            bool skip = ah > 0x84 || (al == 0xF0 && ah != 0);
            if (skip) {
                bios_get(&k);  // the standard functions drop what they do not know
                continue;
            }
            if (al == 0xE0 && ah != 0) al = 0;
        }
        if (remove) bios_get(&k);
        *key = static_cast<uint16_t>(ah << 8 | al);
        return true;
    }
    return false;
}

// INT 16h.
void bios_int16(Machine& m, REGS* r) {
    uint16_t key = 0;
    const bool enhanced = r->h.ah >= 0x10;
    switch (r->h.ah) {
        case 0x00:
        case 0x10:
            while (!m.kbd.bios_next(enhanced, true, &key))
                m.wait_until(INT64_MAX, WaitKind::Key, true);
            r->x.ax = key;
            break;
        case 0x01:
        case 0x11:
            m.poll_point();
            if (!m.kbd.bios_next(enhanced, false, &key) && !m.take_waited_since_key_test()) {
                m.wait_frame(WaitKind::Poll, false);
            }
            if (m.kbd.bios_next(enhanced, false, &key)) {
                r->x.ax = key;
                r->x.flags &= ~0x40;
            } else {
                r->x.flags |= 0x40;  // ZF: no key
            }
            m.take_waited_since_key_test();
            break;
        case 0x02:
            r->h.al = m.kbd.shift_flags();
            break;
        case 0x12: {
            const uint8_t f18 = m.bda8(0x18), f96 = m.bda8(0x96);
            r->h.al = m.kbd.shift_flags();
            r->h.ah = static_cast<uint8_t>((f18 & 0x73) | (f96 & 0x0C) | ((f18 & 0x04) << 5));
            break;
        }
        case 0x03:
            if (r->h.al == 0x05) {
                m.kbd.set_typematic_off(false);
                m.kbd.set_typematic(static_cast<uint8_t>((r->h.bh & 3) << 5 | (r->h.bl & 0x1F)));
            } else if (r->h.al == 0x00) {
                m.kbd.set_typematic_off(false);
                m.kbd.set_typematic(0x2B);
            } else if (r->h.al == 0x04) {
                m.kbd.set_typematic_off(true);
            }
            break;
        case 0x05: {
            m.kbd.bios_store(r->x.cx);
            r->h.al = 0;
            break;
        }
        default:
            break;
    }
}

}  // namespace pc
