// The sound kit through its WAV device: what plays, for how long, at which pitch, and how the
// kit ends a program on an error.
#include "pc/midas.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "machine/config.h"
#include "pc/pc.h"
#include "testkit/testkit.h"

namespace {

constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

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

// The same tune in Soundtracker's oldest layout: 15 samples and no tag at offset 1080.
std::vector<uint8_t> soundtracker_mod(int cycle) {
    std::vector<uint8_t> m31 = sine_mod(cycle);
    std::vector<uint8_t> m(m31.begin(), m31.begin() + 20 + 15 * 30);  // title, samples 1-15
    m.push_back(1);                                                   // song length
    m.push_back(0x78);                                                // restart byte
    m.insert(m.end(), m31.begin() + 952, m31.begin() + 1080);         // order table
    m.insert(m.end(), m31.begin() + 1084, m31.end());                 // pattern and sample
    return m;
}

// A FastTracker 2 module: a format the kit does not take, though the library reads it.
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
    testkit::Wav t;
    if (!testkit::ReadWav(path, &t) || t.channels != 2) return w;
    w.rate = t.rate;
    w.channels = t.channels;
    w.bits = t.bits;
    for (size_t i = 0; i < t.frames(); ++i)
        w.mono.push_back((t.samples[2 * i] + t.samples[2 * i + 1]) / 65536.0);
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

bool g_full_disk = false;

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
    r.dir = testkit::TestFolder("midas").string();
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
    cfg.drive = r.dir;
    if (g_full_disk) cfg.audio.wav_path = "/dev/full";  // past the check: a disk that fills up
    testing::internal::CaptureStderr();
    r.status = testkit::RunInMachine(cfg, [prog] {
        char name[] = "TEST.EXE";
        char* argv[] = {name, nullptr};
        return prog(1, argv);
    });
    r.err = testing::internal::GetCapturedStderr();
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
    EXPECT_EQ(testkit::ReadFile(r.dir + "/out.wav"), testkit::ReadFile(again.dir + "/out.wav"));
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

int play_soundtracker(int, char**) {
    midasSetDefaults();
    midasInit();
    g_seen.id = midasCheckModule("OLD.MOD") ? midasCheckModule("OLD.MOD") : "";
    mpModule* m = midasPlayModule("OLD.MOD", 0);
    delay(2000);
    midasStopModule(m);
    midasClose();
    return 0;
}

int check_named(int, char**) {
    midasSetDefaults();
    midasInit();
    const char* why = midasCheckModule("NOTAMOD.MOD");
    g_seen.id = why ? why : "";
    midasClose();
    return 0;
}

TEST(Midas, FifteenSampleSoundtrackerModulesPlayAsTheLibraryRendersThem) {
    const std::vector<uint8_t> old = soundtracker_mod(32);
    KitRun r = run(play_soundtracker, {{"OLD.MOD", old}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(g_seen.id, "");  // the check finds nothing wrong
    const std::string b = testkit::ReadFile(r.dir + "/out.wav");
    ASSERT_GT(b.size(), 44u + 4u * 44100u);

    // The reference: the library's own render of the file from its start.
    int err = 0;
    openmpt_module* mod = openmpt_module_create_from_memory2(
        old.data(), old.size(), openmpt_log_func_silent, nullptr, openmpt_error_func_store, nullptr,
        &err, nullptr, nullptr);
    ASSERT_NE(mod, nullptr);
    openmpt_module_set_repeat_count(mod, -1);
    openmpt_module_ctl_set_integer(mod, "dither", 0);
    std::vector<int16_t> ref(2 * 44100 * 2);
    ASSERT_EQ(openmpt_module_read_interleaved_stereo(mod, 44100, ref.size() / 2, ref.data()),
              ref.size() / 2);
    openmpt_module_destroy(mod);
    // Past the first milliseconds (the rise from silence) every sample is the reference's.
    size_t differ = 0;
    for (size_t i = 2 * 300; i < 2 * 44100 * 19 / 10; ++i) {
        const int16_t v = static_cast<int16_t>(static_cast<uint8_t>(b[44 + 2 * i]) |
                                               static_cast<uint8_t>(b[45 + 2 * i]) << 8);
        differ += v != ref[i];
    }
    EXPECT_EQ(differ, 0u);
    EXPECT_GT(rms(read_wav(r.dir + "/out.wav"), 0.1, 1.9), 0.05);

    // What is no MOD or S3M is still refused, by the check as by playing.
    for (const auto& bytes : {testkit::XmModule(), std::vector<uint8_t>(3000, 'x')}) {
        KitRun checked = run(check_named, {{"NOTAMOD.MOD", bytes}}, "none");
        EXPECT_EQ(checked.status, 0);
        EXPECT_EQ(g_seen.id.rfind("Unknown module format (", 0), 0u) << g_seen.id;
        KitRun played = run(play_named, {{"NOTAMOD.MOD", bytes}}, "none");
        EXPECT_EQ(played.status, 1);
        EXPECT_EQ(played.err.rfind("MIDAS Error: Unknown module format (", 0), 0u) << played.err;
    }
}

std::string g_started;  // why the module started in the background cannot be played

int start_named(int, char**) {
    midasSetDefaults();
    midasInit();
    const char* probed = midasProbeModule("MUSIC.MOD");
    g_seen.id = probed ? probed : "";
    mpModule* m = midasStartModule("MUSIC.MOD");
    delay(1000);
    const char* why = midasModuleError(m);
    g_started = why ? why : "";
    midasStopModule(m);
    midasClose();
    return 0;
}

int play_music(int, char**) {
    midasSetDefaults();
    midasInit();
    midasProbeModule("MUSIC.MOD");
    mpModule* m = midasPlayModule("MUSIC.MOD", 0);
    delay(1000);
    midasStopModule(m);
    midasClose();
    return 0;
}

TEST(Midas, AModuleStartedInTheBackgroundPlaysOrStaysSilentAndSaysWhy) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
        const char* audio;            // nullptr: the WAV file
        std::string probed, started;  // the start of each error text; "": none
        bool heard;
    } cases[] = {
        {"a module into the file", {{"MUSIC.MOD", sine_mod(32)}}, nullptr, "", "", true},
        {"a module with no sound", {{"MUSIC.MOD", sine_mod(32)}}, "none", "", "", false},
        // Its header is a module's, of a type the kit does not play: only opening it tells.
        {"an XM named MOD",
         {{"MUSIC.MOD", testkit::XmModule()}},
         "none",
         "",
         "Unknown module format (the library reads MUSIC.MOD as xm, not S3M or MOD)",
         false},
        {"an XM into the file",
         {{"MUSIC.MOD", testkit::XmModule()}},
         nullptr,
         "",
         "Unknown module format (the library reads MUSIC.MOD as xm",
         false},
        {"text",
         {{"MUSIC.MOD", std::vector<uint8_t>(3000, 'x')}},
         "none",
         "Unknown module format (",
         "Unknown module format (",
         false},
        {"no file",
         {},
         "none",
         "Unable to open file MUSIC.MOD",
         "Unable to open file MUSIC.MOD",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_started = "(not reached)";
        KitRun r = run(start_named, c.files, c.audio);
        ASSERT_EQ(r.status, 0) << r.err;  // nothing ends the program
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(g_seen.id.rfind(c.probed, 0), 0u) << g_seen.id;
        EXPECT_EQ(g_seen.id.empty(), c.probed.empty()) << g_seen.id;
        EXPECT_EQ(g_started.rfind(c.started, 0), 0u) << g_started;
        EXPECT_EQ(g_started.empty(), c.started.empty()) << g_started;
        if (c.audio) continue;
        // Into the file the module is heard from its start, as midasPlayModule plays it.
        const Wav w = read_wav(r.dir + "/out.wav");
        ASSERT_TRUE(w.ok);
        if (!c.heard) {
            EXPECT_EQ(rms(w, 0.0, 1.0), 0.0);
            continue;
        }
        EXPECT_GT(rms(w, 0.05, 0.95), 0.05);
        KitRun played = run(play_music, c.files);
        ASSERT_EQ(played.status, 0) << played.err;
        EXPECT_EQ(testkit::ReadFile(r.dir + "/out.wav"),
                  testkit::ReadFile(played.dir + "/out.wav"));
    }
}

// The largest step between neighbouring samples of one channel in [from, to) seconds; the
// sample after the last is silence (the end of the file).
int largest_jump(const std::string& wav, double from, double to) {
    const size_t frames = (wav.size() - 44) / 4;
    const size_t a = static_cast<size_t>(from * kRate);
    const size_t z = std::min(frames, static_cast<size_t>(to * kRate));
    auto at = [&](size_t f, int c) -> int {
        if (f >= frames) return 0;
        const size_t o = 44 + 4 * f + 2 * static_cast<size_t>(c);
        return static_cast<int16_t>(static_cast<uint8_t>(wav[o]) | static_cast<uint8_t>(wav[o + 1])
                                                                       << 8);
    };
    int most = 0;
    for (size_t f = a; f < z; ++f)
        for (int c = 0; c < 2; ++c) most = std::max(most, std::abs(at(f + 1, c) - at(f, c)));
    return most;
}

int g_ending = 0;

// Two tones: A, then B over it, A again after a stop (a restart), and one of three endings.
int switch_and_end(int, char**) {
    midasSetDefaults();
    midasInit();
    mpModule* a = midasPlayModule("A.MOD", 0);
    delay(500);
    mpModule* b = midasPlayModule("B.MOD", 0);
    delay(500);
    midasStopModule(b);
    midasStopModule(a);
    a = midasPlayModule("A.MOD", 0);
    delay(500);
    if (g_ending == 0) {
        midasStopModule(a);  // the viewer's end: stop, then close
        midasClose();
    } else if (g_ending == 1) {
        midasClose();
    }
    return 0;  // ending 2: the machine ends with the music playing
}

TEST(Midas, SwitchesRestartsAndTheEndFadeInsteadOfJumping) {
    for (int ending : {0, 1, 2}) {
        SCOPED_TRACE(ending);
        g_ending = ending;
        KitRun r = run(switch_and_end, {{"A.MOD", sine_mod(20)}, {"B.MOD", sine_mod(32)}});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string wav = testkit::ReadFile(r.dir + "/out.wav");
        ASSERT_GT(wav.size(), 44u + 4u * 44100u);
        // The music's own steps, inside each tone, against the steps anywhere in the file:
        // around the switch, the restart and after the last sample.
        const int inside = std::max(largest_jump(wav, 0.1, 0.45), largest_jump(wav, 0.6, 0.95));
        ASSERT_GT(inside, 100);
        for (double t : {0.5, 1.0, 1.5}) {
            SCOPED_TRACE(t);
            EXPECT_LE(largest_jump(wav, t - 0.05, t + 0.05), inside * 5 / 4);
        }
        EXPECT_LE(largest_jump(wav, 1.1, 100.0), inside * 5 / 4);
        // The new module starts at once: the second tone is there 10 ms after its start.
        EXPECT_GT(rms(read_wav(r.dir + "/out.wav"), 0.51, 0.6), 0.05);
    }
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

    // A WAV file that cannot be made is refused with the settings; one that cannot be written
    // later (a full disk) ends with the kit's error and status 1.
    KitRun unwritable = run(play_two_seconds, {}, "wav:/nonexistent/dir/out.wav");
    EXPECT_EQ(unwritable.status, -1);
    EXPECT_EQ(unwritable.err,
              "PC_AUDIO=wav:/nonexistent/dir/out.wav: the folder /nonexistent/dir does not exist");
    g_full_disk = true;
    KitRun full = run(play_two_seconds, {{"TONE.MOD", sine_mod(32)}});
    g_full_disk = false;
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "MIDAS Error: Unable to write the WAV file /dev/full\n");
}

}  // namespace
