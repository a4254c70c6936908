// The viewer's music: the sound kit's device report at start-up, one module playing at a time.
#include "music.h"

#include <pc/midas.h>
#include <pc/pc.h>

#include <algorithm>
#include <string>

#include "../common/settings.h"
#include "../common/textscreen.h"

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

void music_start_by_itself(const char* name) {
    music_stop();
    mod = midasStartModule(name);
    music_by_itself = 1;
}

void report_music_failure() {
    if (!music_by_itself || mod == nullptr) return;
    const char* why = midasModuleError(mod);
    if (why == nullptr) return;
    // One row: the message row is the screen's last.
    std::string text = std::string("MIDAS Error: ") + why;
    music_stop();
    text.resize(std::min<size_t>(text.size(), 79));
    TextOffset = kMessageRowOffset;
    for (int i = 0; i < 80; ++i) OutCh(' ', 0x08);
    doMessage(text.c_str());
}

void music_stop() {
    if (mod != nullptr) midasStopModule(mod);
    mod = nullptr;
    music_by_itself = 0;
}

void sound_close() {
    midasClose();
}

}  // namespace ormview
