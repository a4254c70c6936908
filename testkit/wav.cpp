/*
 * Reads 16-bit PCM WAV files with one or two channels and a plain 44-byte header, and mixes stereo
 * to mono.
 */
#include "testkit/core.h"

namespace testkit {

int Wav::mono(size_t i) const {
    if (channels == 1) return samples[i];
    // i counts frames: frame 3 is samples 6 and 7. The sum is formed in int, so two loud samples
    // do not overflow.
    return (samples[2 * i] + samples[2 * i + 1]) / 2;
}

bool ReadWav(const std::filesystem::path& path, Wav* out) {
    const std::string b = ReadFile(path);
    if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 8, "WAVEfmt ") != 0)
        return false;
    auto u16 = [&](size_t o) {
        return static_cast<uint16_t>(static_cast<uint8_t>(b[o]) | static_cast<uint8_t>(b[o + 1])
                                                                      << 8);
    };
    auto u32 = [&](size_t o) { return uint32_t{u16(o)} | uint32_t{u16(o + 2)} << 16; };
    out->channels = u16(22);
    out->rate = static_cast<int>(u32(24));
    out->bits = u16(34);
    const uint32_t data = u32(40);
    // The data size must match the rest of the file, so a cut file or one with a further chunk is
    // refused.
    if (u16(20) != 1 || out->bits != 16 || (out->channels != 1 && out->channels != 2) ||
        b.compare(36, 4, "data") != 0 || data != b.size() - 44)
        return false;
    out->samples.clear();
    for (size_t o = 44; o + 2 <= b.size(); o += 2)
        out->samples.push_back(static_cast<int16_t>(u16(o)));
    return true;
}

}  // namespace testkit
