// decodeANSI: the interpreter with its status message on the bottom text row.
#include "../common/textscreen.h"
#include "ansi.h"

namespace ormview {

void decodeANSI(const uint8_t* buf1, const uint8_t* buf2, uint16_t length1, uint16_t length2) {
    doMessage("Translating ANSI...             ");
    translate_ansi(buf1, buf2, length1, length2);
}

}  // namespace ormview
