// What the machine calls in the sound kit.
#pragma once

#include <cstdint>

namespace pc {

// The machine clock reached now_ns: a device that renders on the machine clock (the WAV
// device) mixes up to it. Cheap when no such device is open.
void midas_tick(int64_t now_ns);
// The program ends: render up to the final time and shut the kit down quietly.
void midas_machine_shutdown();

}  // namespace pc
