// The generated modules as a player sees them, and the score reader's errors.
#include "modgen.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace {

// Checks modules by loading them into libopenmpt and measuring the rendered sound, and checks the
// score reader by its error texts and parsed cells. Loaded owns a module and renders it to mono,
// rms measures the loudness of a stretch, and power_at compares the strength of single
// frequencies. The pack test reads finished files from PACK_DIR, while the pitch test builds its
// modules in memory from short scores.
constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 44100;

// Holds one libopenmpt module for the length of a scope. A failed load leaves mod null, so tests
// assert on it before calling the other methods.
struct Loaded {
    openmpt_module* mod = nullptr;
    explicit Loaded(const std::vector<uint8_t>& b) {
        mod = openmpt_module_create_from_memory2(b.data(), b.size(), openmpt_log_func_silent,
                                                 nullptr, openmpt_error_func_ignore, nullptr,
                                                 nullptr, nullptr, nullptr);
    }
    ~Loaded() {
        if (mod) openmpt_module_destroy(mod);
    }
    std::string meta(const char* key) const {
        const char* v = openmpt_module_get_metadata(mod, key);
        // Copied first, since the library's string is freed on the next line.
        std::string s = v ? v : "";
        openmpt_free_string(v);
        return s;
    }
    std::vector<double> render(double seconds) const {
        // Two 16-bit values per frame, left then right.
        std::vector<int16_t> buf(static_cast<size_t>(seconds * kRate) * 2);
        size_t n = openmpt_module_read_interleaved_stereo(mod, kRate, buf.size() / 2, buf.data());
        // Sized by the frames actually rendered, which can be fewer than asked for when the song
        // ends early.
        std::vector<double> mono(n);
        // The sum of both channels over 65536 is their average over 32768, so samples lie from -1
        // to just under 1.
        for (size_t i = 0; i < n; i++) mono[i] = (buf[2 * i] + buf[2 * i + 1]) / 65536.0;
        return mono;
    }
};

// Divides by the length asked for, so frames past the end of v count as silence.
double rms(const std::vector<double>& v, size_t from, size_t to) {
    double s = 0;
    for (size_t i = from; i < to && i < v.size(); i++) s += v[i] * v[i];
    return std::sqrt(s / static_cast<double>(to - from));
}

// Goertzel's algorithm: a two-term recurrence that gives the squared magnitude at one frequency
// without a full transform. The result is not normalised by length, so compare only values taken
// over the same range.
double power_at(const std::vector<double>& v, double f, size_t from, size_t to) {
    double k = 2 * std::cos(2 * kPi * f / kRate), s1 = 0, s2 = 0;
    for (size_t i = from; i < to && i < v.size(); i++) {
        double s = v[i] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

TEST(Modgen, PackModulesLoadAsAMinuteOfMusic) {
    struct Case {
        const char* file;
        const char* type;
        int channels;
    } cases[] = {{"ORMEN.MOD", "mod", 4}, {"PYRE.S3M", "s3m", 7}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = testkit::ReadBytes(std::string(PACK_DIR) + "/" + c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        Loaded m(bytes);
        ASSERT_NE(m.mod, nullptr) << c.file;
        EXPECT_EQ(m.meta("type"), c.type);
        EXPECT_EQ(openmpt_module_get_num_channels(m.mod), c.channels) << c.file;
        double d = openmpt_module_get_duration_seconds(m.mod);
        EXPECT_GT(d, 55) << c.file;
        EXPECT_LT(d, 70) << c.file;
        EXPECT_GE(openmpt_module_get_num_samples(m.mod), 6) << c.file;
        // Audible all through: every two-second stretch of the first 40 seconds has sound,
        // and the mix does not sit at full scale.
        std::vector<double> v = m.render(40);
        // A full 40 seconds is needed here, or the last windows below would be measured past the
        // end.
        ASSERT_EQ(v.size(), size_t{40 * kRate});
        for (size_t t = 0; t + 2 <= 40; t += 2) {
            double r = rms(v, t * kRate, (t + 2) * kRate);
            EXPECT_GT(r, 0.02) << c.file << " at " << t << " s";
            EXPECT_LT(r, 0.5) << c.file << " at " << t << " s";
        }
    }
}

TEST(Modgen, NotesSoundAtTheirPitch) {
    // MOD tunes its grid to ProTracker's C-2 rate (a C of 258.97 Hz); S3M to A = 440 Hz.
    struct Case {
        const char* format;
        const char* synth;
        const char* note;
        double hz;
    } cases[] = {
        {"mod", "square", "A4", 7093789.2 / (2 * 428) / 32 * std::pow(2.0, 9 / 12.0)},
        {"mod", "pluck", "E2", 7093789.2 / (2 * 428) / 32 * std::pow(2.0, -20 / 12.0)},
        {"s3m", "square", "A4", 440.0},
        {"s3m", "saw", "D2", 73.416},
        {"s3m", "pad", "F#3", 184.997},
    };
    for (const Case& c : cases) {
        // Notes of octave 2 get a root of C2, which keeps them close to the pitch the sample was
        // made for.
        std::string root = std::string(c.note).back() == '2' ? "C2" : "C4";
        // The single token spreads over all 64 rows, so one note holds for the whole pattern. At
        // the default speed 6 and tempo 125 a row takes 0.12 s, so the half second rendered stays
        // inside it.
        std::string score = std::string("format ") + c.format + "\nchannels 4\n" + "instrument x " +
                            c.synth + " root " + root + "\n" + "pattern p\n  1 x: " + c.note +
                            "\nend\norder p\n";
        modgen::Song song;
        std::string err;
        ASSERT_TRUE(modgen::parse_score(score, &song, &err)) << err;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(std::string(c.format) == "mod" ? modgen::write_mod(song, &bytes, &err)
                                                   : modgen::write_s3m(song, &bytes, &err))
            << err;
        Loaded m(bytes);
        ASSERT_NE(m.mod, nullptr);
        std::vector<double> v = m.render(0.5);
        // Skips the first 50 ms, where the attack blurs the pitch. The 0.45 s left resolves about
        // 2.2 Hz, finer than the 4 Hz or so between D2 and its neighbouring semitones.
        size_t a = kRate / 20, b = kRate / 2;
        double at = power_at(v, c.hz, a, b);
        for (double off : {-1.0, 1.0}) {
            double f = c.hz * std::pow(2.0, off / 12.0);
            // The wanted pitch must have four times the power, or twice the amplitude, of the
            // semitone on either side.
            EXPECT_GT(at, 4 * power_at(v, f, a, b)) << c.format << " " << c.synth << " " << c.note;
        }
    }
}

TEST(Modgen, ScoreErrorsNameTheirLine) {
    const char* head = "format mod\ninstrument x square\n";
    struct Case {
        std::string body, message;
    } cases[] = {
        {"pattern p\n 1 x: C4 D4 E4\nend\norder p\n", "line 4: 3 tokens do not divide 64 rows"},
        {"pattern p\n 1 x: H4\nend\norder p\n",
         "line 4: \"H4\" is neither a note nor an instrument"},
        {"pattern p\n 5 x: C4\nend\norder p\n", "line 4: expected \"CHANNEL INSTRUMENT: tokens\""},
        {"pattern p\n 1 y: C4\nend\norder p\n", "line 4: unknown instrument \"y\""},
        {"pattern p\n 1 x: C4\norder p\n", "line 5: expected \"CHANNEL INSTRUMENT: tokens\""},
        {"pattern p\n 1 x: C4\nend\norder q\n", "line 6: unknown pattern \"q\""},
        {"instrument z wobble\n", "line 3: unknown synth \"wobble\""},
        {"pattern p\n 1 x: C4@65\nend\norder p\n", "line 4: bad volume in \"C4@65\""},
        {"pattern p\n 1 x: C4\nend\n", "line 5: no order"},
    };
    for (const Case& c : cases) {
        modgen::Song song;
        std::string err;
        EXPECT_FALSE(modgen::parse_score(head + c.body, &song, &err)) << c.body;
        EXPECT_EQ(err, c.message);
    }
    // A note outside the instrument's ProTracker octaves is refused when writing.
    modgen::Song song;
    std::string err;
    // The reader accepts C7 because it checks only the note syntax; the range depends on the
    // format and is left to the writer.
    ASSERT_TRUE(modgen::parse_score(std::string(head) + "pattern p\n 1 x: C7\nend\norder p\n",
                                    &song, &err));
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(modgen::write_mod(song, &bytes, &err));
    EXPECT_EQ(err, "pattern p row 0: C7 is out of the MOD range of its instrument");
}

TEST(Modgen, ArpeggioHoldsUntilTheNextToken) {
    modgen::Song song;
    std::string err;
    ASSERT_TRUE(modgen::parse_score(
        "format mod\ninstrument x pulse\npattern p\n 2 x: A3:37 . . . C4 . . . *2\nend\norder p\n",
        &song, &err))
        << err;
    const auto& cells = song.patterns[0].cells;
    // Channel 2 of 4 sits at offset 1 in each row.
    auto at = [&](int row) { return cells[static_cast<size_t>(row * 4 + 1)]; };
    // Eight tokens repeated twice make 16, four rows each: A3 falls on rows 0 and 32, C4 on rows
    // 16 and 48. A3 is 9 - 12 = -3 semitones from C4.
    EXPECT_EQ(at(0).note, -3);
    EXPECT_EQ(at(0).arpeggio, 0x37);
    EXPECT_EQ(at(15).arpeggio, 0x37);
    // A held row carries the arpeggio but no note, so the note isn't struck again.
    EXPECT_EQ(at(15).note, modgen::kNoNote);
    EXPECT_EQ(at(16).note, 0);
    EXPECT_EQ(at(16).arpeggio, -1);
    EXPECT_EQ(at(32).arpeggio, 0x37);
}

}  // namespace
