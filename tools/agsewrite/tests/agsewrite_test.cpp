// Round trips of the AGSE writer through the reference reader, the exact byte layouts of small
// bitmaps, split streams, PNG input and the command-line tool.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "agse_decode.h"
#include "agse_encode.h"
#include "png_io.h"
#include "testkit/testkit.h"

namespace {

using agse::Compression;
using Bytes = std::vector<uint8_t>;

// Calls f(x, y) for each pixel, row by row. Palette byte i is (7i + i/3) mod 256, giving 0, 7, 14,
// 22 for the first four, so neighbouring components differ and a shifted or reordered palette
// fails the comparison.
agse::Image make_image(int w, int h, const std::function<uint8_t(int, int)>& f) {
    agse::Image img;
    img.width = w;
    img.height = h;
    img.pixels.resize(size_t(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) img.pixels[size_t(y) * w + x] = f(x, y);
    for (int i = 0; i < 768; i++) img.palette[i] = uint8_t(i * 7 + i / 3);
    return img;
}

// A fixed hash of the coordinates, keeping the top byte. Unsigned arithmetic wraps the same way
// everywhere, so the pictures are the same on each run. With y held constant it serves as a
// one-dimensional noise sequence.
uint8_t noise(int x, int y) {
    uint32_t v = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    return uint8_t(v >> 24);
}

// Builds without a SAUCE record, so the bitmap is the tail of the returned file; tests that cut or
// measure from the end depend on this. A refused picture is recorded as a failure, but the calling
// test goes on.
Bytes build(const agse::Image& img, Compression c, size_t* bitmap = nullptr) {
    Bytes out;
    std::string error;
    EXPECT_TRUE(agse::build_file(img, c, nullptr, &out, &error, bitmap)) << error;
    return out;
}

agse::Reader read_all(const Bytes& file) {
    agse::Reader r;
    r.feed(file.data(), file.size());
    return r;
}

// The reader's view of a file must be the picture, whole, with nothing left over.
void expect_round_trip(const agse::Image& img, Compression c, const Bytes& file) {
    agse::Reader r = read_all(file);
    // One letter per command in file order: size, palette, bitmap. A stray FFh escape in the text
    // line would show up here as an extra letter.
    EXPECT_EQ(r.commands, "QST");
    EXPECT_EQ(r.size_x, img.width - 1);
    EXPECT_EQ(r.size_y, img.height - 1);
    EXPECT_EQ(r.palette, img.palette);
    EXPECT_EQ(r.palette_entries_written, 256);
    EXPECT_EQ(r.xres, img.width - 1);
    EXPECT_EQ(r.yres, img.height - 1);
    EXPECT_EQ(r.compression, int(c));
    EXPECT_TRUE(r.bitmap_done);
    // Holds because build passes no SAUCE record; a file that carries one needs its own checks.
    EXPECT_EQ(r.bytes_after_bitmap, 0u);
    // The encoder's history begins with the 4078 zeros and match sources are never negative, so no
    // match can start in ring positions 4078..4095 before output has been written there.
    EXPECT_FALSE(r.read_unwritten_ring);
    EXPECT_FALSE(r.bad_marker);
    EXPECT_FALSE(r.run_overflow);
    EXPECT_EQ(r.pixels_drawn, img.pixels.size());
    EXPECT_TRUE(r.canvas == img.pixels);
}

struct Case {
    const char* name;
    int w, h;
    std::function<uint8_t(int, int)> f;
};

// The encoder reaches back at most 4095 bytes. With a width of 4095 each row can be copied from
// the one above, while at 4096 and 4097 the row above is out of reach and the noise has to be sent
// again. The small cases end in the middle of a flag group, and the flat ones need overlapping
// matches.
std::vector<Case> lzss_cases() {
    return {
        {"noise", 97, 61, noise},
        {"flat", 100, 50, [](int, int) { return uint8_t(77); }},
        {"black", 300, 7, [](int, int) { return uint8_t(0); }},
        {"gradient", 256, 40, [](int x, int y) { return uint8_t(x + y / 3); }},
        {"runs_longer_than_18", 211, 9, [](int x, int y) { return uint8_t((x / 37 + y) * 11); }},
        {"width_not_multiple_of_8", 13, 7, [](int x, int y) { return uint8_t(x * y % 5); }},
        {"one_pixel", 1, 1, [](int, int) { return uint8_t(200); }},
        {"seventy_by_one", 70, 1, [](int x, int) { return uint8_t(x + 1); }},
        {"two_by_two", 2, 2, [](int x, int y) { return uint8_t(1 + x + 2 * y); }},
        // repeats just inside and just outside the ring's reach
        {"period_4095", 4095, 3, [](int x, int) { return noise(x, 1); }},
        {"period_4096", 4096, 3, [](int x, int) { return noise(x, 2); }},
        {"period_4097", 4097, 3, [](int x, int) { return noise(x, 3); }},
        {"scene_640x480", 640, 480,
         [](int x, int y) {
             // Three kinds of content in one picture: bands of four equal rows (values 0..49), a
             // flat disc of radius 50 around (400, 300), and stripes that repeat every 128 pixels
             // with a noise row at each multiple of 7. Its 307200 pixels go round the 4096-byte
             // ring 75 times.
             if (y < 200) return uint8_t(y / 4);  // sky bands
             if ((x - 400) * (x - 400) + (y - 300) * (y - 300) < 2500) return uint8_t(250);
             return uint8_t(y % 7 == 0 ? noise(x, y) : 100 + (x / 16) % 8);
         }},
    };
}

TEST(LzssRoundTrip, EveryImageOfTheTableReadsBackExactly) {
    for (const Case& c : lzss_cases()) {
        SCOPED_TRACE(c.name);
        agse::Image img = make_image(c.w, c.h, c.f);
        expect_round_trip(img, Compression::Lzss, build(img, Compression::Lzss));
    }
}

TEST(LzssRoundTrip, HoldsWithGreedyAndShortChainSettings) {
    // The pairs are max_chain and lazy_below. {1, 0} looks at one candidate and never tries the
    // next byte, since no length is below 0; {1000, 10} tries it only for matches of 3 to 9 bytes.
    for (agse::LzssOptions opt :
         {agse::LzssOptions{1, 0}, agse::LzssOptions{4, 18}, agse::LzssOptions{1000, 10}}) {
        for (const Case& c : lzss_cases()) {
            SCOPED_TRACE(std::string(c.name) + " chain " + std::to_string(opt.max_chain));
            agse::Image img = make_image(c.w, c.h, c.f);
            // build_file takes no LzssOptions and always encodes with the defaults, so the bitmap
            // for these settings is made separately and swapped in. No header field holds the
            // bitmap's length, so nothing else in the file has to change.
            Bytes bitmap = agse::encode_lzss(img.pixels, opt);
            Bytes file = build(img, Compression::Lzss);
            // swap in the bitmap written with these settings (it is the file's tail)
            size_t default_len = agse::encode_lzss(img.pixels).size();
            file.resize(file.size() - default_len);
            file.insert(file.end(), bitmap.begin(), bitmap.end());
            expect_round_trip(img, Compression::Lzss, file);
        }
    }
}

TEST(LzssLayout, TwoByTwoIsMarkerFlagsAndFourLiterals) {
    agse::Image img = make_image(2, 2, [](int x, int y) { return uint8_t(0x10 + x + 2 * y); });
    // The first FFh is the marker due before flag byte 0. The second is the flag byte itself: four
    // literal bits and four unused ones that stay 1. Four different non-zero values leave nothing
    // to match.
    EXPECT_EQ(agse::encode_lzss(img.pixels), (Bytes{0xFF, 0xFF, 0x10, 0x11, 0x12, 0x13}));
}

// The values 1..70 are all different and non-zero, so each pixel goes out as a literal: 64 of them
// fill eight groups and six are left for a ninth. The whole bitmap is 1 + 8 * 9 + 2 + 6 = 81
// bytes.
TEST(LzssLayout, SeventyLiteralsHaveASecondMarkerAfterEightGroups) {
    agse::Image img = make_image(70, 1, [](int x, int) { return uint8_t(x + 1); });
    Bytes want{0xFF};
    for (int g = 0; g < 8; g++) {
        want.push_back(0xFF);
        for (int k = 0; k < 8; k++) want.push_back(uint8_t(g * 8 + k + 1));
    }
    // Flag byte number 8, counting from 0, is due a marker again. The flag byte after it also
    // reads FFh, as its two unused bits stay 1.
    want.push_back(0xFF);
    want.push_back(0xFF);
    for (int k = 64; k < 70; k++) want.push_back(uint8_t(k + 1));
    EXPECT_EQ(agse::encode_lzss(img.pixels), want);
}

TEST(LzssLayout, BlackPixelsAreCopiedFromTheZeroFilledRing) {
    // 18 black pixels: one match of 18 taken from the zeros before the first output byte
    Bytes bitmap = agse::encode_lzss(Bytes(18, 0));
    // Marker, flag byte and the two bytes of a single match.
    ASSERT_EQ(bitmap.size(), 4u);
    EXPECT_EQ(bitmap[0], 0xFF);
    EXPECT_EQ(bitmap[1] & 1, 0);          // a match
    EXPECT_EQ(bitmap[3] & 0x0F, 18 - 3);  // of 18 bytes
    // The low eight bits of the ring position come first, and the top four sit in the high nibble
    // of the next byte, above length - 3. The nearest candidate here is 4077 (FEDh), written as
    // EDh FFh; the copy runs on from that one zero into its own output.
    int pos = bitmap[2] | (bitmap[3] & 0xF0) << 4;
    EXPECT_LT(pos, 4078);           // inside the zeros, not the unwritten tail
    EXPECT_GT(pos + 18, 4078 - 1);  // and near enough to the end of them
}

TEST(LzssLayout, OverlappingMatchRepeatsTheLastByte) {
    // a literal and then one overlapping match make a run of 19
    Bytes bitmap = agse::encode_lzss(Bytes(19, 0x41));
    // Marker, flag byte, one literal and a two-byte match. The zeros before the picture cannot
    // supply 41h, so the first pixel has to be a literal.
    ASSERT_EQ(bitmap.size(), 5u);
    EXPECT_EQ(bitmap[1] & 3, 1);  // literal, then match
    EXPECT_EQ(bitmap[2], 0x41);
    // The source is the literal just written, at distance 1, so the decoder has to copy byte by
    // byte and read back what the same match has produced. 4078 is FEEh, stored as EEh FFh.
    EXPECT_EQ(bitmap[3] | (bitmap[4] & 0xF0) << 4, 4078);
    EXPECT_EQ(bitmap[4] & 0x0F, 18 - 3);
}

TEST(LzssRatio, MatchesMakeRedundantPicturesSmall) {
    // One literal and 3556 matches make 7113 bytes, then 445 flag bytes and 56 markers bring it to
    // 7614, just under the limit of 8000.
    Bytes flat(64000, 9);
    EXPECT_LT(agse::encode_lzss(flat).size(), 64000u / 8);
    // The period of 300 is well within the ring, so after the first 300 pixels nearly everything
    // can be copied in matches of up to 18.
    Bytes pattern(20000);
    for (size_t i = 0; i < pattern.size(); i++) pattern[i] = noise(int(i % 300), 5);
    EXPECT_LT(agse::encode_lzss(pattern).size(), 20000u / 4);
    // random noise cannot shrink; literals cost one flag bit each
    Bytes rnd(20000);
    for (size_t i = 0; i < rnd.size(); i++) rnd[i] = noise(int(i), 9);
    // All literals would take 20000 bytes, 2500 flag bytes and 313 markers, 22813 in total. The
    // bound comes to 22814, the + 2 covering the rounding in the divisions. A chance match only
    // lowers the size, as it replaces at least three bytes with two.
    EXPECT_LE(agse::encode_lzss(rnd).size(), 20000u + 20000u / 8 + 20000u / 64 + 2);
}

TEST(LzssRatio, LazyMatchingIsNoWorseOnTheTable) {
    // Only the sums are compared, so one picture may come out larger with lazy matching if the
    // others make up for it. A lazy_below of 0 turns the look at the next byte off, leaving plain
    // greedy matching.
    size_t greedy = 0, lazy = 0;
    for (const Case& c : lzss_cases()) {
        agse::Image img = make_image(c.w, c.h, c.f);
        greedy += agse::encode_lzss(img.pixels, {256, 0}).size();
        lazy += agse::encode_lzss(img.pixels, {256, 18}).size();
    }
    EXPECT_LE(lazy, greedy);
}

TEST(SplitStream, EveryCutPointReadsTheSameAsTheWholeFile) {
    const std::vector<Case> cases = {
        {"noise", 37, 11, noise},
        {"runs", 150, 4, [](int x, int y) { return uint8_t(x / 23 + y); }},
        {"mixed", 64, 20, [](int x, int y) { return uint8_t(y % 3 ? x / 8 : noise(x, y)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        agse::Image img = make_image(c.w, c.h, c.f);
        Bytes file = build(img, Compression::Lzss);
        agse::Reader whole = read_all(file);
        // The uncut read is checked against the picture first, so the comparisons below have a
        // correct reference.
        ASSERT_TRUE(whole.canvas == img.pixels);
        // Cuts at 0 and at the file's end are included, so one of the two feeds is empty there. In
        // between, the cut falls inside each command, palette entry and token once. Every cut
        // reads the whole file again, so the time grows with the square of its size and the
        // pictures are kept small.
        for (size_t cut = 0; cut <= file.size(); cut++) {
            agse::Reader r;
            r.feed(file.data(), cut);
            r.feed(file.data() + cut, file.size() - cut);
            // ASSERT rather than EXPECT: one bad cut ends the test instead of printing a failure
            // for each of the others.
            ASSERT_TRUE(r.canvas == whole.canvas && r.palette == whole.palette && r.bitmap_done &&
                        r.bytes_after_bitmap == 0)
                << "cut at " << cut;
        }
    }
}

TEST(SplitStream, RleScreenCutAtEveryByteReadsTheSame) {
    // An 8 by 8 grid of blocks, each 40 pixels wide with its own value. A row is eight runs, so
    // the bitmap is 1600 pairs or 3200 bytes, which keeps the loop to about 4000 cuts.
    agse::Image img =
        make_image(320, 200, [](int x, int y) { return uint8_t(x / 40 + y / 25 * 8); });
    Bytes file = build(img, Compression::Rle);
    for (size_t cut = 0; cut <= file.size(); cut++) {
        agse::Reader r;
        r.feed(file.data(), cut);
        r.feed(file.data() + cut, file.size() - cut);
        ASSERT_TRUE(r.canvas == img.pixels && r.bitmap_done) << "cut at " << cut;
    }
}

TEST(Rle, ScreensReadBackAndEndAtExactly64000WithoutAZeroPair) {
    // In the bands picture the first 301 pixels of a row are equal, which is more than one pair
    // can hold: they become runs of 255 and 46, followed by one of 19.
    const std::vector<Case> cases = {
        {"noise", 320, 200, noise},
        {"flat", 320, 200, [](int, int) { return uint8_t(3); }},
        {"bands", 320, 200, [](int x, int y) { return uint8_t(y * 2 + (x > 300)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        agse::Image img = make_image(c.w, c.h, c.f);
        Bytes file = build(img, Compression::Rle);
        expect_round_trip(img, Compression::Rle, file);
        Bytes bitmap = agse::encode_rle(img.pixels);
        size_t total = 0;
        // The bitmap is pairs of count and palette index, so every second byte is a count. The
        // counts must add up to the screen exactly, as the data carries no length or end mark of
        // its own.
        for (size_t i = 0; i < bitmap.size(); i += 2) {
            ASSERT_GE(bitmap[i], 1);
            total += bitmap[i];
        }
        EXPECT_EQ(total, 64000u);
    }
    // a flat screen is runs of 255: 250 of them and one of 250
    Bytes flat = agse::encode_rle(Bytes(64000, 3));
    ASSERT_EQ(flat.size(), 2u * 251);
    EXPECT_EQ(flat[0], 255);
    // The last pair's count is the second byte from the end.
    EXPECT_EQ(flat[flat.size() - 2], 64000 - 250 * 255);
}

TEST(Rle, RefusesPicturesThatAreNotAFullScreen) {
    // One column too few, one row too many, and a picture that is larger both ways.
    for (auto [w, h] : {std::pair{319, 200}, {320, 201}, {640, 480}}) {
        agse::Image img = make_image(w, h, noise);
        Bytes out;
        std::string error;
        EXPECT_FALSE(agse::build_file(img, Compression::Rle, nullptr, &out, &error));
        // The message must name the required size, which also tells this refusal from the general
        // one for unusable dimensions.
        EXPECT_NE(error.find("320x200"), std::string::npos);
    }
}

TEST(FileLayout, StartsWithTheSizeCommandAndCarriesReadableText) {
    agse::Image img = make_image(640, 480, [](int x, int) { return uint8_t(x); });
    Bytes file = build(img, Compression::Lzss);
    ASSERT_GE(file.size(), 7u);
    // Largest column and row, low byte first: 639 is 027Fh and 479 is 01DFh. The last byte is the
    // unused one.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 7), (Bytes{0xFF, 'Q', 0x7F, 0x02, 0xDF, 0x01, 0}));
    // The 27 characters stop before the closing line break.
    std::string text(file.begin() + 7, file.begin() + 7 + 27);
    EXPECT_EQ(text, "\r\nAGSE picture 640x480 LZSS");
    // bitmap header: 16 bytes right before the bitmap
    size_t bitmap = agse::encode_lzss(img.pixels).size();
    Bytes hdr(file.end() - bitmap - 16, file.end() - bitmap);
    // Two command bytes, two 16-bit maxima, the compression number (2 for LZSS) and nine reserved
    // zeros.
    EXPECT_EQ(hdr, (Bytes{0xFF, 'T', 0x7F, 0x02, 0xDF, 0x01, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(FileLayout, SauceRecordIsReadAsIdleTextAfterTheBitmap) {
    agse::Image img = make_image(2, 2, [](int x, int y) { return uint8_t(1 + x + 2 * y); });
    agse::Sauce s{"Ormen logo", "someone", "Ormen", "19950601"};
    Bytes out;
    std::string error;
    ASSERT_TRUE(agse::build_file(img, Compression::Lzss, &s, &out, &error));
    // 129 is the 1Ah byte plus the 128-byte record.
    ASSERT_GE(out.size(), 129u);
    Bytes rec(out.end() - 128, out.end());
    EXPECT_EQ(std::string(rec.begin(), rec.begin() + 7), "SAUCE00");
    EXPECT_EQ(std::string(rec.begin() + 7, rec.begin() + 17), "Ormen logo");
    // The title fills bytes 7..16 of the record, so byte 17 is the first space padding the
    // 35-character field.
    EXPECT_EQ(rec[17], ' ');
    EXPECT_EQ(out[out.size() - 129], 0x1A);
    agse::Reader r = read_all(out);
    EXPECT_EQ(r.commands, "QST");  // no escape in the record
    EXPECT_EQ(r.bytes_after_bitmap, 129u);
    EXPECT_TRUE(r.canvas == img.pixels);
}

TEST(FileLayout, BytesAfterTheLastPixelAreCommandsAgain) {
    agse::Image img = make_image(2, 2, [](int x, int y) { return uint8_t(1 + x + 2 * y); });
    Bytes file = build(img, Compression::Lzss);
    // An LZSS bitmap has no end mark; the reader has to stop on the pixel count. Here four flag
    // bits are still unused and set to 1, so a reader that went on would take these two bytes as
    // literals instead of a fourth command.
    file.push_back(0xFF);
    file.push_back('R');
    EXPECT_EQ(read_all(file).commands, "QSTR");
}

// Gives each test a directory of its own, named after the test. PngFiles and CommandLine are
// aliases of this class, so both suites share the setup but are reported under their own names.
class TempDir : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() /
            ("agsewrite_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    // gtest also runs this after a failed ASSERT in the test body, so the directory is removed
    // then too.
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    std::filesystem::path dir_;
};

using PngFiles = TempDir;

TEST_F(PngFiles, ShortPaletteIsPaddedWithBlack) {
    // The pixel values stay within 0..3 because the file is written with only four palette
    // entries.
    agse::Image img = make_image(5, 3, [](int x, int y) { return uint8_t((x + y) % 4); });
    std::string error;
    ASSERT_TRUE(agse::write_indexed_png(path("a.png"), img, &error, 4)) << error;
    agse::Image back;
    ASSERT_TRUE(agse::read_indexed_png(path("a.png"), &back, &error)) << error;
    EXPECT_EQ(back.width, 5);
    EXPECT_EQ(back.height, 3);
    EXPECT_EQ(back.pixels, img.pixels);
    // Four entries of three bytes come back unchanged, and the other 252 must be zero.
    EXPECT_TRUE(std::equal(back.palette.begin(), back.palette.begin() + 12, img.palette.begin()));
    EXPECT_TRUE(std::all_of(back.palette.begin() + 12, back.palette.end(),
                            [](uint8_t v) { return v == 0; }));
}

TEST_F(PngFiles, NonPngAndMissingFilesAreRefusedWithAMessage) {
    // The temporary stream closes at the end of this statement, so the text is on disk before it
    // is read. It is longer than 8 bytes, so the signature comparison refuses it and not a short
    // read.
    std::ofstream(path("text.png")) << "not a picture at all";
    agse::Image img;
    std::string error;
    EXPECT_FALSE(agse::read_indexed_png(path("text.png"), &img, &error));
    EXPECT_NE(error.find("not a PNG"), std::string::npos);
    EXPECT_FALSE(agse::read_indexed_png(path("missing.png"), &img, &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
    // a PNG cut short in its pixel data
    agse::Image big = make_image(200, 200, noise);
    // Noise hardly compresses, so the file stays far longer than 2000 bytes and the cut lands in
    // the pixel data, after the header and palette. The read then fails inside libpng and comes
    // back through the longjmp path.
    ASSERT_TRUE(agse::write_indexed_png(path("big.png"), big, &error));
    std::filesystem::resize_file(path("big.png"), 2000);
    EXPECT_FALSE(agse::read_indexed_png(path("big.png"), &img, &error));
    EXPECT_FALSE(error.empty());
}

using CommandLine = TempDir;

// Returns the tool's exit status: 0 when the file is written, 1 when the picture cannot be read or
// encoded or the output fails, 2 for a usage error.
int run(const std::string& args) {
    testkit::ExeOptions o;
    o.args = testkit::Words(args);
    return testkit::RunExe(AGSEWRITE_EXE, "", {}, o).status;
}

TEST_F(CommandLine, WritesLzssByDefaultAndRleOnRequest) {
    agse::Image img = make_image(320, 200, [](int x, int y) { return uint8_t(x / 10 ^ y / 10); });
    std::string error;
    ASSERT_TRUE(agse::write_indexed_png(path("in.png"), img, &error));
    // Without an option the tool picks LZSS, checked below as compression 2.
    ASSERT_EQ(run(path("in.png") + " " + path("l.ags")), 0);
    ASSERT_EQ(run("--rle " + path("in.png") + " " + path("r.ags")), 0);
    agse::Reader l = read_all(testkit::ReadBytes(path("l.ags")));
    agse::Reader r = read_all(testkit::ReadBytes(path("r.ags")));
    EXPECT_EQ(l.compression, 2);
    EXPECT_EQ(r.compression, 1);
    EXPECT_TRUE(l.canvas == img.pixels);
    EXPECT_TRUE(r.canvas == img.pixels);
    EXPECT_EQ(l.palette, img.palette);
}

TEST_F(CommandLine, BadInputFailsWithoutWritingAFile) {
    agse::Image img = make_image(640, 480, noise);
    std::string error;
    ASSERT_TRUE(agse::write_indexed_png(path("big.png"), img, &error));
    EXPECT_EQ(run("--rle " + path("big.png") + " " + path("o.ags")), 1);
    EXPECT_EQ(run(path("missing.png") + " " + path("o.ags")), 1);
    // The tool opens its output only after the picture has been read and encoded, so neither of
    // the two failures above may leave a file behind.
    EXPECT_FALSE(std::filesystem::exists(path("o.ags")));
    // An unknown option and a missing output name are both caught while the arguments are handled,
    // before any picture is read.
    EXPECT_EQ(run("--bogus " + path("big.png") + " " + path("o.ags")), 2);
    EXPECT_EQ(run(path("big.png")), 2);
}

}  // namespace

namespace {

// The pack's pictures, as the build wrote them, read back to the pictures that were drawn.
TEST(PackPictures, EachFileShowsItsDrawing) {
    // Compression holds the number stored in the bitmap header, 1 for RLE and 2 for LZSS.
    struct Pic {
        const char* png;
        const char* agse;
        int compression, w, h;
    };
    for (const Pic& p : {Pic{"serpent.png", "SERPENT.AGS", 2, 320, 200},
                         Pic{"ormlogo.png", "ORMLOGO.AGS", 1, 320, 200},
                         Pic{"night.png", "NIGHT.AGS", 2, 640, 480}}) {
        SCOPED_TRACE(p.agse);
        agse::Image img;
        std::string error;
        ASSERT_TRUE(agse::read_indexed_png(std::string(AGSE_PICTURES) + "/" + p.png, &img, &error))
            << error;
        EXPECT_EQ(img.width, p.w);
        EXPECT_EQ(img.height, p.h);
        Bytes file = testkit::ReadBytes(std::string(AGSE_PACK) + "/" + p.agse);
        // Fatal, because the next line reads the first byte.
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(file[0], 0xFF);  // the viewer tells AGSE files by their first byte
        agse::Reader r = read_all(file);
        // These files end in a SAUCE record, while expect_round_trip wants nothing after the
        // bitmap, so the checks are spelled out here without that one.
        EXPECT_EQ(r.commands, "QST");
        EXPECT_EQ(r.compression, p.compression);
        EXPECT_EQ(r.size_x, p.w - 1);
        EXPECT_EQ(r.size_y, p.h - 1);
        EXPECT_TRUE(r.bitmap_done);
        EXPECT_FALSE(r.read_unwritten_ring || r.bad_marker || r.run_overflow);
        EXPECT_TRUE(r.canvas == img.pixels);
        EXPECT_EQ(r.palette, img.palette);
        EXPECT_EQ(std::string(file.end() - 128, file.end() - 121), "SAUCE00");
        // more than a few colours, so a blank or one-colour drawing does not pass
        std::vector<bool> used(256);
        // Marks each palette index that occurs, so the count is of distinct indices and at least
        // 41 are needed.
        for (uint8_t c : img.pixels) used[c] = true;
        EXPECT_GT(std::count(used.begin(), used.end(), true), 40);
    }
}

}  // namespace
