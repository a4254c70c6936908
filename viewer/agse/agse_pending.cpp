// The AGSE decoder is not built yet: the stream is read and ignored, and the view ends at once
// in text mode 3.
#include "../shell/textscreen.h"
#include "agse.h"

void initAGSE() {}

void decodeAGSE(const uint8_t* /*block*/, uint16_t /*length*/) {}

void cleanupAGSE() {
    set_vmode(3);
}
