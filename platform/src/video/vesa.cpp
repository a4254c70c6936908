// SuperVGA extension of the VGA adapter: the card's profile, its VESA modes, the 64 KiB bank
// window at A000h and the display start.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "video/vga.h"

namespace pc {

namespace {

// Succeeds only when the whole string is a number: strtoul stops at the first character it can't
// use, so "12x" leaves end on the 'x' and fails. Base 0 takes the radix from the prefix, "0x" for
// hex and a leading "0" for octal.
bool parse_number(const std::string& s, int base, unsigned long* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    *out = std::strtoul(s.c_str(), &end, base);
    return end && *end == '\0';
}

// Takes the string by value because the K or M suffix is popped off before the digits are parsed.
bool parse_memory(std::string s, uint32_t* out) {
    unsigned long mult = 1;
    if (!s.empty()) {
        char u = static_cast<char>(std::toupper(static_cast<unsigned char>(s.back())));
        if (u == 'K' || u == 'M') {
            mult = u == 'K' ? 1024 : 1024 * 1024;
            s.pop_back();
        }
    }
    unsigned long v;
    // Dividing the limit by mult, rather than multiplying v first, keeps the product below from
    // overflowing.
    if (!parse_number(s, 0, &v) || v == 0 || v > Vga::kMaxVram / mult) return false;
    v *= mult;
    // Anything under 64 KiB is refused. "512K" becomes 512 * 1024 = 524288 and passes.
    if (v < 0x10000) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// "0x0102", "102" (hex) or "1.2".
bool parse_version(const std::string& s, uint16_t* out) {
    size_t dot = s.find('.');
    unsigned long major, minor;
    // The dotted form is packed as BCD, one decimal digit per nibble: "1.2" gives 0x0102 and
    // "1.10" gives 0x0110.
    if (dot != std::string::npos) {
        if (!parse_number(s.substr(0, dot), 10, &major) ||
            !parse_number(s.substr(dot + 1), 10, &minor) || major > 99 || minor > 99)
            return false;
        *out = static_cast<uint16_t>((major / 10) << 12 | (major % 10) << 8 | (minor / 10) << 4 |
                                     (minor % 10));
        return true;
    }
    if (!parse_number(s, 16, &major) || major > 0xFFFF) return false;
    *out = static_cast<uint16_t>(major);
    return true;
}

}  // namespace

// Builds the result in a local profile and copies it to *out only on success, so a bad setting
// leaves *out untouched and puts the reason in *err. A null or empty setting yields the default
// profile.
bool VesaProfile::parse(const char* setting, VesaProfile* out, std::string* err) {
    VesaProfile p;
    std::string s = setting ? setting : "";
    if (s == "none") {
        p.present = false;
        *out = p;
        return true;
    }
    std::string key;  // the key a value without "key=" continues (only "without")
    size_t pos = 0;
    while (pos <= s.size() && !s.empty()) {
        size_t comma = s.find(',', pos);
        std::string item =
            s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        // Moving past the end after the last item stops the loop; a trailing comma gives one more,
        // empty item, which is skipped.
        pos = comma == std::string::npos ? s.size() + 1 : comma + 1;
        if (item.empty()) continue;
        std::string value = item;
        size_t eq = item.find('=');
        // key outlives the iteration, so "without=101,103" excludes both modes: "103" has no '='
        // and is read under the previous key.
        if (eq != std::string::npos) {
            key = item.substr(0, eq);
            value = item.substr(eq + 1);
        } else if (key != "without") {
            *err = "PC_VESA: expected key=value, got \"" + item + "\"";
            return false;
        }
        if (key == "version") {
            if (!parse_version(value, &p.version)) {
                *err = "PC_VESA: bad version \"" + value + "\"";
                return false;
            }
        } else if (key == "memory") {
            if (!parse_memory(value, &p.memory_bytes)) {
                *err = "PC_VESA: bad memory size \"" + value + "\" (64K to 16M, e.g. 512K, 1M)";
                return false;
            }
        } else if (key == "without") {
            unsigned long mode;
            if (!parse_number(value, 16, &mode) || mode > 0xFFFF) {
                *err = "PC_VESA: bad mode number \"" + value + "\"";
                return false;
            }
            p.without.push_back(static_cast<uint16_t>(mode));
        } else {
            *err = "PC_VESA: unknown setting \"" + key + "\" (none, version=, memory=, without=)";
            return false;
        }
    }
    *out = p;
    return true;
}

const std::vector<Vga::VesaModeInfo>& Vga::vesa_modes() {
    static const std::vector<VesaModeInfo> modes = {
        {0x100, 640, 400, 8, 640, 4},   {0x101, 640, 480, 8, 640, 4},
        {0x103, 800, 600, 8, 800, 4},   {0x105, 1024, 768, 8, 1024, 4},
        {0x10D, 320, 200, 15, 640, 6},  {0x110, 640, 480, 15, 1280, 6},
        {0x113, 800, 600, 15, 1600, 6}, {0x116, 1024, 768, 15, 2048, 6},
    };
    return modes;
}

// Only the low nine bits select the mode, so a request with flag bits such as 0x4101 finds 0x101.
// The pointer refers to the static table and stays valid.
const Vga::VesaModeInfo* Vga::vesa_mode_info(uint16_t mode) {
    for (const VesaModeInfo& m : vesa_modes())
        if (m.number == (mode & 0x1FF)) return &m;
    return nullptr;
}

bool Vga::vesa_has_mode(uint16_t mode) const {
    if (!profile_.present || !vesa_mode_info(mode)) return false;
    // The direct-colour modes from 10Dh on came with VBE 1.2.
    if (profile_.version < 0x0102 && (mode & 0x1FF) >= 0x10D) return false;
    return std::find(profile_.without.begin(), profile_.without.end(), mode & 0x1FF) ==
           profile_.without.end();
}

// Counts whole screens at the mode's standard line length, not the current pitch_. With 512 KiB,
// 0x101 needs 307200 bytes and gets one page; 0x105 needs 786432 and gets 0, which makes
// vesa_set_mode() refuse it.
uint32_t Vga::vesa_pages(uint16_t mode) const {
    const VesaModeInfo* info = vesa_mode_info(mode);
    if (!info || !profile_.present) return 0;
    uint32_t page = static_cast<uint32_t>(info->bytes_per_line) * info->height;
    return std::min<uint32_t>(profile_.memory_bytes, vram_size()) / page;
}

bool Vga::vesa_set_mode(uint16_t mode, bool clear) {
    mode &= 0x1FF;
    // Both checks come before any state changes, so a refused mode leaves the current one running.
    // They also guarantee that the table lookup below isn't null.
    if (!vesa_has_mode(mode) || vesa_pages(mode) == 0) return false;
    // The card runs its SuperVGA modes on top of the standard 256-colour set-up (DAC included).
    set_standard_mode(0x13, false);
    vesa_mode_ = mode;
    pitch_ = static_cast<uint32_t>(vesa_mode_info(mode)->bytes_per_line);
    update_path();
    if (clear)
        std::fill(vram_.begin(),
                  vram_.begin() + std::min<uint32_t>(profile_.memory_bytes, vram_size()), 0);
    return true;
}

void Vga::vesa_set_bank(uint32_t bank) {
    // The cap comes from kMaxVram, not from the profile's memory_bytes.
    bank_ = std::min<uint32_t>(bank, kMaxVram / kPlaneSize);
}

void Vga::vesa_set_display_start(uint32_t x, uint32_t y) {
    disp_x_ = x;
    disp_y_ = y;
}

void Vga::vesa_get_display_start(uint32_t* x, uint32_t* y) const {
    *x = disp_x_;
    *y = disp_y_;
}

uint32_t Vga::vesa_max_pitch() const {
    const VesaModeInfo* info = vesa_mode_info(vesa_mode_);
    if (!vesa_mode_ || !info) return 0;
    const uint32_t mem = std::min<uint32_t>(profile_.memory_bytes, vram_size());
    // The longest line that still fits the mode's full height in memory, rounded down to a
    // multiple of 8. For 0x101 with 512 KiB, 524288 / 480 = 1092 becomes 1088.
    return std::min<uint32_t>(mem / static_cast<uint32_t>(info->height), 0xFFFF) & ~7u;
}

bool Vga::vesa_set_pitch(uint32_t bytes) {
    const VesaModeInfo* info = vesa_mode_info(vesa_mode_);
    if (!vesa_mode_ || !info) return false;
    // Rounds up to a multiple of 8, so 1001 becomes 1008; the 64-bit sum keeps a request near
    // 0xFFFFFFFF from wrapping to a small value.
    const uint64_t rounded = (static_cast<uint64_t>(bytes) + 7) & ~7ull;
    // The line must hold at least the visible pixels, at one byte each for 8 bpp and two for the
    // 15 bpp modes. A refused length leaves pitch_ as it was.
    const uint32_t shown = static_cast<uint32_t>(info->width * (info->bpp == 8 ? 1 : 2));
    if (rounded < shown || rounded > vesa_max_pitch()) return false;
    pitch_ = static_cast<uint32_t>(rounded);
    return true;
}

}  // namespace pc
