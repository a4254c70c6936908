// No sound kit yet: a "No Sound" device without expanded memory, and modules that do not play.
#include <pc/pc.h>

#include "music.h"
#include "settings.h"

int16_t useEMS = 0;

namespace {
struct SoundDevice {
    const char* ID;
    uint16_t port;
    uint8_t IRQ;
    uint8_t DMA;
};
const SoundDevice kNoSound = {"No Sound", 0, 0, 0};
}  // namespace

void sound_init_report() {
    const SoundDevice* SD = &kNoSound;
    dos_printf("Sound Card Detection:\n");
    dos_printf("%s\n", SD->ID);
    dos_printf("Port %x\n", SD->port);
    dos_printf("IRQ %d\n", SD->IRQ);
    dos_printf("DMA %d\n", SD->DMA);
}

void music_play(const char* /*name*/) {
    music_stop();
}

void music_stop() {
    mod = nullptr;
}

void sound_close() {}
