// The palette on the machine: its status messages on the text screen and the DAC.
#include <pc/pc.h>

#include "../common/textscreen.h"
#include "palette.h"

namespace ormview {

void initPalette() {
    doMessage("Calculating color palette...    ");
    build_palette();
    // The palette filled up while it was built: later colours took the nearest entry.
    if (palette_count == 256) doMessage("No colors left! Approximating...");
}

void WrColorReg(int index, int red, int green, int blue) {
    outp(0x3C8, static_cast<uint8_t>(index));
    outp(0x3C9, static_cast<uint8_t>(red));
    outp(0x3C9, static_cast<uint8_t>(green));
    outp(0x3C9, static_cast<uint8_t>(blue));
}

void setPalette() {
    for (int i = 0; i < 256; ++i) WrColorReg(i, palette[i].red, palette[i].green, palette[i].blue);
}

}  // namespace ormview
