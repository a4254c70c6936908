// The WAV file output: the mix on the machine clock, 16-bit stereo PCM at 44100 Hz.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/host.h"

namespace pc {

namespace {

// Stores the low n bytes of v, lowest first, whatever the host's byte order: 44100 with n = 4
// becomes 44 AC 00 00. n must not exceed 4, the width of v.
void put_le(uint8_t* p, uint32_t v, int n) {
    for (int i = 0; i < n; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

class WavFile final : public AudioSink {
  public:
    WavFile(std::FILE* f, AudioSource& source) : f_(f), source_(source) {}
    ~WavFile() override {
        if (f_) std::fclose(f_);
    }

    // Rewrites the 44 bytes at the start from frames_written_, then returns to where the samples
    // continue.
    bool write_header() {
        // Capped so that the RIFF size, 36 + data_bytes, still fits its 32-bit field. One second
        // of 44100 stereo frames gives 176400.
        uint32_t data_bytes = static_cast<uint32_t>(
            std::min<int64_t>(frames_written_ * kAudioChannels * 2, 0xFFFFFFFFll - 36));
        uint8_t h[44];
        std::memcpy(h, "RIFF", 4);
        put_le(h + 4, 36 + data_bytes, 4);
        std::memcpy(h + 8, "WAVEfmt ", 8);
        put_le(h + 16, 16, 4);
        put_le(h + 20, 1, 2);  // PCM
        put_le(h + 22, kAudioChannels, 2);
        put_le(h + 24, kAudioRate, 4);
        put_le(h + 28, kAudioRate * kAudioChannels * 2, 4);
        put_le(h + 32, kAudioChannels * 2, 2);
        put_le(h + 34, 16, 2);
        std::memcpy(h + 36, "data", 4);
        put_le(h + 40, data_bytes, 4);
        long pos = std::ftell(f_);
        bool ok = std::fseek(f_, 0, SEEK_SET) == 0 && std::fwrite(h, 1, 44, f_) == 44;
        // On the first call pos is 0, and seeking back there would let the samples overwrite the
        // header.
        if (pos > 44) ok = std::fseek(f_, pos, SEEK_SET) == 0 && ok;
        return ok;
    }

    const std::string& name() const override { return name_; }
    bool on_machine_clock() const override { return true; }

    bool advance(int64_t now_ns) override {
        if (!f_) return true;
        // A running total since time zero, so only the frames still lacking are mixed.
        int64_t target = audio_frame_at(now_ns);
        if (target <= frames_written_) return true;
        constexpr size_t kChunk = 4096;
        scratch_.resize(kChunk * kAudioChannels);
        bool ok = true;
        while (frames_written_ < target) {
            // 10000 frames due are written as 4096, 4096 and 1808.
            size_t n = static_cast<size_t>(std::min<int64_t>(kChunk, target - frames_written_));
            source_.mix(scratch_.data(), n);
            // The file is little-endian, as the host is.
            ok = std::fwrite(scratch_.data(), sizeof(int16_t) * kAudioChannels, n, f_) == n && ok;
            // Counted even after a failed write, so the loop still ends; ok keeps the failure.
            frames_written_ += static_cast<int64_t>(n);
        }
        // The call stands before ok so that it runs even after a failed write.
        ok = write_header() && ok;
        ok = std::fflush(f_) == 0 && ok;
        return ok;
    }

    bool finish(int64_t now_ns) override {
        if (!f_) return true;
        bool ok = advance(now_ns);
        ok = std::fclose(f_) == 0 && ok;
        // Keeps the destructor from closing the file twice and turns later calls into no-ops.
        f_ = nullptr;
        return ok;
    }

  private:
    std::FILE* f_;
    AudioSource& source_;
    const std::string name_ = "WAV File Writer";
    int64_t frames_written_ = 0;
    std::vector<int16_t> scratch_;
};

}  // namespace

std::unique_ptr<AudioSink> open_wav_file(const std::string& path, AudioSource& source,
                                         std::string* failed) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        *failed = "create";
        return nullptr;
    }
    auto sink = std::make_unique<WavFile>(f, source);
    // Reserves the first 44 bytes with a data size of 0; on failure the sink's destructor closes
    // the file.
    if (!sink->write_header()) {
        *failed = "write";
        return nullptr;
    }
    return sink;
}

}  // namespace pc
