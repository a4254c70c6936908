// The sound kit: module loading with libopenmpt and one mixer that feeds the output the host
// gives it (its audio device, a WAV file on the machine clock, or nothing: No Sound).
#include "pc/midas.h"

#include <dlfcn.h>
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "machine/machine.h"
#include "pc/pc.h"
#include "sound/sound_kit.h"

namespace pc {
struct Opening;
}

struct mpModule {
    openmpt_module* mod = nullptr;         // set under the sink's lock
    std::shared_ptr<pc::Opening> opening;  // while it is opened in the background
    std::string error;                     // why it cannot be played (it stays silent)
};

namespace pc {

namespace {

// libopenmpt, loaded when the first module is (or the warm-up below starts): a run without
// music never maps it, nor the decoders it brings.
struct Openmpt {
    bool ok = false;
    decltype(&openmpt_module_create_from_memory2) create_from_memory2;
    decltype(&openmpt_module_destroy) destroy;
    decltype(&openmpt_module_read_interleaved_stereo) read_interleaved_stereo;
    decltype(&openmpt_module_get_metadata) get_metadata;
    decltype(&openmpt_module_set_repeat_count) set_repeat_count;
    decltype(&openmpt_module_ctl_set_integer) ctl_set_integer;
    decltype(&openmpt_free_string) free_string;
    decltype(&openmpt_error_string) error_string;
    decltype(&openmpt_log_func_silent) log_func_silent;
    decltype(&openmpt_error_func_ignore) error_func_ignore;
    decltype(&openmpt_error_func_store) error_func_store;
    decltype(&openmpt_probe_file_header) probe_file_header;
};

const Openmpt& openmpt() {
    static const Openmpt lib = [] {
        Openmpt l{};
        void* h = ::dlopen("libopenmpt.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!h) return l;
        bool all = true;
        auto get = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(h, name));
            all = all && fn != nullptr;
        };
        get(l.create_from_memory2, "openmpt_module_create_from_memory2");
        get(l.destroy, "openmpt_module_destroy");
        get(l.read_interleaved_stereo, "openmpt_module_read_interleaved_stereo");
        get(l.get_metadata, "openmpt_module_get_metadata");
        get(l.set_repeat_count, "openmpt_module_set_repeat_count");
        get(l.ctl_set_integer, "openmpt_module_ctl_set_integer");
        get(l.free_string, "openmpt_free_string");
        get(l.error_string, "openmpt_error_string");
        get(l.log_func_silent, "openmpt_log_func_silent");
        get(l.error_func_ignore, "openmpt_error_func_ignore");
        get(l.error_func_store, "openmpt_error_func_store");
        get(l.probe_file_header, "openmpt_probe_file_header");
        l.ok = all;
        return l;
    }();
    return lib;
}

std::string library_reason(int error, const char* message) {
    std::string why = message && *message ? message : openmpt().error_string(error);
    return why;
}

// Holds the sink's audio thread off while the playing module changes.
struct SinkLock {
    explicit SinkLock(AudioSink* s) : sink(s) {
        if (sink) sink->lock();
    }
    ~SinkLock() {
        if (sink) sink->unlock();
    }
    AudioSink* sink;
};

constexpr const char* kNoLibrary =
    "Unable to play modules: the module player (libopenmpt) is not installed";

// A module file's bytes opened as a module to play (looping, without random dither); nullptr
// with the error text in *why when it is none the kit plays. Any thread.
openmpt_module* open_module(const std::string& name, const std::vector<uint8_t>& data,
                            std::string* why) {
    const Openmpt& mpt = openmpt();
    if (!mpt.ok) {
        *why = kNoLibrary;
        return nullptr;
    }
    int err = 0;
    const char* message = nullptr;
    openmpt_module* mod =
        mpt.create_from_memory2(data.data(), data.size(), mpt.log_func_silent, nullptr,
                                mpt.error_func_store, nullptr, &err, &message, nullptr);
    if (!mod) {
        *why = "Unknown module format (" + library_reason(err, message) + ")";
        mpt.free_string(message);
        return nullptr;
    }
    mpt.free_string(message);
    const char* type = mpt.get_metadata(mod, "type");
    *why = module_type_error(name.c_str(), type ? type : "");
    mpt.free_string(type);
    if (!why->empty()) {
        mpt.destroy(mod);
        return nullptr;
    }
    mpt.set_repeat_count(mod, -1);
    // No random dither: the same module at the same time gives the same samples.
    mpt.ctl_set_integer(mod, "dither", 0);
    return mod;
}

}  // namespace

// A module opened on the library's thread: the file's bytes in, the module or the reason out.
struct Opening {
    std::string name;
    std::vector<uint8_t> data;
    // Guarded by the library thread's mutex.
    bool done = false;
    bool abandoned = false;  // nobody takes the result: the thread destroys it
    openmpt_module* mod = nullptr;
    std::string error;
};

namespace {

// libopenmpt fills its resampler tables (some 10 to 20 ms of sines and cosines) when it makes its
// first module object, from any data, even data it then rejects. They are filled on a thread of
// their own while the program starts; the library guards them as a function's static, so a load
// that comes first waits for them, and whichever thread fills them fills them alike. The same
// thread then opens the modules started in the background, one after the other.
class LibraryThread {
  public:
    void start() {
        std::lock_guard<std::mutex> lock(mutex);
        start_locked();
    }
    void open(std::shared_ptr<Opening> job) {
        std::lock_guard<std::mutex> lock(mutex);
        start_locked();
        queue_.push_back(std::move(job));
        work_.notify_one();
    }
    bool busy() {
        std::lock_guard<std::mutex> lock(mutex);
        return busy_ || !queue_.empty();
    }
    void wait(const Opening& job) {
        std::unique_lock<std::mutex> lock(mutex);
        done_.wait(lock, [&] { return job.done; });
    }

    std::mutex mutex;

  private:
    void start_locked() {
        if (started_) return;
        started_ = true;
        busy_ = true;
        // Never joined (see sound_library_busy).
        std::thread([this] { run(); }).detach();
    }
    void run() {
        const Openmpt& mpt = openmpt();
        if (mpt.ok) {
            static const uint8_t kNotAModule[64] = {};
            openmpt_module* mod = mpt.create_from_memory2(
                kNotAModule, sizeof kNotAModule, mpt.log_func_silent, nullptr,
                mpt.error_func_ignore, nullptr, nullptr, nullptr, nullptr);
            if (mod) mpt.destroy(mod);
        }
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            busy_ = false;
            work_.wait(lock, [&] { return !queue_.empty(); });
            std::shared_ptr<Opening> job = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
            openmpt_module* mod = nullptr;
            std::string why;
            if (!job->abandoned) {
                lock.unlock();
                mod = open_module(job->name, job->data, &why);
                lock.lock();
            }
            job->data = {};
            if (job->abandoned) {
                if (mod) mpt.destroy(mod);
            } else {
                job->mod = mod;
                job->error = std::move(why);
            }
            job->done = true;
            done_.notify_all();
        }
    }

    bool started_ = false;
    bool busy_ = false;
    std::deque<std::shared_ptr<Opening>> queue_;
    std::condition_variable work_, done_;
};

// Made once and never destroyed: its thread may outlive main().
LibraryThread& library_thread() {
    static LibraryThread* thread = new LibraryThread;
    return *thread;
}

}  // namespace

void start_sound_library_warm_up() {
    library_thread().start();
}

bool sound_library_busy() {
    return library_thread().busy();
}

SoundKit::~SoundKit() {
    shutdown(false);
}

void SoundKit::mix(int16_t* out, size_t frames) {
    size_t done = 0;
    if (!child_pcm_.empty()) {
        size_t n = std::min(frames * kAudioChannels, child_pcm_.size());
        std::copy_n(child_pcm_.begin(), n, out);
        child_pcm_.erase(child_pcm_.begin(), child_pcm_.begin() + static_cast<std::ptrdiff_t>(n));
        out += n;
        frames -= n / kAudioChannels;
    }
    if (playing_ && playing_->opening) adopt(playing_, true);
    if (playing_ && playing_->mod && frames > 0) {
        done = openmpt().read_interleaved_stereo(playing_->mod, kAudioRate, frames, out);
    }
    std::fill(out + done * kAudioChannels, out + frames * kAudioChannels, int16_t{0});
    // A module that starts rises from silence; one that was replaced or stopped falls to it,
    // mixed over the new one: no jump in the waveform, and the new one starts at once.
    for (size_t f = 0; f < done && fade_in_ < kFadeFrames; ++f, ++fade_in_) {
        for (int c = 0; c < kAudioChannels; ++c) {
            int16_t& v = out[f * kAudioChannels + c];
            v = static_cast<int16_t>(v * static_cast<int>(fade_in_) / kFadeFrames);
        }
    }
    if (!fading_) return;
    const size_t want = std::min(frames, static_cast<size_t>(kFadeFrames - fade_out_));
    const size_t got =
        openmpt().read_interleaved_stereo(fading_, kAudioRate, want, fade_buf_.data());
    for (size_t f = 0; f < got; ++f) {
        const int gain = kFadeFrames - fade_out_ - static_cast<int>(f) - 1;
        for (int c = 0; c < kAudioChannels; ++c) {
            int16_t& v = out[f * kAudioChannels + c];
            const int sum = v + fade_buf_[f * kAudioChannels + c] * gain / kFadeFrames;
            v = static_cast<int16_t>(std::clamp(sum, -32768, 32767));
        }
    }
    fade_out_ += static_cast<int>(want);
    if (fade_out_ >= kFadeFrames || got < want) {
        retired_.push_back(fading_);  // destroyed on the program's side, not in the mixer
        fading_ = nullptr;
    }
}

// Under the sink's lock: the playing module (owned by the caller from now on, or destroyed when
// nothing is heard) falls silent over the next few milliseconds.
void SoundKit::fade_out(openmpt_module* mod) {
    if (fading_) retired_.push_back(fading_);
    fading_ = nullptr;
    if (!sink_) {
        retired_.push_back(mod);
        return;
    }
    fading_ = mod;
    fade_out_ = 0;
}

void SoundKit::release_retired() {
    std::vector<openmpt_module*> gone;
    {
        SinkLock lock(sink_.get());
        gone.swap(retired_);
    }
    for (openmpt_module* mod : gone) openmpt().destroy(mod);
}

void SoundKit::child_sound(int64_t first, const int16_t* pcm, size_t frames) {
    if (!sink_) return;
    if (clocked_) sink_->advance(audio_time_of_frame(first));
    {
        SinkLock lock(sink_.get());
        // On the real clock a child that runs ahead is heard at most half a second late.
        constexpr size_t kMaxQueued = kAudioRate / 2 * kAudioChannels;
        child_pcm_.insert(child_pcm_.end(), pcm, pcm + frames * kAudioChannels);
        if (!clocked_ && child_pcm_.size() > kMaxQueued)
            child_pcm_.erase(child_pcm_.begin(),
                             child_pcm_.end() - static_cast<std::ptrdiff_t>(kMaxQueued));
    }
    if (clocked_) sink_->advance(audio_time_of_frame(first + static_cast<int64_t>(frames)));
}

void SoundKit::child_ended() {
    SinkLock lock(sink_.get());
    child_pcm_.clear();
}

void SoundKit::advance() {
    if (sink_ && clocked_) sink_->advance(m_.now_ns());
}

std::string SoundKit::shutdown(bool to_now) {
    std::string err;
    if (sink_) {
        bool ok = true;
        if (to_now) {
            // The music ends as a stop does: it falls silent over the fade's few milliseconds,
            // which a file gets after the machine's last moment.
            {
                SinkLock lock(sink_.get());
                if (playing_ && playing_->mod) {
                    fade_out(playing_->mod);
                    playing_->mod = nullptr;
                }
                playing_ = nullptr;
            }
            int64_t end = m_.now_ns();
            if (fading_) {
                const int64_t tail_ns = int64_t{kFadeFrames} * 1'000'000'000 / kAudioRate + 1;
                if (clocked_) {
                    end += tail_ns;
                } else {
                    // A device plays what it holds (about two buffers) and then the fade.
                    std::this_thread::sleep_for(std::chrono::nanoseconds(tail_ns) +
                                                std::chrono::milliseconds(50));
                }
            }
            ok = sink_->finish(end);
        }
        sink_.reset();
        if (!ok && clocked_) err = "Unable to write the WAV file";
    }
    clocked_ = false;
    playing_ = nullptr;
    if (fading_) retired_.push_back(fading_);
    fading_ = nullptr;
    for (mpModule* module : loaded_) {
        abandon(module);
        if (module->mod) openmpt().destroy(module->mod);
        delete module;
    }
    loaded_.clear();
    for (openmpt_module* mod : retired_) openmpt().destroy(mod);
    retired_.clear();
    initialised_ = false;
    return err;
}

void SoundKit::init() {
    if (initialised_) shutdown(true);
    const AudioSetting& want = m_.config().audio;
    use_ems_ = m_.config().ems ? 1 : 0;

    AudioSetting::Kind kind = want.kind;
    if (kind == AudioSetting::Kind::Auto) {
        // A run on the virtual clock has no one listening.
        kind = m_.host().realtime() ? AudioSetting::Kind::Host : AudioSetting::Kind::None;
    }
    record_ = {};
    std::string name = "No Sound";
    if (kind == AudioSetting::Kind::Host) {
        std::string why;
        sink_ = m_.host().open_audio(*this, &why);
        if (!sink_) {
            if (want.kind == AudioSetting::Kind::Host)
                error("Unable to open the host audio output (" + why + ")");
            // Sound was only wanted because someone watches: in a window, tell them once,
            // then go on (a program started from ORMVIEW was told by its parent already; the
            // terminal is given back as it was found).
            static bool told = false;
            if (!told && m_.host().is_window() && !m_.host().handoff())
                std::fprintf(stderr, "no sound device: sound is off\n");
            told = true;
            kind = AudioSetting::Kind::None;
        }
    }
    if (kind == AudioSetting::Kind::Wav) {
        std::string failed;
        sink_ = open_wav_file(want.wav_path, *this, &failed);
        if (!sink_) error("Unable to " + failed + " the WAV file " + want.wav_path);
    }
    clocked_ = sink_ && sink_->on_machine_clock();
    if (sink_) {
        name = sink_->name();
        // The virtual card sits at the classic Sound Blaster resources.
        record_.port = 0x220;
        record_.IRQ = 7;
        record_.DMA = 1;
    }
    name_ = name;
    record_.ID = name_.c_str();
    retired_.reserve(8);  // the mixer adds to it without allocating
    initialised_ = true;
    advance();
}

openmpt_module* SoundKit::load(const char* fileName, std::string* why) {
    std::vector<uint8_t> data;
    if (!read_module_file(fileName, &data, why)) return nullptr;
    return open_module(fileName, data, why);
}

mpModule* SoundKit::play(const char* fileName, int numEffectChns) {
    if (!initialised_) error("MIDAS not initialized");
    if (numEffectChns != 0) error("Too many effect channels");
    advance();
    std::string why;
    openmpt_module* mod = load(fileName, &why);
    if (!mod) error(why);
    auto* module = new mpModule{};
    module->mod = mod;
    return make_playing(module);
}

mpModule* SoundKit::make_playing(mpModule* module) {
    loaded_.push_back(module);
    {
        SinkLock lock(sink_.get());
        // The module playing so far is replaced: it falls silent while this one starts.
        // Its handle stays valid for the program's stop; the sound itself goes to the fade.
        if (playing_ && playing_->mod) {
            fade_out(playing_->mod);
            playing_->mod = nullptr;
        }
        playing_ = module;
        fade_in_ = 0;
    }
    release_retired();
    return module;
}

mpModule* SoundKit::start(const char* fileName) {
    if (!initialised_) error("MIDAS not initialized");
    advance();
    auto* module = new mpModule{};
    std::vector<uint8_t> data;
    std::string why;
    if (!read_module_file(fileName, &data, &why)) {
        module->error = why;
    } else if (clocked_) {
        // A file on the machine clock gets the module from this moment on, in every run.
        module->mod = open_module(fileName, data, &module->error);
    } else {
        module->opening = std::make_shared<Opening>();
        module->opening->name = fileName;
        module->opening->data = std::move(data);
        library_thread().open(module->opening);
    }
    return make_playing(module);
}

void SoundKit::adopt(mpModule* module, bool from_mixer) {
    if (!module->opening) return;
    std::unique_lock<std::mutex> lock(library_thread().mutex, std::defer_lock);
    if (from_mixer) {
        if (!lock.try_lock()) return;  // the next mix takes it
    } else {
        lock.lock();
    }
    Opening& job = *module->opening;
    if (!job.done) return;
    module->mod = std::exchange(job.mod, nullptr);
    module->error = std::move(job.error);
    lock.unlock();
    module->opening.reset();
    if (module == playing_) fade_in_ = 0;  // it rises from silence from now on
}

void SoundKit::abandon(mpModule* module) {
    if (!module->opening) return;
    std::lock_guard<std::mutex> lock(library_thread().mutex);
    Opening& job = *module->opening;
    if (job.done) {
        if (job.mod) openmpt().destroy(job.mod);
        job.mod = nullptr;
    } else {
        job.abandoned = true;
    }
    module->opening.reset();
}

const char* SoundKit::module_error(mpModule* module) {
    if (!initialised_) error("MIDAS not initialized");
    check_handle(module);
    if (module->opening) {
        // On the virtual clock every run sees the opening's end at the same moment: now.
        if (!m_.host().realtime()) library_thread().wait(*module->opening);
        SinkLock lock(sink_.get());
        adopt(module, false);
    }
    return module->error.empty() ? nullptr : module->error.c_str();
}

const char* SoundKit::probe(const char* fileName) {
    if (!initialised_) error("MIDAS not initialized");
    start_sound_library_warm_up();
    std::vector<uint8_t> data;
    if (!read_module_file(fileName, &data, &check_error_)) return check_error_.c_str();
    const Openmpt& mpt = openmpt();
    if (!mpt.ok) {
        check_error_ = kNoLibrary;
        return check_error_.c_str();
    }
    const int found = mpt.probe_file_header(OPENMPT_PROBE_FILE_HEADER_FLAGS_MODULES, data.data(),
                                            data.size(), data.size(), mpt.log_func_silent, nullptr,
                                            mpt.error_func_ignore, nullptr, nullptr, nullptr);
    if (found == OPENMPT_PROBE_FILE_HEADER_RESULT_SUCCESS) return nullptr;
    check_error_ = "Unknown module format (the library knows no module with the header of " +
                   std::string(fileName) + ")";
    return check_error_.c_str();
}

const char* SoundKit::check(const char* fileName) {
    if (!initialised_) error("MIDAS not initialized");
    openmpt_module* mod = load(fileName, &check_error_);
    if (!mod) return check_error_.c_str();
    openmpt().destroy(mod);
    return nullptr;
}

void SoundKit::stop(mpModule* module) {
    if (!module) return;
    if (!initialised_) error("MIDAS not initialized");
    check_handle(module);
    advance();
    abandon(module);
    openmpt_module* mod = nullptr;
    {
        SinkLock lock(sink_.get());
        mod = module->mod;
        if (playing_ == module) {
            playing_ = nullptr;
            if (mod) fade_out(mod);  // falls silent instead of stopping mid-wave
            mod = nullptr;
        }
    }
    loaded_.erase(std::find(loaded_.begin(), loaded_.end(), module));
    if (mod) openmpt().destroy(mod);
    delete module;
    release_retired();
}

void SoundKit::close() {
    if (!initialised_) return;
    std::string err = shutdown(true);
    // The sound that could not all be written ends the program as the kit's other errors do.
    if (!err.empty()) error(err + " " + m_.config().audio.wav_path);
}

void SoundKit::machine_shutdown() {
    if (initialised_) shutdown(true);
}

}  // namespace pc
