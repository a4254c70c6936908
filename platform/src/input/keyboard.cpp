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

void Keyboard::press(uint8_t scancode, bool extended, int64_t t) {
    for (const Held& h : held_)
        if (h.scancode == scancode && h.extended == extended) return;  // already down
    held_.push_back({scancode, extended, t + kTypematicDelayNs});
    queue(scancode, extended, true);
}

void Keyboard::release(uint8_t scancode, bool extended, int64_t t) {
    (void)t;
    auto it = std::find_if(held_.begin(), held_.end(), [&](const Held& h) {
        return h.scancode == scancode && h.extended == extended;
    });
    if (it == held_.end()) return;
    held_.erase(it);
    queue(scancode, extended, false);
}

void Keyboard::release_all(int64_t t) {
    while (!held_.empty()) release(held_.back().scancode, held_.back().extended, t);
}

void Keyboard::tick(int64_t t) {
    // Only the key pressed last repeats.
    if (held_.empty()) return;
    Held& h = held_.back();
    if (h.next_ns > t) return;
    // A host that stalled does not get a burst of repeats: at most a few catch up.
    if (t - h.next_ns > 4 * kTypematicPeriodNs) h.next_ns = t - 4 * kTypematicPeriodNs;
    while (h.next_ns <= t) {
        queue(h.scancode, h.extended, true);
        h.next_ns += kTypematicPeriodNs;
    }
}

int64_t Keyboard::next_repeat_ns() const {
    return held_.empty() ? INT64_MAX : held_.back().next_ns;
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

void Keyboard::bios_handle(uint8_t byte) {
    uint8_t flags = m_.bda8(0x17);
    if (byte == 0xE0) {
        e0_ = true;
        return;
    }
    bool ext = e0_;
    e0_ = false;
    bool up = byte & 0x80;
    uint8_t sc = byte & 0x7F;
    auto set_flag = [&](uint8_t bit, bool on) {
        flags = on ? (flags | bit) : (flags & ~bit);
        m_.set_bda8(0x17, flags);
    };
    switch (sc) {
        case 0x2A:
            if (!ext) set_flag(0x02, !up);  // E0 2A is the grey keys' fake shift
            return;
        case 0x36:
            set_flag(0x01, !up);
            return;
        case 0x1D:
            set_flag(0x04, !up);
            return;
        case 0x38:
            set_flag(0x08, !up);
            return;
        case 0x3A:
            if (!up) set_flag(0x40, !(flags & 0x40));
            return;
        case 0x45:
            return;
        case 0x46:
            // E0 46 is Ctrl+Break: the BIOS empties the buffer, notes the break at 0040:0071
            // and leaves the word 0000h for the program that reads the keyboard.
            if (ext && !up) {
                m_.set_bda16(kBufHead, m_.bda16(kBufTail));
                m_.set_bda8(0x71, static_cast<uint8_t>(m_.bda8(0x71) | 0x80));
                bios_store(0x0000);
            }
            return;
        default:
            break;
    }
    if (up) return;
    bool shift = flags & 0x03, ctrl = flags & 0x04, alt = flags & 0x08, caps = flags & 0x40;
    uint8_t ascii = 0, scan = sc;
    if (sc >= 0x3B && sc <= 0x44) {  // F1..F10
        scan = alt ? sc + 0x2D : ctrl ? sc + 0x23 : shift ? sc + 0x19 : sc;
    } else if (sc == 0x57 || sc == 0x58) {  // F11, F12
        scan = static_cast<uint8_t>((sc == 0x57 ? 0x85 : 0x86) + (alt     ? 6
                                                                  : ctrl  ? 4
                                                                  : shift ? 2
                                                                          : 0));
    } else if (sc >= 0x47 && sc <= 0x53 && sc != 0x4A && sc != 0x4E && sc != 0x4C) {
        // Cursor block (grey or keypad, Num Lock off).
        if (ctrl) {
            static const uint8_t ctrl_codes[13] = {0x77, 0x8D, 0x84, 0,    0x73, 0,   0x74,
                                                   0,    0x75, 0x91, 0x76, 0x92, 0x93};
            scan = ctrl_codes[sc - 0x47];
        }
    } else if (ext && sc == 0x1C) {
        ascii = ctrl ? 0x0A : 0x0D;
    } else if (ext && sc == 0x35) {
        ascii = '/';
    } else {
        switch (sc) {
            case 0x01:
                ascii = 0x1B;
                break;
            case 0x0E:
                ascii = ctrl ? 0x7F : 0x08;
                break;
            case 0x0F:
                ascii = shift ? 0 : 0x09;
                break;
            case 0x1C:
                ascii = ctrl ? 0x0A : 0x0D;
                break;
            case 0x37:
                ascii = '*';
                break;
            case 0x4A:
                ascii = '-';
                break;
            case 0x4E:
                ascii = '+';
                break;
            case 0x4C:
                ascii = '5';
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
    bios_store(static_cast<uint16_t>(scan << 8 | ascii));
}

// INT 16h.
void bios_int16(Machine& m, REGS* r) {
    uint16_t key = 0;
    switch (r->h.ah) {
        case 0x00:
        case 0x10:
            while (!m.kbd.bios_get(&key)) m.wait_until(INT64_MAX, WaitKind::Key, true);
            r->x.ax = key;
            break;
        case 0x01:
        case 0x11:
            m.poll_point();
            if (!m.kbd.bios_peek(&key) && !m.take_waited_since_key_test()) {
                m.wait_frame(WaitKind::Poll, false);
            }
            if (m.kbd.bios_peek(&key)) {
                r->x.ax = key;
                r->x.flags &= ~0x40;
            } else {
                r->x.flags |= 0x40;  // ZF: no key
            }
            m.take_waited_since_key_test();
            break;
        case 0x02:
        case 0x12:
            r->h.al = m.kbd.shift_flags();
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
