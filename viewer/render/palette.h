// The palette of one ANSI picture in the 256-colour views: the text colours it uses and the
// mixed colours its shade and partly filled characters stand for, one entry per distinct colour,
// with the colour slot table that turns a cell's attribute into palette indices.
#pragma once

#include <cstdint>

namespace ormview {

struct paletterec {
    uint8_t red, green, blue;  // 6-bit DAC values
};

// The 16 text colours in 6-bit DAC units, and halved to 5 bits for 15-bit colour.
extern const paletterec BASE[16];
extern const paletterec HIBASE[16];

extern paletterec palette[256];
// Colour slots: [row][slot] -> palette index. Mix slots are addressed by the attribute byte,
// the plain slot by the colour number 0..15.
extern uint8_t colorptr[256][5];
// Entries of `palette` in use (256: later colours take the nearest entry).
extern int16_t palette_count;

enum : int {
    kSlotLight = 0,   // character 176
    kSlotMedium = 1,  // character 177
    kSlotDark = 2,    // character 178
    kSlotPlain = 3,   // one text colour unmixed
    kSlotHalf = 4,    // even mix of foreground and background
};

// How the compacted view sees a cell.
enum class CompactCell { Background, Shade, HalfBlock, LowerGlyph, UpperHalf, Solid };
CompactCell compact_class(uint8_t ch);
// How the full-screen view sees a cell.
enum class FullCell { Shade, Background, FullBlock, Glyph };
FullCell fullscreen_class(uint8_t ch);

// The colours of an attribute byte under the current ExColor setting.
inline int fg_of(uint8_t attr) {
    return attr & 15;
}
int bg_of(uint8_t attr);

// Builds `palette` and the slots the picture buffer needs in the current view (fullscreen,
// aspect_ratio[0], excolor).
void build_palette();
// build_palette with its status messages.
void initPalette();
// Loads all 256 entries into the DAC.
void setPalette();
void WrColorReg(int index, int red, int green, int blue);
void RdColors(int index, uint8_t* red, uint8_t* green, uint8_t* blue);
void WrColors(int index, uint8_t red, uint8_t green, uint8_t blue);

}  // namespace ormview
