// The viewer's music: the sound kit's device report at start-up, one module playing at a time.
#include "music.h"

#include <pc/midas.h>
#include <pc/pc.h>

#include "../common/settings.h"

namespace ormview {

void sound_init_report() {
    midasSetDefaults();
    midasInit();
    dos_printf("Sound Card Detection:\n");
    dos_printf("%s\n", SD->ID);
    dos_printf("Port %x\n", SD->port);
    dos_printf("IRQ %d\n", SD->IRQ);
    dos_printf("DMA %d\n", SD->DMA);
}

void music_play(const char* name) {
    music_stop();
    mod = midasPlayModule(name, 0);
}

void music_stop() {
    if (mod != nullptr) midasStopModule(mod);
    mod = nullptr;
}

void sound_close() {
    midasClose();
}

}  // namespace ormview
