// The calls of pc/midas.h: each runs on the current machine's sound kit.
#include "machine/machine.h"
#include "pc/midas.h"
#include "sound/sound_kit.h"

SoundDevice* midasSoundDevice() {
    return const_cast<SoundDevice*>(pc::M().sound.device());
}

int16_t midasUseEMS() {
    return pc::M().sound.use_ems();
}

void midasSetDefaults() {
    pc::M();  // the device is chosen from the machine's configuration at midasInit
}

void midasInit() {
    pc::M().sound.init();
}

mpModule* midasPlayModule(const char* fileName, int numEffectChns) {
    return pc::M().sound.play(fileName, numEffectChns);
}

const char* midasCheckModule(const char* fileName) {
    return pc::M().sound.check(fileName);
}

const char* midasProbeModule(const char* fileName) {
    return pc::M().sound.probe(fileName);
}

mpModule* midasStartModule(const char* fileName) {
    return pc::M().sound.start(fileName);
}

const char* midasModuleError(mpModule* module) {
    return pc::M().sound.module_error(module);
}

void midasStopModule(mpModule* module) {
    pc::M().sound.stop(module);
}

void midasClose() {
    pc::M().sound.close();
}
