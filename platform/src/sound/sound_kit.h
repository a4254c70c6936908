// The sound kit of a machine: the modules a program loaded, the one that plays, the mixer and
// the output it mixes into (a sink of the host: its audio device, a WAV file, or none).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "machine/config.h"
#include "pc/midas.h"

struct openmpt_module;

namespace pc {

class Machine;

// Starts the sound library's one-time set-up on a thread of its own (the first call in a
// process), to run beside the rest of a program's start. Modules opened in the background
// (SoundKit::start) are opened on the same thread after it. The thread is never waited for at
// the end: a run that ends while it still works does not need what it makes.
void start_sound_library_warm_up();
// True while that thread sets the library up or opens a module: a process that ends then ends
// at once (std::_Exit), without running the destructors of static objects beside it.
bool sound_library_busy();

// Reads a module file through DOS into *data (at most 32 MiB); false with the error text in *why.
bool read_module_file(const char* file_name, std::vector<uint8_t>* data, std::string* why);
// Empty when the kit plays what the library reads as `type` (its metadata "type"), else the
// error text for the file.
std::string module_type_error(const char* file_name, const std::string& type);

class SoundKit final : public AudioSource {
  public:
    explicit SoundKit(Machine& m) : m_(m) {}
    ~SoundKit();
    SoundKit(const SoundKit&) = delete;
    SoundKit& operator=(const SoundKit&) = delete;

    // The calls of pc/midas.h.
    void init();
    mpModule* play(const char* file_name, int effect_channels);
    void stop(mpModule* module);
    void close();
    // nullptr when the file is a module the kit plays, else the error text.
    const char* check(const char* file_name);
    // nullptr when the file's header is that of a module the library reads, else the error
    // text; the library's set-up starts in the background.
    const char* probe(const char* file_name);
    // As play(), but the module is opened in the background and heard once it is open, and a
    // module that cannot be played stays silent instead of ending the program (module_error).
    mpModule* start(const char* file_name);
    // Why `module` cannot be played, or nullptr (also while it is still being opened on a host
    // on the real clock; on the virtual clock the opening is waited for).
    const char* module_error(mpModule* module);

    const SoundDevice* device() const { return initialised_ ? &record_ : nullptr; }
    int16_t use_ems() const { return use_ems_; }

    // The machine clock reached now_ns: an output on the machine clock mixes up to it.
    void tick(int64_t now_ns) {
        if (sink_ && clocked_) sink_->advance(now_ns);
    }
    // The program ends: the output's last sound up to now, and the kit shuts down quietly.
    void machine_shutdown();
    // Closes the output at once and releases every module (the machine is going away).
    void release() { shutdown(false); }

    void mix(int16_t* out, size_t frames) override;
    bool sounding() const override { return playing_ != nullptr; }

    // A child program's sound, from sound frame `first` on: the one output plays it instead of
    // this kit's module, which waits meanwhile. On the machine clock the output is brought up to
    // the child's sound first, so the file holds both in order.
    bool has_output() const { return sink_ != nullptr; }
    bool output_on_machine_clock() const { return sink_ && clocked_; }
    const std::string& output_name() const { return name_; }
    void child_sound(int64_t first, const int16_t* pcm, size_t frames);
    // The child ended: what is still queued of its sound is dropped.
    void child_ended();

  private:
    // Under the sink's lock: `mod` falls silent over the next kFadeFrames and is then released.
    void fade_out(openmpt_module* mod);
    // Destroys the modules whose fade ended.
    void release_retired();
    // Makes a new module the one heard (the one before fades out) and keeps it for the stop.
    mpModule* make_playing(mpModule* module);
    // Reads and opens a module file; nullptr with the error text in *why when it is none.
    openmpt_module* load(const char* file_name, std::string* why);
    // Takes the module its background opening made, once it is there; under the sink's lock.
    // `from_mixer`: the mixer's call, which never waits for the library thread.
    void adopt(mpModule* module, bool from_mixer);
    // Gives up the background opening of `module` (its module is destroyed when it is made).
    void abandon(mpModule* module);
    // Shuts everything down; returns the text of a failure, empty when all went well.
    std::string shutdown(bool to_now);
    [[noreturn]] void error(const std::string& text);
    mpModule* check_handle(mpModule* module);
    void advance();

    Machine& m_;
    bool initialised_ = false;
    SoundDevice record_{};
    std::string name_;
    int16_t use_ems_ = 0;
    std::unique_ptr<AudioSink> sink_;
    bool clocked_ = false;  // the sink follows the machine clock (a file)
    std::vector<mpModule*> loaded_;
    // A start, a stop and a switch of modules fade over about 5 ms instead of cutting the wave.
    static constexpr int kFadeFrames = 220;

    mpModule* playing_ = nullptr;  // guarded by the sink's lock, as are the fade's members
    int fade_in_ = kFadeFrames;    // frames of the playing module's rise done
    openmpt_module* fading_ = nullptr;
    int fade_out_ = 0;                      // frames of its fall done
    std::vector<openmpt_module*> retired_;  // faded out, to be destroyed
    std::array<int16_t, kFadeFrames * kAudioChannels> fade_buf_{};
    std::string check_error_;
    std::deque<int16_t> child_pcm_;  // a child's sound still to play, guarded by the sink's lock
};

}  // namespace pc
