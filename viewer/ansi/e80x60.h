// E80X60: 80x60 colour text (the 8x8 font on 480 scan lines).
#pragma once

namespace ormview {

void SetMode60();

}  // namespace ormview
