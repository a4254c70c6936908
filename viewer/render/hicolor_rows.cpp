// The 32k-colour view's drawing: each cell as two 15-bit colour words, row by row through the
// pixel writer.
#include "../ansi/ansi.h"
#include "../common/settings.h"
#include "hicolor.h"
#include "palette.h"
#include "strip.h"
#include "svga.h"

namespace ormview {

namespace {

// Characters drawn as background above foreground. The set differs from the one in compact_class:
// 169, 170 and 185 count only here, 183 and 200 only there.
bool lower_glyph(uint8_t ch) {
    switch (ch) {
        case 44:
        case 45:
        case 46:
        case 95:
        case 169:
        case 170:
        case 185:
        case 187:
        case 191:
        case 194:
        case 196:
        case 201:
        case 203:
        case 205:
        case 209:
        case 210:
        case 213:
        case 214:
        case 218:
        case 220:
            return true;
        default:
            return ch >= 97 && ch <= 122;
    }
}

uint16_t plain(int colour) {
    uint16_t w;
    promote15(&w, HIBASE[colour].red, HIBASE[colour].green, HIBASE[colour].blue);
    return w;
}

// (b x background + f x foreground) / d for each component.
uint16_t mixed(int fg, int bg, int f, int b, int d) {
    const paletterec& F = HIBASE[fg];
    const paletterec& B = HIBASE[bg];
    uint16_t w;
    // The weights f and b add up to d, so each component stays within 0..31. Foreground 15 on
    // background 1 with weights 2, 7 and 9 gives red and green 62 / 9 = 6 and blue 209 / 9 = 23.
    promote15(&w, (b * B.red + f * F.red) / d, (b * B.green + f * F.green) / d,
              (b * B.blue + f * F.blue) / d);
    return w;
}

}  // namespace

int hicolor_last_line(int width) {
    switch (width) {
        case 320:
            return 199;
        case 640:
            return 479;
        case 800:
            return 599;
        case 1024:
            return 767;
        default:
            return -1;
    }
}

void hicolor_draw_row(int row, int width) {
    const int left = width / 2 - 40;
    for (int col = 0; col < kPicCols; ++col) {
        uint16_t top, bottom;
        hicolor_cell(charbuf[row * kPicCols + col], attrbuf[row * kPicCols + col], &top, &bottom);
        putPixel(left + col, 2 * row, top);
        putPixel(left + col, 2 * row + 1, bottom);
    }
}

// Each component has five bits, so one above 31 would spill into its neighbour. Red 6, green 6,
// blue 23 gives 6144 + 192 + 23 = 6359.
void promote15(uint16_t* word, int red, int green, int blue) {
    *word = static_cast<uint16_t>(red << 10 | green << 5 | blue);
}

void hicolor_cell(uint8_t ch, uint8_t attr, uint16_t* top, uint16_t* bottom) {
    const int fg = attr & 15;
    // Attribute 9Fh has background 9 with excolor set and 1 without it, where bit 7 is dropped.
    const int bg = (attr & (excolor ? 0xF0 : 0x70)) >> 4;
    switch (ch) {
        case 32:
            *top = *bottom = plain(bg);
            return;
        case 223:
            *top = plain(fg);
            *bottom = plain(bg);
            return;
        case 176:
            *top = *bottom = mixed(fg, bg, 2, 7, 9);
            return;
        case 177:
            *top = *bottom = mixed(fg, bg, 4, 5, 9);
            return;
        case 178:
            *top = *bottom = mixed(fg, bg, 2, 1, 3);
            return;
        case 221:
        case 222:
            *top = *bottom = mixed(fg, bg, 1, 1, 2);
            return;
        default:
            break;
    }
    // Reached only by characters the switch did not settle; what is not in the lower set, 219
    // included, becomes plain foreground in both halves.
    if (lower_glyph(ch)) {
        *top = plain(bg);
        *bottom = plain(fg);
    } else {
        *top = *bottom = plain(fg);
    }
}

void hicolor_strip(int width, ViewStrip* out) {
    const int lines = hicolor_last_line(width) + 1;
    // An unknown width gives -1 + 1 = 0 lines, and out is left untouched.
    if (lines <= 0) return;
    const int last = bottom_row < kPicRows ? bottom_row : kPicRows - 1;
    // At least one full screen, more for a longer picture: at width 640 a last row of 299 gives
    // 600 lines instead of 480. The height is even in both cases, so the row pairs fill it
    // exactly.
    out->reset(width, lines > 2 * (last + 1) ? lines : 2 * (last + 1), lines, true);
    StripCapture capture(out);
    for (int row = 0; 2 * row < out->height; ++row) hicolor_draw_row(row, width);
}

}  // namespace ormview
