// The viewer's use of the sound kit: the device report at start-up, the module that plays and
// the kit's shutdown.
#pragma once

#include <cstdint>

// 1 when the sound kit keeps module data in expanded memory.
#include <pc/midas.h>

namespace ormview {

// Initialises the sound kit and prints the detected device ("Sound Card Detection:", name,
// port, IRQ, DMA).
void sound_init_report();
// Stops the module now playing (if any) and starts the named module.
void music_play(const char* name);
// Stops the module now playing (if any) and starts the named module without waiting for it to
// be opened (the browser's automatic music): one the kit cannot play stays silent.
void music_start_by_itself(const char* name);
// When the module started by itself turned out to be one the kit cannot play: its message on
// the message row, and no module plays.
void report_music_failure();
// Stops the module now playing, if any.
void music_stop();
// Shuts the sound kit down.
void sound_close();

}  // namespace ormview
