// The picture buffer: 64000 bytes the shell allocates at start-up; the compacted view keeps its
// rows of palette indices there.
#pragma once

#include <cstdint>

namespace ormview {

extern uint8_t* pixelbuf;

}  // namespace ormview
