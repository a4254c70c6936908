// The sound kit: module loading with libopenmpt, one mixer, and three output devices (the host's
// audio through SDL2, a WAV file that follows the machine clock, and No Sound).
#include "pc/midas.h"

#include <SDL.h>
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "pc/pc.h"
#include "sound/midas_hooks.h"

struct mpModule {
    openmpt_module* mod = nullptr;
};

SoundDevice* SD = nullptr;
int16_t useEMS = 0;

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr long kMaxModuleBytes = 32L * 1024 * 1024;

enum class DeviceKind { Auto, None, Host, Wav };

struct Kit {
    // configuration (midasSetDefaults / midasInit)
    DeviceKind wanted = DeviceKind::Auto;
    std::string wav_path;
    // running state
    bool initialised = false;
    DeviceKind device = DeviceKind::None;
    SoundDevice record{};
    std::string name;
    std::vector<mpModule*> loaded;
    mpModule* playing = nullptr;  // guarded by the host device's lock
    // host device
    SDL_AudioDeviceID sdl_dev = 0;
    bool sdl_audio_up = false;
    // WAV device
    std::FILE* wav = nullptr;
    int64_t frames_written = 0;
    std::vector<int16_t> scratch;
};

Kit g_kit;

// ---- mixing -------------------------------------------------------------------------------

// Fills `frames` stereo frames from the playing module, silence when none plays.
void mix(int16_t* out, size_t frames) {
    size_t done = 0;
    if (g_kit.playing) {
        done = openmpt_module_read_interleaved_stereo(g_kit.playing->mod, kRate, frames, out);
    }
    std::fill(out + done * kChannels, out + frames * kChannels, int16_t{0});
}

void sdl_callback(void*, Uint8* stream, int len) {
    mix(reinterpret_cast<int16_t*>(stream),
        static_cast<size_t>(len) / (sizeof(int16_t) * kChannels));
}

void lock_device() {
    if (g_kit.sdl_dev) SDL_LockAudioDevice(g_kit.sdl_dev);
}
void unlock_device() {
    if (g_kit.sdl_dev) SDL_UnlockAudioDevice(g_kit.sdl_dev);
}

// ---- the WAV device -----------------------------------------------------------------------

void put_le(uint8_t* p, uint32_t v, int n) {
    for (int i = 0; i < n; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool write_wav_header() {
    uint32_t data_bytes = static_cast<uint32_t>(
        std::min<int64_t>(g_kit.frames_written * kChannels * 2, 0xFFFFFFFFll - 36));
    uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    put_le(h + 4, 36 + data_bytes, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put_le(h + 16, 16, 4);
    put_le(h + 20, 1, 2);  // PCM
    put_le(h + 22, kChannels, 2);
    put_le(h + 24, kRate, 4);
    put_le(h + 28, kRate * kChannels * 2, 4);
    put_le(h + 32, kChannels * 2, 2);
    put_le(h + 34, 16, 2);
    std::memcpy(h + 36, "data", 4);
    put_le(h + 40, data_bytes, 4);
    long pos = std::ftell(g_kit.wav);
    bool ok = std::fseek(g_kit.wav, 0, SEEK_SET) == 0 && std::fwrite(h, 1, 44, g_kit.wav) == 44;
    if (pos > 44) ok = std::fseek(g_kit.wav, pos, SEEK_SET) == 0 && ok;
    return ok;
}

// Mixes into the file up to machine time now_ns.
bool render_wav(int64_t now_ns) {
    if (!g_kit.wav) return true;
    int64_t target = now_ns / 1000 * kRate / 1'000'000;
    if (target <= g_kit.frames_written) return true;
    constexpr size_t kChunk = 4096;
    g_kit.scratch.resize(kChunk * kChannels);
    bool ok = true;
    while (g_kit.frames_written < target) {
        size_t n = static_cast<size_t>(std::min<int64_t>(kChunk, target - g_kit.frames_written));
        mix(g_kit.scratch.data(), n);
        // The file is little-endian, as the host is.
        ok =
            std::fwrite(g_kit.scratch.data(), sizeof(int16_t) * kChannels, n, g_kit.wav) == n && ok;
        g_kit.frames_written += static_cast<int64_t>(n);
    }
    ok = write_wav_header() && ok;
    ok = std::fflush(g_kit.wav) == 0 && ok;
    return ok;
}

int64_t machine_now() {
    pc::Machine* m = pc::Machine::current();
    return m ? m->now_ns() : 0;
}

// ---- start and shutdown -------------------------------------------------------------------

// Shuts everything down; returns the text of a failure, empty when all went well.
std::string shutdown_kit(bool render_to_now) {
    std::string err;
    if (g_kit.wav) {
        if (render_to_now && !render_wav(machine_now())) err = "Unable to write the WAV file";
        if (std::fclose(g_kit.wav) != 0 && err.empty()) err = "Unable to write the WAV file";
        g_kit.wav = nullptr;
    }
    if (g_kit.sdl_dev) {
        SDL_CloseAudioDevice(g_kit.sdl_dev);
        g_kit.sdl_dev = 0;
    }
    if (g_kit.sdl_audio_up) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        g_kit.sdl_audio_up = false;
    }
    g_kit.playing = nullptr;
    for (mpModule* m : g_kit.loaded) {
        openmpt_module_destroy(m->mod);
        delete m;
    }
    g_kit.loaded.clear();
    g_kit.initialised = false;
    g_kit.frames_written = 0;
    SD = nullptr;
    return err;
}

[[noreturn]] void midas_error(const std::string& text) {
    shutdown_kit(false);
    REGS r{};
    r.x.ax = 0x0003;
    int86(0x10, &r, &r);
    dos_eprintf("MIDAS Error: %s\n", text.c_str());
    dos_exit(1);
}

// Opens the host's audio output; empty on success, else the reason.
std::string open_host_device() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return SDL_GetError();
    g_kit.sdl_audio_up = true;
    SDL_AudioSpec want{}, have{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = kChannels;
    want.samples = 1024;
    want.callback = sdl_callback;
    g_kit.sdl_dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!g_kit.sdl_dev) {
        std::string why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        g_kit.sdl_audio_up = false;
        return why.empty() ? "no audio device" : why;
    }
    const char* dev_name = SDL_GetAudioDeviceName(0, 0);
    const char* driver = SDL_GetCurrentAudioDriver();
    g_kit.name = std::string("Host Audio Output (") +
                 (dev_name && *dev_name ? dev_name
                  : driver              ? driver
                                        : "default") +
                 ")";
    SDL_PauseAudioDevice(g_kit.sdl_dev, 0);
    return {};
}

bool parse_device(const char* setting, std::string* err) {
    std::string s = setting ? setting : "";
    if (s.empty() || s == "auto") {
        g_kit.wanted = DeviceKind::Auto;
    } else if (s == "none") {
        g_kit.wanted = DeviceKind::None;
    } else if (s == "host") {
        g_kit.wanted = DeviceKind::Host;
    } else if (s.rfind("wav:", 0) == 0 && s.size() > 4) {
        g_kit.wanted = DeviceKind::Wav;
        g_kit.wav_path = s.substr(4);
    } else {
        *err = "Unknown sound device \"" + s + "\" (PC_AUDIO: none, host or wav:PATH)";
        return false;
    }
    return true;
}

mpModule* check_handle(mpModule* module) {
    auto it = std::find(g_kit.loaded.begin(), g_kit.loaded.end(), module);
    if (it == g_kit.loaded.end()) midas_error("Invalid module handle");
    return module;
}

std::string library_reason(int error, const char* message) {
    std::string why = message && *message ? message : openmpt_error_string(error);
    return why;
}

}  // namespace

void midasSetDefaults() {
    g_kit.wanted = DeviceKind::Auto;
    g_kit.wav_path.clear();
}

void midasInit() {
    if (g_kit.initialised) shutdown_kit(true);
    std::string err;
    if (!parse_device(std::getenv("PC_AUDIO"), &err)) midas_error(err);
    const char* ems = std::getenv("PC_EMS");
    useEMS = ems && std::strcmp(ems, "0") == 0 ? 0 : 1;

    DeviceKind kind = g_kit.wanted;
    if (kind == DeviceKind::Auto) {
        pc::Machine* m = pc::Machine::current();
        // A headless run has no one listening and a clock that is not the real one.
        kind = m && m->host().realtime() ? DeviceKind::Host : DeviceKind::None;
    }
    g_kit.record = {};
    if (kind == DeviceKind::Host) {
        std::string why = open_host_device();
        if (!why.empty()) {
            if (g_kit.wanted == DeviceKind::Host) {
                midas_error("Unable to open the host audio output (" + why + ")");
            }
            kind = DeviceKind::None;
        }
    }
    if (kind == DeviceKind::Wav) {
        g_kit.wav = std::fopen(g_kit.wav_path.c_str(), "wb");
        if (!g_kit.wav) midas_error("Unable to create the WAV file " + g_kit.wav_path);
        g_kit.frames_written = 0;
        if (!write_wav_header()) midas_error("Unable to write the WAV file " + g_kit.wav_path);
        g_kit.name = "WAV File Writer";
    }
    if (kind == DeviceKind::None) {
        g_kit.name = "No Sound";
    } else {
        // The virtual card sits at the classic Sound Blaster resources.
        g_kit.record.port = 0x220;
        g_kit.record.IRQ = 7;
        g_kit.record.DMA = 1;
    }
    g_kit.device = kind;
    g_kit.record.ID = g_kit.name.c_str();
    SD = &g_kit.record;
    g_kit.initialised = true;
    render_wav(machine_now());
}

mpModule* midasPlayModule(const char* fileName, int numEffectChns) {
    if (!g_kit.initialised) midas_error("MIDAS not initialized");
    if (numEffectChns != 0) midas_error("Too many effect channels");
    render_wav(machine_now());
    std::string name = fileName ? fileName : "";
    int fd = name.empty() ? -1 : dos_open(name.c_str(), O_RDONLY_);
    if (fd < 0) midas_error("Unable to open file " + name);
    long size = dos_filelength(fd);
    if (size < 0) {
        dos_close(fd);
        midas_error("Unable to read file " + name);
    }
    if (size > kMaxModuleBytes) {
        dos_close(fd);
        midas_error("Out of memory (module file " + name + " too large)");
    }
    std::vector<uint8_t> data(static_cast<size_t>(size));
    size_t got = 0;
    while (got < data.size()) {
        unsigned want = static_cast<unsigned>(std::min<size_t>(data.size() - got, 32768));
        int n = dos_read(fd, data.data() + got, want);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    dos_close(fd);
    if (got != data.size()) midas_error("Unable to read file " + name);

    int error = 0;
    const char* message = nullptr;
    openmpt_module* mod = openmpt_module_create_from_memory2(
        data.data(), data.size(), openmpt_log_func_silent, nullptr, openmpt_error_func_store,
        nullptr, &error, &message, nullptr);
    if (!mod) {
        std::string why = library_reason(error, message);
        openmpt_free_string(message);
        midas_error("Unknown module format (" + why + ")");
    }
    openmpt_free_string(message);
    const char* type = openmpt_module_get_metadata(mod, "type");
    std::string t = type ? type : "";
    openmpt_free_string(type);
    if (t != "mod" && t != "s3m") {
        openmpt_module_destroy(mod);
        midas_error("Unknown module format (the library reads " + name + " as " +
                    (t.empty() ? std::string("an unknown type") : t) + ", not S3M or MOD)");
    }
    openmpt_module_set_repeat_count(mod, -1);
    // No random dither: the same module at the same time gives the same samples.
    openmpt_module_ctl_set_integer(mod, "dither", 0);
    auto* m = new mpModule{mod};
    g_kit.loaded.push_back(m);
    lock_device();
    g_kit.playing = m;
    unlock_device();
    return m;
}

void midasStopModule(mpModule* module) {
    if (!module) return;
    if (!g_kit.initialised) midas_error("MIDAS not initialized");
    check_handle(module);
    render_wav(machine_now());
    lock_device();
    if (g_kit.playing == module) g_kit.playing = nullptr;
    unlock_device();
    g_kit.loaded.erase(std::find(g_kit.loaded.begin(), g_kit.loaded.end(), module));
    openmpt_module_destroy(module->mod);
    delete module;
}

void midasClose() {
    if (!g_kit.initialised) return;
    std::string err = shutdown_kit(true);
    if (!err.empty()) {
        dos_eprintf("FATAL: MIDAS uninitialization error: %s\n", err.c_str());
        // abort(): the C runtime's abnormal end.
        dos_exit(3);
    }
}

namespace pc {

void midas_tick(int64_t now_ns) {
    if (g_kit.wav) render_wav(now_ns);
}

void midas_machine_shutdown() {
    if (g_kit.initialised) shutdown_kit(true);
}

}  // namespace pc

namespace {
// A process that ends without midasClose still leaves a complete WAV file.
struct AtExit {
    ~AtExit() {
        if (g_kit.wav) {
            write_wav_header();
            std::fclose(g_kit.wav);
            g_kit.wav = nullptr;
        }
    }
} g_at_exit;
}  // namespace
