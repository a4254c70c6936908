// Terminal input to PC scan codes (set 1).
//
// Legacy sequences: CSI/SS3 cursor and function keys with the xterm modifier parameter
// (1 + Shift 1, Alt 2, Ctrl 4), CSI n ~ editing and function keys (xterm, rxvt and the Linux
// console), SS3 keypad keys, ESC + key for Alt, control bytes for Ctrl+letters (Ctrl+C too: the
// program decides what it means, as on the PC). Each becomes a press, with the modifiers
// pressed before it so the BIOS shift flags follow; its release (modifiers last) is left to the
// machine to give once the program has seen the key, or, for a key the terminal repeats, comes
// when the repeats stop.
//
// The kitty keyboard protocol (flags 1|2|8: every key as CSI code;mods:event u, with press,
// repeat and release) gives the real key transitions, modifiers included; repeats are dropped
// because the machine's keyboard makes its own.
#include "host/term_input.h"

#include <cstdlib>

#include "input/keyboard.h"

namespace pc::term {

namespace {

constexpr int kShift = 1, kAlt = 2, kCtrl = 4;

void push(std::vector<HostEvent>& out, Key k, bool down, bool repeat = false,
          bool after_seen = false) {
    HostEvent e{HostEvent::Kind::Key, k.code, k.ext, down};
    e.repeat = repeat;
    e.after_seen = after_seen;
    out.push_back(e);
}

const Key kShiftKey{0x2A}, kCtrlKey{0x1D}, kAltKey{0x38};

// Splits "a;b:c;d" into numbers: fields by ';', subfields by ':'. Missing numbers are -1.
struct Params {
    int v[6][3];
    int n = 0;
    explicit Params(std::string_view s) {
        for (auto& f : v)
            for (int& x : f) x = -1;
        int field = 0, sub = 0;
        bool any = false;
        for (char c : s) {
            if (c >= '0' && c <= '9') {
                if (field < 6 && sub < 3) {
                    int& x = v[field][sub];
                    x = (x < 0 ? 0 : x) * 10 + (c - '0');
                    if (x > 10'000'000) x = 10'000'000;
                }
                any = true;
            } else if (c == ';') {
                ++field;
                sub = 0;
                any = true;
            } else if (c == ':') {
                ++sub;
            }
        }
        n = any ? field + 1 : 0;
    }
    int get(int field, int sub, int dflt) const {
        if (field >= 6 || sub >= 3) return dflt;
        return v[field][sub] < 0 ? dflt : v[field][sub];
    }
};

// The xterm modifier parameter (1 + bits) as our bits.
int mods_of(int param) {
    if (param <= 1) return 0;
    int m = param - 1;
    return (m & 1 ? kShift : 0) | (m & 2 ? kAlt : 0) | (m & 4 ? kCtrl : 0);
}

Key char_key(uint32_t c, bool* shifted) {
    KeyCode k;
    *shifted = false;
    if (c == 27) return {0x01};
    if (c == 13) return {0x1C};
    if (c == 127 || c == 8) return {0x0E};
    if (c < 128 && key_for_char(static_cast<char>(c), &k)) {
        *shifted = k.shift;
        return {k.scancode, k.extended};
    }
    return {};
}

// CSI n ~ keys.
Key tilde_key(int n) {
    switch (n) {
        case 1:
        case 7:
            return {0x47, true};  // Home
        case 2:
            return {0x52, true};  // Insert
        case 3:
            return {0x53, true};  // Delete
        case 4:
        case 8:
            return {0x4F, true};  // End
        case 5:
            return {0x49, true};  // Page Up
        case 6:
            return {0x51, true};  // Page Down
        case 11:
            return {0x3B};  // F1-F4 (rxvt, old xterm)
        case 12:
            return {0x3C};
        case 13:
            return {0x3D};
        case 14:
            return {0x3E};
        case 15:
            return {0x3F};  // F5
        case 17:
            return {0x40};
        case 18:
            return {0x41};
        case 19:
            return {0x42};
        case 20:
            return {0x43};
        case 21:
            return {0x44};  // F10
        case 23:
            return {0x57};  // F11
        case 24:
            return {0x58};  // F12
        default:
            return {};
    }
}

// CSI/SS3 final letters: cursor keys, Home/End, F1-F4, the keypad's middle key.
Key letter_key(char c) {
    switch (c) {
        case 'A':
            return {0x48, true};
        case 'B':
            return {0x50, true};
        case 'C':
            return {0x4D, true};
        case 'D':
            return {0x4B, true};
        case 'H':
            return {0x47, true};
        case 'F':
            return {0x4F, true};
        case 'E':
            return {0x4C};  // keypad 5
        case 'P':
            return {0x3B};
        case 'Q':
            return {0x3C};
        case 'R':
            return {0x3D};
        case 'S':
            return {0x3E};
        default:
            return {};
    }
}

// The keypad's 0-9.
constexpr uint8_t kKeypadDigits[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};

// SS3 keypad keys (application keypad mode).
Key keypad_key(char c) {
    if (c >= 'p' && c <= 'y') return {kKeypadDigits[c - 'p']};
    switch (c) {
        case 'M':
            return {0x1C, true};  // Enter
        case 'k':
            return {0x4E};  // +
        case 'm':
            return {0x4A};  // -
        case 'j':
            return {0x37};  // *
        case 'o':
            return {0x35, true};  // /
        case 'n':
            return {0x53};  // .
        default:
            return {};
    }
}

// The kitty protocol's numbers for keys without a character.
Key kitty_functional(uint32_t code) {
    if (code >= 57399 && code <= 57408) return {kKeypadDigits[code - 57399]};
    switch (code) {
        case 9:
            return {0x0F};
        case 32:
            return {0x39};
        case 57358:
            return {0x3A};  // Caps Lock
        case 57359:
            return {0x46};  // Scroll Lock
        case 57360:
            return {0x45};  // Num Lock
        case 57409:
            return {0x53};  // keypad .
        case 57410:
            return {0x35, true};
        case 57411:
            return {0x37};
        case 57412:
            return {0x4A};
        case 57413:
            return {0x4E};
        case 57414:
            return {0x1C, true};
        case 57417:
            return {0x4B};  // keypad arrows and the rest, as the keypad keys
        case 57418:
            return {0x4D};
        case 57419:
            return {0x48};
        case 57420:
            return {0x50};
        case 57421:
            return {0x49};
        case 57422:
            return {0x51};
        case 57423:
            return {0x47};
        case 57424:
            return {0x4F};
        case 57425:
            return {0x52};
        case 57426:
            return {0x53};
        case 57427:
            return {0x4C};
        case 57441:
            return {0x2A};  // left Shift
        case 57442:
            return {0x1D};  // left Ctrl
        case 57443:
            return {0x38};  // left Alt
        case 57447:
            return {0x36};  // right Shift
        case 57448:
            return {0x1D, true};  // right Ctrl
        case 57449:
            return {0x38, true};  // right Alt (AltGr)
        default:
            return {};
    }
}

// A CSI u key: a functional key's number or a character.
Key code_key(uint32_t code) {
    Key k = kitty_functional(code);
    if (k.code) return k;
    bool shifted;
    return char_key(code, &shifted);
}

}  // namespace

void KeyDecoder::typed(Key k, int mods, std::vector<HostEvent>& out) {
    if (!k.code) return;
    if (held_ && k == held_key_ && mods == held_mods_) {
        // The terminal repeats the key it holds.
        push(out, k, true, true);
        const int64_t gap = now_ - held_last_ns_;
        held_last_ns_ = now_;
        held_release_ns_ = now_ + gap + gap / 2 + 15'000'000;
        return;
    }
    if (held_) let_go(out);
    const bool again = k == last_key_ && mods == last_mods_ && last_ns_ != INT64_MIN &&
                       now_ - last_ns_ <= kRepeatGapNs;
    if (mods & kCtrl) push(out, kCtrlKey, true);
    if (mods & kAlt) push(out, kAltKey, true);
    if (mods & kShift) push(out, kShiftKey, true);
    push(out, k, true);
    held_key_ = k;
    held_mods_ = mods;
    if (again) {
        // Soon again: it is held, and this was its first repeat.
        const int64_t gap = now_ - last_ns_;
        held_ = true;
        held_last_ns_ = now_;
        held_release_ns_ = now_ + gap + gap / 2 + 15'000'000;
    } else {
        held_ = true;
        let_go(out);
    }
    last_key_ = k;
    last_mods_ = mods;
    last_ns_ = now_;
}

void KeyDecoder::let_go(std::vector<HostEvent>& out) {
    if (!held_) return;
    held_ = false;
    push(out, held_key_, false, false, true);
    if (held_mods_ & kShift) push(out, kShiftKey, false, false, true);
    if (held_mods_ & kAlt) push(out, kAltKey, false, false, true);
    if (held_mods_ & kCtrl) push(out, kCtrlKey, false, false, true);
}

void KeyDecoder::tick(int64_t now, std::vector<HostEvent>& out) {
    if (held_ && now >= held_release_ns_) let_go(out);
}

void KeyDecoder::feed(std::string_view bytes, std::vector<HostEvent>& out, int64_t now) {
    now_ = now;
    tick(now, out);
    buf_.append(bytes);
    size_t pos = 0;
    while (pos < buf_.size()) {
        size_t used = decode(std::string_view(buf_).substr(pos), false, out);
        if (used == 0) break;
        pos += used;
    }
    buf_.erase(0, pos);
    // A runaway sequence (a string without its terminator) is dropped, not kept forever.
    if (buf_.size() > 4096) buf_.clear();
}

void KeyDecoder::flush(std::vector<HostEvent>& out, int64_t now) {
    now_ = now;
    size_t pos = 0;
    while (pos < buf_.size()) pos += decode(std::string_view(buf_).substr(pos), true, out);
    buf_.clear();
}

void KeyDecoder::text_byte(uint8_t c, bool alt, std::vector<HostEvent>& out) {
    int mods = alt ? kAlt : 0;
    if (c == 13 || c == 10) return typed({0x1C}, mods, out);
    if (c == 9) return typed({0x0F}, mods, out);
    if (c == 8 || c == 127) return typed({0x0E}, mods, out);
    if (c == 27) return typed({0x01}, mods, out);
    if (c == 0) return typed({0x03}, mods | kCtrl, out);  // Ctrl+Space / Ctrl+2
    if (c >= 1 && c <= 26) {
        bool shifted;
        return typed(char_key('a' + c - 1, &shifted), mods | kCtrl, out);
    }
    if (c >= 28 && c <= 31) {
        static const Key keys[4] = {{0x2B}, {0x1B}, {0x07}, {0x0C}};  // Ctrl+\ ] 6 -
        return typed(keys[c - 28], mods | kCtrl, out);
    }
    if (c >= 32 && c < 127) {
        bool shifted;
        Key k = char_key(c, &shifted);
        return typed(k, mods | (shifted ? kShift : 0), out);
    }
    // Other bytes (UTF-8 text) have no key on the PC keyboard.
}

size_t KeyDecoder::decode(std::string_view s, bool final, std::vector<HostEvent>& out) {
    const uint8_t c0 = static_cast<uint8_t>(s[0]);
    if (c0 != 0x1B) {
        text_byte(c0, false, out);
        return 1;
    }
    if (s.size() < 2) {
        if (!final) return 0;
        text_byte(0x1B, false, out);
        return 1;
    }
    const char c1 = s[1];
    if (c1 == '[') {
        // CSI: parameter bytes, intermediate bytes, a final byte.
        size_t i = 2;
        // The Linux console's F1-F5: CSI [ A..E.
        if (i < s.size() && s[i] == '[') {
            if (i + 1 >= s.size()) return final ? s.size() : 0;
            char f = s[i + 1];
            if (f >= 'A' && f <= 'E') typed(Key{static_cast<uint8_t>(0x3B + (f - 'A'))}, 0, out);
            return i + 2;
        }
        while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3F) ++i;
        char inter = 0;
        while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F) inter = s[i++];
        if (i >= s.size()) return final ? s.size() : 0;
        const char fin = s[i];
        if (fin < 0x40 || fin > 0x7E) return i;  // malformed: dropped up to the odd byte
        csi(s.substr(2, i - 2), inter, fin, out);
        return i + 1;
    }
    if (c1 == 'O') {
        if (s.size() < 3) {
            if (!final) return 0;
            typed({0x18}, kAlt, out);  // Alt+O
            return 2;
        }
        // SS3 with a modifier digit (some terminals: ESC O 5 A).
        size_t i = 2;
        int mods = 0;
        if (s[i] >= '0' && s[i] <= '9') {
            mods = mods_of(s[i] - '0');
            if (++i >= s.size()) return final ? s.size() : 0;
        }
        ss3(s[i], mods, out);
        return i + 1;
    }
    if (c1 == '_' || c1 == 'P' || c1 == ']') {
        // A string (APC, DCS, OSC) up to ST or BEL: replies, never keys.
        size_t end = std::string_view::npos;
        size_t len = 0;
        for (size_t i = 2; i < s.size(); ++i) {
            if (s[i] == 0x07) {
                end = i;
                len = i + 1;
                break;
            }
            if (s[i] == 0x1B && i + 1 < s.size() && s[i + 1] == '\\') {
                end = i;
                len = i + 2;
                break;
            }
        }
        if (end == std::string_view::npos) return final ? s.size() : 0;
        std::string_view body = s.substr(2, end - 2);
        // The pen read back (DECRQSS "m"): a terminal without direct colour gives its
        // nearest palette colour or drops it.
        if (c1 == 'P' && body.substr(0, 3) == "1$r" &&
            (body.find("38:2:") != std::string_view::npos ||
             body.find("38;2;") != std::string_view::npos))
            replies.direct_color = true;
        if (c1 == 'P' && body.substr(0, 2) == ">|")
            replies.version = std::string(body.substr(2, 64));
        if (c1 == '_' && body.size() >= 1 && body[0] == 'G') {
            size_t semi = body.find(';');
            if (semi != std::string_view::npos && body.substr(semi + 1).substr(0, 2) == "OK")
                replies.kitty_graphics = true;
        }
        return len;
    }
    // ESC + a byte: Alt with that key.
    text_byte(static_cast<uint8_t>(c1), true, out);
    return 2;
}

void KeyDecoder::ss3(char c, int mods, std::vector<HostEvent>& out) {
    Key k = letter_key(c);
    if (!k.code) k = keypad_key(c);
    typed(k, mods, out);
}

void KeyDecoder::csi(std::string_view params, char inter, char fin, std::vector<HostEvent>& out) {
    const char priv = !params.empty() && (params[0] == '?' || params[0] == '>' ||
                                          params[0] == '<' || params[0] == '=')
                          ? params[0]
                          : 0;
    Params p(priv ? params.substr(1) : params);
    if (priv == '?') {
        if (fin == 'c') {
            replies.device_attributes = true;
            for (int f = 1; f < p.n && f < 6; ++f)
                if (p.get(f, 0, -1) == 4) replies.sixel = true;
        } else if (fin == 'u') {
            replies.kitty_keyboard = p.get(0, 0, 0);
        } else if (fin == 'y' && inter == '$') {
            int state = p.get(1, 0, 0);
            if (p.get(0, 0, 0) == 2026 && (state == 1 || state == 2))
                replies.synchronized_output = true;
        }
        return;
    }
    if (priv) return;
    if (fin == 't') {
        if (p.get(0, 0, 0) == 6) {
            replies.cell_height = p.get(1, 0, 0);
            replies.cell_width = p.get(2, 0, 0);
        }
        return;
    }
    if (inter) return;
    const int mods = mods_of(p.get(1, 0, 1));
    const int event = p.get(1, 1, 1);  // kitty: 1 press, 2 repeat, 3 release
    Key k;
    if (fin == 'u') {
        k = code_key(static_cast<uint32_t>(p.get(0, 0, 0)));
    } else if (fin == '~') {
        k = tilde_key(p.get(0, 0, 0));
    } else if (fin == 'Z') {
        k = {0x0F};  // Shift+Tab
        if (!kitty_) return typed(k, mods | kShift, out);
    } else if (fin == 'R' && p.n >= 2 && p.get(0, 0, 1) != 1) {
        return;  // a cursor position report, not F3
    } else {
        k = letter_key(fin);
    }
    if (!k.code) return;
    if (kitty_) {
        // Ctrl+Z stops the job, as the terminal's own Ctrl+Z does without the protocol.
        if (fin == 'u' && p.get(0, 0, 0) == 'z' && mods == kCtrl) {
            if (event == 1) suspend_ = true;
            return;
        }
        if (event == 2) return;
        push(out, k, event != 3);
        return;
    }
    typed(k, mods, out);  // CSI u too, from a terminal that uses it for some keys only
}

}  // namespace pc::term
