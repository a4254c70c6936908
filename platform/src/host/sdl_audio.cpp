// The system's audio device through SDL2: SDL's audio thread pulls the mix from the source.
//
// The audio libraries below SDL (ALSA, JACK, PulseAudio clients) print their own diagnostics to
// the terminal while they look for a device; those lines say nothing to a user of ours, so
// standard error is closed to them while the device is opened and closed. Whether there is
// sound is told once by the sound kit.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "host/sdl.h"

namespace pc {

namespace {

// Sends standard error to /dev/null for its lifetime (this thread is the only one writing).
class QuietStderr {
  public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = ::dup(2);
        int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, 2);
        if (null >= 0) ::close(null);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, 2);
            ::close(saved_);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_ = -1;
};

class SdlAudio final : public AudioSink {
  public:
    explicit SdlAudio(AudioSource& source) : source_(source) {}
    ~SdlAudio() override { close(); }

    // Empty on success, else the reason.
    std::string open() {
        QuietStderr quiet;
        if (!audio_subsystem_up()) return SDL_GetError();
        SDL_AudioSpec want{}, have{};
        want.freq = kAudioRate;
        want.format = AUDIO_S16SYS;
        want.channels = kAudioChannels;
        want.samples = 1024;
        want.callback = &SdlAudio::callback;
        want.userdata = this;
        dev_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!dev_) {
            std::string why = SDL_GetError();
            close();
            return why.empty() ? "no audio device" : why;
        }
        const char* dev_name = SDL_GetAudioDeviceName(0, 0);
        const char* driver = SDL_GetCurrentAudioDriver();
        name_ = std::string("Host Audio Output (") +
                (dev_name && *dev_name ? dev_name
                 : driver              ? driver
                                       : "default") +
                ")";
        SDL_PauseAudioDevice(dev_, 0);
        return {};
    }

    const std::string& name() const override { return name_; }
    void lock() override { SDL_LockAudioDevice(dev_); }
    void unlock() override { SDL_UnlockAudioDevice(dev_); }
    bool finish(int64_t) override {
        close();
        return true;
    }

  private:
    static void callback(void* self, Uint8* stream, int len) {
        static_cast<SdlAudio*>(self)->source_.mix(
            reinterpret_cast<int16_t*>(stream),
            static_cast<size_t>(len) / (sizeof(int16_t) * kAudioChannels));
    }

    void close() {
        if (!dev_) return;
        QuietStderr quiet;
        SDL_CloseAudioDevice(dev_);
        dev_ = 0;
    }

    // SDL's audio subsystem starts once a process and stays up: stopping it joins the threads
    // of its driver, and ALSA's device watcher looks only every tenth of a second, so a stop
    // cost up to 100 ms at each failed open and at each exit.
    static bool audio_subsystem_up() {
        static const bool up = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        return up;
    }

    AudioSource& source_;
    SDL_AudioDeviceID dev_ = 0;
    std::string name_;
};

}  // namespace

std::unique_ptr<AudioSink> open_sdl_audio(AudioSource& source, std::string* err) {
    auto sink = std::make_unique<SdlAudio>(source);
    std::string why = sink->open();
    if (!why.empty()) {
        *err = why;
        return nullptr;
    }
    return sink;
}

}  // namespace pc

pc::AudioSink* ormen_sdl_open_audio(pc::AudioSource& source, std::string* err) {
    return pc::open_sdl_audio(source, err).release();
}

pc::Host* ormen_sdl_open_window(const pc::HostOptions& options, std::string* err) {
    return pc::open_sdl_window(options, err).release();
}
