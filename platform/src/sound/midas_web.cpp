// The sound kit in a web page: the page's player (globalThis.pcSound, web/sound.js) plays the
// module files the program starts, through Web Audio. The kit reads the files through DOS,
// checks them with the page's copy of the module library before anything plays (so a file the
// kit refuses gives the same error as on the desktop, at once), and tells the page which module
// plays. It mixes nothing itself: the page's audio thread does.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "pc/midas.h"
#include "pc/pc.h"
#include "sound/sound_kit.h"

struct mpModule {
    std::string error;  // why it cannot be played (midasStartModule)
};

namespace {

// 1 when the page has its player and the browser has Web Audio.
EM_JS(int, pc_web_sound_available, (),
      { return globalThis.pcSound && globalThis.pcSound.available() ? 1 : 0; });

// The JavaScript below stays as written (clang-format would split its !==).
// clang-format off
// Writes the module type of the file's bytes into `type`, or the library's reason why they
// are none into `why`; returns 1 for a module, 0 otherwise.
EM_ASYNC_JS(int, pc_web_sound_probe,
            (const uint8_t* data, size_t size, char* type, size_t type_size, char* why,
             size_t why_size),
            {
                if (!globalThis.pcSound) {
                    stringToUTF8("the page has no module library", why, why_size);
                    return 0;
                }
                const bytes = HEAPU8.slice(data, data + size);
                try {
                    const r = await globalThis.pcSound.probe(bytes);
                    if (r.error !== undefined) {
                        stringToUTF8(r.error, why, why_size);
                        return 0;
                    }
                    stringToUTF8(r.type, type, type_size);
                    return 1;
                } catch (e) {
                    stringToUTF8("the page's module library did not load: " + e, why, why_size);
                    return 0;
                }
            });

// clang-format on

EM_JS(void, pc_web_sound_play, (const uint8_t* data, size_t size), {
    if (globalThis.pcSound) globalThis.pcSound.play(HEAPU8.slice(data, data + size));
});

EM_JS(void, pc_web_sound_stop, (), {
    if (globalThis.pcSound) globalThis.pcSound.stop();
});

}  // namespace

namespace pc {

// The library lives in the page and loads there; nothing to prepare in the program.
void start_sound_library_warm_up() {}
bool sound_library_busy() {
    return false;
}

// The page plays what this kit plays (not under No Sound).
static bool kit_heard(const SoundDevice& record) {
    return record.port != 0;
}

SoundKit::~SoundKit() {
    shutdown(false);
}

// Nothing pulls the kit's mix in the page: its player renders the module.
void SoundKit::mix(int16_t* out, size_t frames) {
    std::fill(out, out + frames * kAudioChannels, int16_t{0});
}

// A program started from ORMVIEW runs in the same page and plays through the page itself.
void SoundKit::child_sound(int64_t, const int16_t*, size_t) {}
void SoundKit::child_ended() {}

std::string SoundKit::shutdown(bool) {
    if (playing_ && kit_heard(record_)) pc_web_sound_stop();
    playing_ = nullptr;
    for (mpModule* module : loaded_) delete module;
    loaded_.clear();
    initialised_ = false;
    return {};
}

void SoundKit::init() {
    if (initialised_) shutdown(true);
    const AudioSetting& want = m_.config().audio;
    use_ems_ = m_.config().ems ? 1 : 0;

    AudioSetting::Kind kind = want.kind;
    if (kind == AudioSetting::Kind::Auto)
        kind = m_.host().realtime() ? AudioSetting::Kind::Host : AudioSetting::Kind::None;
    if (kind == AudioSetting::Kind::Wav)
        error("Unable to create the WAV file " + want.wav_path + " (no WAV output in the page)");
    record_ = {};
    name_ = "No Sound";
    if (kind == AudioSetting::Kind::Host) {
        if (pc_web_sound_available()) {
            name_ = "Web Audio Output";
            // The virtual card sits at the classic Sound Blaster resources.
            record_.port = 0x220;
            record_.IRQ = 7;
            record_.DMA = 1;
        } else if (want.kind == AudioSetting::Kind::Host) {
            error("Unable to open the host audio output (the browser has no Web Audio)");
        }
    }
    record_.ID = name_.c_str();
    initialised_ = true;
}

// The file, checked as the desktop's kit checks it; empty when it is a module the kit plays.
static std::string check_module(const char* file_name, std::vector<uint8_t>* data) {
    std::string why;
    if (!read_module_file(file_name, data, &why)) return why;
    char type[64] = {};
    char reason[256] = {};
    if (!pc_web_sound_probe(data->data(), data->size(), type, sizeof type, reason, sizeof reason))
        return std::string("Unknown module format (") + reason + ")";
    return module_type_error(file_name, type);
}

mpModule* SoundKit::play(const char* fileName, int numEffectChns) {
    if (!initialised_) error("MIDAS not initialized");
    if (numEffectChns != 0) error("Too many effect channels");
    std::vector<uint8_t> data;
    std::string why = check_module(fileName, &data);
    if (!why.empty()) error(why);
    auto* module = new mpModule{};
    loaded_.push_back(module);
    // The module playing so far is replaced; its handle stays valid for the program's stop.
    playing_ = module;
    if (kit_heard(record_)) pc_web_sound_play(data.data(), data.size());
    return module;
}

const char* SoundKit::check(const char* fileName) {
    if (!initialised_) error("MIDAS not initialized");
    std::vector<uint8_t> data;
    check_error_ = check_module(fileName, &data);
    return check_error_.empty() ? nullptr : check_error_.c_str();
}

// The page's library checks a file whole and at once: its header alone is not looked at.
const char* SoundKit::probe(const char* fileName) {
    return check(fileName);
}

mpModule* SoundKit::start(const char* fileName) {
    if (!initialised_) error("MIDAS not initialized");
    std::vector<uint8_t> data;
    auto* module = new mpModule{};
    module->error = check_module(fileName, &data);
    loaded_.push_back(module);
    if (playing_ && kit_heard(record_)) pc_web_sound_stop();
    playing_ = module;
    if (module->error.empty() && kit_heard(record_)) pc_web_sound_play(data.data(), data.size());
    return module;
}

const char* SoundKit::module_error(mpModule* module) {
    if (!initialised_) error("MIDAS not initialized");
    check_handle(module);
    return module->error.empty() ? nullptr : module->error.c_str();
}

void SoundKit::stop(mpModule* module) {
    if (!module) return;
    if (!initialised_) error("MIDAS not initialized");
    check_handle(module);
    if (playing_ == module) {
        playing_ = nullptr;
        if (kit_heard(record_)) pc_web_sound_stop();
    }
    loaded_.erase(std::find(loaded_.begin(), loaded_.end(), module));
    delete module;
}

void SoundKit::close() {
    if (initialised_) shutdown(true);
}

void SoundKit::machine_shutdown() {
    if (initialised_) shutdown(true);
}

}  // namespace pc
