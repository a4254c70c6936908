// A file as ORMVIEW shows it, decoded by the viewer's own interpreter: its text view as a
// picture, its graphic views drawn by their own row drawing on a machine of their own.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "../ansi/ansi.h"
#include "../common/picture.h"
#include "../common/sauce.h"
#include "../common/settings.h"
#include "../render/palette.h"
#include "../render/strip.h"
#include "art.h"

namespace ormview::art {

namespace {

// Decodes the file into the viewer's picture buffer; false when the interpreter refuses it.
bool translate(const uint8_t* data, size_t size, std::string* error) {
    // The viewer reads a file in two halves of 64000 bytes and never looks further.
    constexpr size_t kHalf = 64000;
    // Nor does it decode a SAUCE record.
    struct Mem {
        const uint8_t* data;
        size_t size;
    } mem{data, size};
    // Refuses any range not wholly inside the file, so memcpy never runs past the buffer; the sign
    // is tested first because a negative offset would turn huge in the unsigned sum.
    auto read = [](void* ctx, long offset, void* buf, unsigned n) {
        const Mem& m = *static_cast<Mem*>(ctx);
        if (offset < 0 || static_cast<size_t>(offset) + n > m.size) return false;
        std::memcpy(buf, m.data + offset, n);
        return true;
    };
    // Everything below counts from the end of the art, not of the file, so a trailing record is
    // never drawn as text.
    const size_t art = static_cast<size_t>(sauce_art_end(static_cast<long>(size), read, &mem));
    const uint16_t l1 = static_cast<uint16_t>(std::min(art, kHalf));
    // Both lengths fit 16 bits because each is capped at 64000: 100000 bytes of art give 64000 and
    // 36000, while 130000 give 64000 twice and the last 2000 bytes are dropped.
    const uint16_t l2 = static_cast<uint16_t>(art > kHalf ? std::min(art - kHalf, kHalf) : 0);
    // Each file is shown as the first of a fresh run: the saved cursor, which the interpreter
    // keeps from one decode to the next, starts at (0, 0) (the title and help save none).
    oldx = oldy = 0;
    // With no second half the pointer is null rather than one beyond the data. The results land in
    // globals (charbuf, attrbuf, bottom_row, bad_ansi), which the callers read afterwards.
    translate_ansi(data, l2 ? data + kHalf : nullptr, l1, l2);
    if (bad_ansi) {
        *error = "the ANSI has unknown codes in it (ORMVIEW cannot translate it)";
        return false;
    }
    return true;
}

}  // namespace

// Checks the row count, runs translate(), then copies the global cell buffers into pic, so a later
// decode cannot change the picture. On failure pic is left untouched and *error says why.
bool decode_ormview(const uint8_t* data, size_t size, int screen_rows, Picture* pic,
                    std::string* error) {
    if (screen_rows != 25 && screen_rows != 50) {
        *error = "the text view has 25 or 50 rows";
        return false;
    }
    if (!translate(data, size, error)) return false;
    // bottom_row is an index, hence the + 1, and a short file is padded to a full screen: with 25
    // screen rows, bottom_row 9 gives 25 rows and bottom_row 99 gives 100.
    const int rows = std::max<int>(bottom_row + 1, screen_rows);
    pic->width = kPicCols;
    pic->height = rows;
    pic->chars.assign(charbuf, charbuf + rows * kPicCols);
    pic->attrs.assign(attrbuf, attrbuf + rows * kPicCols);
    pic->palette = vga_palette();
    pic->font = rom_font(screen_rows == 25 ? RomFont::Vga8x16 : RomFont::Vga8x8);
    pic->letter_spacing = 9;
    pic->aspect = 0;
    pic->ice = true;  // the viewer starts with ExColor on: bit 7 is an intense background
    pic->font_name.clear();
    return true;
}

namespace {

// Ties a view and resolution that may be asked for to the number stored in display_mode before
// drawing.
struct ModeSlot {
    View view;
    ViewMode mode;
    int display_mode;  // the viewer's setting for the mode (the full-screen view has none)
};

// Each view and mode pair occurs once, so a lookup has at most one answer. view_modes() hands the
// modes out in this order.
const ModeSlot kSlots[] = {
    {View::Compact, {320, 200}, 2},    {View::Compact, {640, 400}, 3},
    {View::Compact, {640, 480}, 4},    {View::Compact, {800, 600}, 5},
    {View::Compact, {1024, 768}, 6},   {View::Fullscreen, {640, 400}, 0},
    {View::Fullscreen, {640, 480}, 0}, {View::Hicolor, {320, 200}, 7},
    {View::Hicolor, {640, 480}, 8},    {View::Hicolor, {800, 600}, 9},
    {View::Hicolor, {1024, 768}, 10},
};

// Widens 0..31 to 0..255 by repeating the top three bits below the five, so both ends are exact:
// 31 gives 248 | 7 = 255, 16 gives 128 | 4 = 132, and 0 stays 0.
uint8_t expand5(int v) {
    return static_cast<uint8_t>((v << 3) | (v >> 2));
}

}  // namespace

// Settles how many text rows a view uses: rows == 0 asks for the default, other values must be
// ones the view supports. It returns 0 with *error set on refusal, so 0 is never a valid result.
int view_lines(View view, ViewMode mode, int rows, std::string* error) {
    const bool offered = std::any_of(std::begin(kSlots), std::end(kSlots), [&](const ModeSlot& s) {
        return s.view == view && s.mode == mode;
    });
    if (!offered) {
        *error = "the view has no " + std::to_string(mode.width) + "x" +
                 std::to_string(mode.height) + " mode";
        return 0;
    }
    // This has to precede the general 25 or 50 rule at the end, which would refuse 60 rows.
    if (view == View::Fullscreen && mode.height == 480) {
        if (rows == 0 || rows == 60) return 60;
        *error = "the full-screen view has 60 rows at 640x480";
        return 0;
    }
    if (view == View::Hicolor) {
        if (rows == 0 || rows == 25) return 25;
        *error = "the 32k-colour view draws two pixel rows for each text row (25 rows)";
        return 0;
    }
    if (rows == 0 || rows == 25 || rows == 50) return rows == 0 ? 25 : rows;
    *error = "the " + std::string(view == View::Compact ? "compacted" : "full-screen") +
             " view has 25 or 50 rows at " + std::to_string(mode.width) + "x" +
             std::to_string(mode.height);
    return 0;
}

std::vector<ViewMode> view_modes(View view) {
    std::vector<ViewMode> out;
    for (const ModeSlot& s : kSlots) {
        if (s.view == view) out.push_back(s.mode);
    }
    return out;
}

// Validates the request, decodes the file, then lets the view's strip function draw from the
// decoded globals under settings made for this call. The strip becomes an indexed image when its
// colours fit 256 entries, otherwise an RGB one. It works through plain globals such as pixelbuf,
// so two calls must not overlap.
bool render_view(const uint8_t* data, size_t size, View view, ViewMode mode, int rows, bool ice,
                 ViewImage* out, std::string* error) {
    const int lines = view_lines(view, mode, rows, error);
    if (lines == 0) return false;
    // The search cannot come back empty: view_lines() has already refused pairs that are not in
    // the table.
    const ModeSlot* slot = nullptr;
    for (const ModeSlot& s : kSlots) {
        if (s.view == view && s.mode == mode) slot = &s;
    }

    if (!translate(data, size, error)) return false;
    ViewStrip strip;
    {
        // The drawing gets a zeroed buffer of its own through the global pointer, and the previous
        // pointer is kept to be put back.
        std::vector<uint8_t> buffer(64000);
        uint8_t* const saved = pixelbuf;
        pixelbuf = buffer.data();
        // The reset comes before the assignments below, so whatever it changes, the values chosen
        // for this call are the ones in force while drawing.
        reset_settings();
        excolor = ice ? 1 : 0;
        // aspect_ratio receives the row count here, slot 0 for the compacted view and slot 1 for
        // the full screen. The 32k-colour view needs none, its rows being fixed at 25.
        switch (view) {
            case View::Compact:
                fullscreen = 0;
                display_mode = static_cast<int16_t>(slot->display_mode);
                aspect_ratio[0] = static_cast<int16_t>(lines);
                compact_strip(mode.width, &strip);
                break;
            case View::Fullscreen:
                fullscreen = 1;
                fs_mode = 1;
                aspect_ratio[1] = static_cast<int16_t>(lines);
                // No mode is passed: the row count set above tells the two resolutions apart, as
                // 60 occurs only at 640x480.
                fullscreen_strip(&strip);
                break;
            case View::Hicolor:
                fullscreen = 0;
                display_mode = static_cast<int16_t>(slot->display_mode);
                hicolor_strip(mode.width, &strip);
                break;
        }
        // Must happen before the block ends, since buffer is freed there and pixelbuf would be
        // left dangling.
        pixelbuf = saved;
    }

    *out = ViewImage{};
    const size_t n = strip.pixels.size();
    // Without direct colour the strip's pixels are indexes into the global palette, whose entries
    // are widened by dac8().
    if (!strip.direct) {
        Image& img = out->indexed;
        img.width = strip.width;
        img.height = strip.height;
        for (int i = 0; i < palette_count; ++i) {
            img.palette.push_back(
                {dac8(palette[i].red), dac8(palette[i].green), dac8(palette[i].blue)});
        }
        // Keeps at least one entry, so index 0 has a colour even when palette_count is 0.
        if (img.palette.empty()) img.palette.push_back({});
        img.pixels.resize(n);
        for (size_t i = 0; i < n; ++i) img.pixels[i] = static_cast<uint8_t>(strip.pixels[i]);
        return true;
    }
    // Red sits in bits 10 to 14, green in 5 to 9 and blue in 0 to 4: 0x7C00 becomes (255, 0, 0).
    auto rgb_of = [](uint16_t w) {
        return Rgb{expand5((w >> 10) & 31), expand5((w >> 5) & 31), expand5(w & 31)};
    };
    // The 15-bit words in order of appearance, while there are at most 256.
    std::vector<int16_t> index(1 << 16, -1);
    std::vector<Rgb> colours;
    // The scan gives up once a 257th colour is stored, as that already rules out byte indexes.
    for (size_t i = 0; i < n && colours.size() <= 256; ++i) {
        int16_t& k = index[strip.pixels[i]];
        if (k < 0) {
            k = static_cast<int16_t>(colours.size());
            colours.push_back(rgb_of(strip.pixels[i]));
        }
    }
    // Getting here with 256 or fewer means the scan reached the last pixel, so every word used has
    // an index from 0 to 255 and the narrowing below loses nothing.
    if (colours.size() <= 256) {
        Image& img = out->indexed;
        img.width = strip.width;
        img.height = strip.height;
        img.palette = std::move(colours);
        img.pixels.resize(n);
        for (size_t i = 0; i < n; ++i) img.pixels[i] = static_cast<uint8_t>(index[strip.pixels[i]]);
        return true;
    }
    // Too many colours for a palette: three bytes per pixel, with out->indexed left as the reset
    // above made it.
    RgbImage& img = out->rgb;
    img.width = strip.width;
    img.height = strip.height;
    img.pixels.resize(n * 3);
    for (size_t i = 0; i < n; ++i) {
        const Rgb c = rgb_of(strip.pixels[i]);
        img.pixels[3 * i] = c.r;
        img.pixels[3 * i + 1] = c.g;
        img.pixels[3 * i + 2] = c.b;
    }
    return true;
}

}  // namespace ormview::art
