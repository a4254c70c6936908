// The sound kit through its WAV device: what plays, for how long, at which pitch, and how the
// kit ends a program on an error.
#include "pc/midas.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "machine/config.h"
#include "pc/pc.h"

namespace {

constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

std::string temp_dir() {
    char tmpl[] = "/tmp/pcmidas-XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? d : "/tmp";
}

std::string read_file(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void write_file(const std::string& p, const std::vector<uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// A 4-channel ProTracker module: one looping sine sample of `cycle` bytes, one pattern with a
// single note (Amiga period 428) on channel 1 and a jump back to its start at row 63.
// libopenmpt plays period 428 at 7093789.2 / (2 * 428) Hz, so the tone is that over `cycle`.
std::vector<uint8_t> sine_mod(int cycle) {
    const int sample_len = cycle * 64;
    std::vector<uint8_t> m(1084 + 1024 + static_cast<size_t>(sample_len), 0);
    std::memcpy(m.data(), "TEST", 4);
    uint8_t* s = m.data() + 20;  // sample 1
    std::memcpy(s, "sine", 4);
    s[22] = static_cast<uint8_t>((sample_len / 2) >> 8);
    s[23] = static_cast<uint8_t>((sample_len / 2) & 0xFF);
    s[25] = 64;  // volume
    s[26] = 0;   // loop start (words)
    s[27] = 0;
    s[28] = static_cast<uint8_t>((sample_len / 2) >> 8);  // loop length (words)
    s[29] = static_cast<uint8_t>((sample_len / 2) & 0xFF);
    for (int i = 2; i <= 31; i++) m[20 + 30 * (i - 1) + 29] = 1;  // empty samples: loop 1 word
    m[950] = 1;                                                   // song length
    m[951] = 127;                                                 // restart byte
    m[952] = 0;                                                   // order 0: pattern 0
    std::memcpy(m.data() + 1080, "M.K.", 4);
    uint8_t* row0 = m.data() + 1084;
    // channel 1: sample 1, period 428 (1ACh)
    row0[0] = 0x01;
    row0[1] = 0xAC;
    row0[2] = 0x10;
    row0[3] = 0x00;
    uint8_t* row63 = m.data() + 1084 + 63 * 16;
    row63[2] = 0x0B;  // Bxx: position jump to order 0
    row63[3] = 0x00;
    int8_t* pcm = reinterpret_cast<int8_t*>(m.data() + 1084 + 1024);
    for (int i = 0; i < sample_len; i++) {
        pcm[i] = static_cast<int8_t>(std::lround(100 * std::sin(2 * kPi * i / cycle)));
    }
    return m;
}

double tone_hz(int cycle) {
    return 7093789.2 / (2 * 428) / cycle;
}

struct Wav {
    bool ok = false;
    int rate = 0, channels = 0, bits = 0;
    std::vector<double> mono;  // (left + right) / 2, scaled to -1..1
};

Wav read_wav(const std::string& path) {
    Wav w;
    std::string b = read_file(path);
    if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 8, "WAVEfmt ") != 0) return w;
    auto u16 = [&](size_t o) {
        return static_cast<uint8_t>(b[o]) | static_cast<uint8_t>(b[o + 1]) << 8;
    };
    auto u32 = [&](size_t o) {
        return static_cast<uint32_t>(u16(o)) | static_cast<uint32_t>(u16(o + 2)) << 16;
    };
    w.channels = u16(22);
    w.rate = static_cast<int>(u32(24));
    w.bits = u16(34);
    uint32_t data = u32(40);
    if (b.compare(36, 4, "data") != 0 || data != b.size() - 44 || w.channels != 2) return w;
    for (size_t o = 44; o + 4 <= b.size(); o += 4) {
        int16_t l = static_cast<int16_t>(u16(o)), r = static_cast<int16_t>(u16(o + 2));
        w.mono.push_back((l + r) / 65536.0);
    }
    w.ok = true;
    return w;
}

// Relative power of frequency f in mono[from, to) seconds (Goertzel).
double power_at(const Wav& w, double f, double from, double to) {
    size_t a = static_cast<size_t>(from * kRate), b = static_cast<size_t>(to * kRate);
    b = std::min(b, w.mono.size());
    if (a >= b) return 0;
    double k = 2 * std::cos(2 * kPi * f / kRate), s1 = 0, s2 = 0;
    for (size_t i = a; i < b; i++) {
        double s = w.mono[i] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    double p = s1 * s1 + s2 * s2 - k * s1 * s2;
    return p / static_cast<double>((b - a) * (b - a));
}

double rms(const Wav& w, double from, double to) {
    size_t a = static_cast<size_t>(from * kRate),
           b = std::min(w.mono.size(), static_cast<size_t>(to * kRate));
    double sum = 0;
    for (size_t i = a; i < b; i++) sum += w.mono[i] * w.mono[i];
    return b > a ? std::sqrt(sum / static_cast<double>(b - a)) : 0;
}

// Zero crossings per second of mono[from, to).
double crossing_rate(const Wav& w, double from, double to) {
    size_t a = static_cast<size_t>(from * kRate),
           b = std::min(w.mono.size(), static_cast<size_t>(to * kRate));
    int n = 0;
    for (size_t i = a + 1; i < b; i++) n += (w.mono[i - 1] < 0) != (w.mono[i] < 0);
    return n / (static_cast<double>(b - a) / kRate);
}

// What the program under test saw of the kit.
struct Seen {
    std::string id;
    unsigned port = 99, irq = 99, dma = 99;
    int ems = -1;
};
Seen g_seen;

void note_device() {
    g_seen.id = SD && SD->ID ? SD->ID : "(null)";
    g_seen.port = SD ? SD->port : 99;
    g_seen.irq = SD ? SD->IRQ : 99;
    g_seen.dma = SD ? SD->DMA : 99;
    g_seen.ems = useEMS;
}

struct KitRun {
    int status = -1;
    std::string dir, err;
};

// Runs prog headless in a fresh directory holding `files`, with PC_AUDIO=wav:<dir>/out.wav
// unless `audio` says otherwise.
KitRun run(int (*prog)(int, char**),
           const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files,
           const char* audio = nullptr, const char* ems = nullptr) {
    KitRun r;
    r.dir = temp_dir();
    for (const auto& [name, bytes] : files) write_file(r.dir + "/" + name, bytes);
    std::string wav = "wav:" + r.dir + "/out.wav";
    std::string audio_setting = std::string("PC_AUDIO=") + (audio ? audio : wav.c_str());
    std::string ems_setting = std::string("PC_EMS=") + (ems ? ems : "");
    const char* env[] = {"PC_DISPLAY=headless", audio_setting.c_str(), ems_setting.c_str(),
                         nullptr};
    pc::MachineConfig cfg;
    std::string err;
    if (!pc::MachineConfig::from_environment(env, &cfg, &err)) {
        r.err = err;
        return r;
    }
    char name[] = "TEST.EXE";
    char* argv[] = {name, nullptr};
    char* here = get_current_dir_name();
    std::string cwd = here ? here : ".";
    free(here);
    if (chdir(r.dir.c_str()) != 0) return r;
    testing::internal::CaptureStderr();
    r.status = pc_run(1, argv, prog, {"TEST", 64}, cfg);
    r.err = testing::internal::GetCapturedStderr();
    if (chdir(cwd.c_str()) != 0) r.status = -1;
    return r;
}

int play_two_seconds(int, char**) {
    midasSetDefaults();
    midasInit();
    note_device();
    mpModule* m = midasPlayModule("TONE.MOD", 0);
    delay(2000);
    midasStopModule(m);
    midasClose();
    return 0;
}

TEST(Midas, ModulePlaysItsToneForAsLongAsTheMachineRuns) {
    const int cycle = 32;
    KitRun r = run(play_two_seconds, {{"TONE.MOD", sine_mod(cycle)}});
    ASSERT_EQ(r.status, 0) << r.err;
    Wav w = read_wav(r.dir + "/out.wav");
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.rate, 44100);
    EXPECT_EQ(w.bits, 16);
    // Two seconds of machine time, two seconds of audio (to within a display frame).
    EXPECT_NEAR(static_cast<double>(w.mono.size()) / kRate, 2.0, 0.02);
    EXPECT_GT(rms(w, 0.1, 1.9), 0.05);
    double f = tone_hz(cycle);  // about 259 Hz
    EXPECT_NEAR(crossing_rate(w, 0.1, 1.9), 2 * f, 0.03 * 2 * f);
    EXPECT_GT(power_at(w, f, 0.1, 1.9), 100 * power_at(w, 1.5 * f, 0.1, 1.9));
    EXPECT_GT(power_at(w, f, 0.1, 1.9), 100 * power_at(w, 0.5 * f, 0.1, 1.9));
    EXPECT_EQ(g_seen.id, "WAV File Writer");
    EXPECT_EQ(g_seen.port, 0x220u);
    EXPECT_EQ(g_seen.irq, 7u);
    EXPECT_EQ(g_seen.dma, 1u);
    EXPECT_EQ(g_seen.ems, 1);

    // The same run again writes the same bytes.
    KitRun again = run(play_two_seconds, {{"TONE.MOD", sine_mod(cycle)}});
    ASSERT_EQ(again.status, 0);
    EXPECT_EQ(read_file(r.dir + "/out.wav"), read_file(again.dir + "/out.wav"));
}

int switch_modules(int, char**) {
    midasSetDefaults();
    midasInit();
    mpModule* m = midasPlayModule("LOW.MOD", 0);
    delay(1000);
    midasStopModule(m);
    m = midasPlayModule("HIGH.MOD", 0);
    delay(1000);
    // Played over the running one without a stop: the new one replaces it.
    mpModule* again = midasPlayModule("LOW.MOD", 0);
    delay(1000);
    midasStopModule(m);
    midasStopModule(again);
    delay(500);
    midasClose();
    return 0;
}

TEST(Midas, ASecondModuleStopsTheFirstAndStopLeavesSilence) {
    KitRun r = run(switch_modules, {{"LOW.MOD", sine_mod(32)}, {"HIGH.MOD", sine_mod(20)}});
    ASSERT_EQ(r.status, 0) << r.err;
    Wav w = read_wav(r.dir + "/out.wav");
    ASSERT_TRUE(w.ok);
    EXPECT_NEAR(static_cast<double>(w.mono.size()) / kRate, 3.5, 0.02);
    double low = tone_hz(32), high = tone_hz(20);
    struct Span {
        double from, to, heard, not_heard;
    } spans[] = {{0.1, 0.9, low, high}, {1.1, 1.9, high, low}, {2.1, 2.9, low, high}};
    for (const Span& s : spans) {
        EXPECT_GT(power_at(w, s.heard, s.from, s.to), 100 * power_at(w, s.not_heard, s.from, s.to))
            << "from " << s.from;
    }
    EXPECT_LT(rms(w, 3.05, 3.5), 1e-4);
}

int play_named(int argc, char** argv) {
    midasSetDefaults();
    midasInit();
    note_device();
    midasPlayModule(argc > 1 ? argv[1] : "NOTAMOD.MOD", 0);
    midasClose();
    return 0;
}

TEST(Midas, BadModulesEndTheProgramWithTheKitsMessage) {
    std::string text = "This is a text file, not music.\r\n";
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.resize(4000, 'x');
    std::vector<uint8_t> truncated = sine_mod(32);
    truncated.resize(600);
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"NOTAMOD.MOD", bytes, "MIDAS Error: Unknown module format ("},
        {"SHORT.MOD", truncated, "MIDAS Error: Unknown module format ("},
        {"EMPTY.S3M", {}, "MIDAS Error: Unknown module format ("},
    };
    for (const Case& c : cases) {
        KitRun r = run(play_named, {{"NOTAMOD.MOD", c.bytes}}, "none");
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.file << ": " << r.err;
        EXPECT_EQ(r.err.back(), '\n');
    }
    KitRun missing = run(play_named, {}, "none");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "MIDAS Error: Unable to open file NOTAMOD.MOD\n");
}

TEST(Midas, DeviceRecordAndExpandedMemoryFlag) {
    KitRun none = run(play_two_seconds, {{"TONE.MOD", sine_mod(32)}}, "none");
    ASSERT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(g_seen.id, "No Sound");
    EXPECT_EQ(g_seen.port, 0u);
    EXPECT_EQ(g_seen.irq, 0u);
    EXPECT_EQ(g_seen.dma, 0u);
    EXPECT_EQ(g_seen.ems, 1);

    // Headless without a setting there is no one listening: No Sound.
    KitRun automatic = run(play_two_seconds, {{"TONE.MOD", sine_mod(32)}}, "");
    ASSERT_EQ(automatic.status, 0) << automatic.err;
    EXPECT_EQ(g_seen.id, "No Sound");

    KitRun no_ems = run(play_two_seconds, {{"TONE.MOD", sine_mod(32)}}, "none", "0");
    ASSERT_EQ(no_ems.status, 0);
    EXPECT_EQ(g_seen.ems, 0);
    KitRun ems1 = run(play_two_seconds, {{"TONE.MOD", sine_mod(32)}}, "none", "1");
    EXPECT_EQ(g_seen.ems, 1);

#if PC_WITH_SDL
    // The host's output through SDL's dummy driver: the callback mixes on its own thread.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    KitRun host = run(play_two_seconds, {{"TONE.MOD", sine_mod(32)}}, "host");
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_EQ(host.status, 0) << host.err;
    EXPECT_EQ(g_seen.id.rfind("Host Audio Output (", 0), 0u) << g_seen.id;
    EXPECT_EQ(g_seen.port, 0x220u);
    EXPECT_EQ(g_seen.irq, 7u);
    EXPECT_EQ(g_seen.dma, 1u);
#else
    KitRun host = run(play_two_seconds, {{"TONE.MOD", sine_mod(32)}}, "host");
    EXPECT_EQ(host.status, 1);
    EXPECT_EQ(host.err.rfind("MIDAS Error: Unable to open the host audio output", 0), 0u)
        << host.err;
#endif

    KitRun unwritable = run(play_two_seconds, {}, "wav:/nonexistent/dir/out.wav");
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.err.rfind("MIDAS Error: Unable to create the WAV file", 0), 0u);
}

}  // namespace
