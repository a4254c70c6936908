// ormart as a user runs it: exit statuses, the PNGs it writes, info --json, cat's bytes, folders
// and .zip archives in parallel, and no partial PNG after a failure.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "art/art.h"
#include "sauce_fixture.h"
#include "testkit/testkit.h"

namespace fs = std::filesystem;

namespace {

namespace art = ormview::art;

// A std::string rather than a literal, so that E + "[0m" + E concatenates; two plain literals
// could not be added.
const std::string E = "\x1b";

// Creates the parent folders first, so a test can write "in/sub/b.asc" straight away. Binary mode
// keeps CR LF, 1Ah and NUL bytes as given. The stream is a temporary that closes at the end of its
// statement, so the file is complete before ormart starts.
void spit(const fs::path& p, const std::string& data) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << data;
}

// Packs a colour as 0xRRGGBB, the form the decoded PNG pixels are compared in: 255, 85, 85 becomes
// 0xFF5555.
uint32_t rgb(const art::Rgb& c) {
    return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
}

// Reads a big-endian number as PNG stores it: 00 00 02 D0 is 720. Each char goes through uint8_t
// first, because a signed char of 80h or more would extend its sign over the higher bytes. The
// caller makes sure that at + 3 is inside the string.
uint32_t be32(const std::string& s, size_t at) {
    return uint32_t{static_cast<uint8_t>(s[at])} << 24 |
           uint32_t{static_cast<uint8_t>(s[at + 1])} << 16 |
           uint32_t{static_cast<uint8_t>(s[at + 2])} << 8 | static_cast<uint8_t>(s[at + 3]);
}

// A .zip archive of stored members whose names are given as raw bytes (no UTF-8 flag).
std::string zip_of(const std::vector<std::pair<std::string, std::string>>& members) {
    // One pass fills both: out takes each local header with its data, central gathers the
    // directory records that must follow the last member.
    std::string out, central;
    // Zip numbers are little-endian: 0x21 is written as 21 00. Bits above the low 16 are dropped.
    auto u16 = [](std::string& s, unsigned v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>(v >> 8);
    };
    auto u32 = [&](std::string& s, uint32_t v) {
        u16(s, v & 0xFFFF);
        u16(s, v >> 16);
    };
    for (const auto& [name, data] : members) {
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        // Taken before anything of this member is appended, since the directory record has to
        // point at the start of its local header.
        const uint32_t offset = static_cast<uint32_t>(out.size());
        // The 26 bytes from "version needed" to the extra field's length are laid out alike in the
        // local header and the directory record, so they are built once and used in both.
        std::string common;
        u16(common, 10);  // version needed
        u16(common, 0);   // flags: names in code page 437
        u16(common, 0);   // stored
        u16(common, 0);
        // Month 1 in bits 5 to 8 and day 1 in bits 0 to 4, with year 0 counted from 1980.
        u16(common, 0x21);  // time, date
        u32(common, crc);
        // The compressed and the uncompressed size, equal because the member is stored.
        u32(common, static_cast<uint32_t>(data.size()));
        u32(common, static_cast<uint32_t>(data.size()));
        u16(common, static_cast<unsigned>(name.size()));
        u16(common, 0);
        out += "PK\x03\x04" + common + name + data;
        central += "PK\x01\x02";
        // Only the directory record has this field, the version made by, ahead of the shared ones.
        u16(central, 20);
        central += common;
        // Comment length, disk number, internal and external attributes, all zero; then the offset
        // of the local header.
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u32(central, 0);
        u32(central, offset);
        central += name;
    }
    // Must be read before central is appended, or it would point past the directory instead of at
    // its start.
    const uint32_t cd_offset = static_cast<uint32_t>(out.size());
    out += central;
    out += "PK\x05\x06";
    // The end record: two disk numbers, the member count for this disk and in total, the
    // directory's size and offset, and an empty comment.
    u16(out, 0);
    u16(out, 0);
    u16(out, static_cast<unsigned>(members.size()));
    u16(out, static_cast<unsigned>(members.size()));
    u32(out, static_cast<uint32_t>(central.size()));
    u32(out, cd_offset);
    u16(out, 0);
    return out;
}

// Gives each test a scratch folder of its own and runs ormart inside it. run() returns the exit
// status and leaves the output in out_ and err_, which hold the last run only, so a test checks
// them before it runs ormart again.
class Ormart : public testing::Test {
  protected:
    // Runs ormart with the arguments (words separated by blanks) in the test folder.
    int run(const std::string& args) {
        testkit::ExeOptions o;
        o.args = testkit::Words(args);
        // With the test folder as working directory, relative names work in the arguments, and the
        // messages name files the same way on every machine.
        o.cwd = dir_;
        testkit::ExeRun r = testkit::RunExe(ORMART_EXE, "", {}, o);
        out_ = std::move(r.out);
        err_ = std::move(r.err);
        return r.status;
    }
    // Files of the test folder other than the given inputs.
    std::vector<std::string> files_except(const std::vector<std::string>& keep) {
        // Paths are relative to the test folder and sorted, because a directory iterator promises
        // no order. Folders are not listed, so an empty one left behind does not count.
        std::vector<std::string> v;
        for (const auto& e : fs::recursive_directory_iterator(dir_)) {
            // The link test is needed beside the other: is_regular_file() follows links and would
            // list a link to a file as a file.
            if (e.is_symlink() || !e.is_regular_file()) continue;
            const std::string rel = fs::relative(e.path(), dir_).string();
            if (std::find(keep.begin(), keep.end(), rel) == keep.end()) v.push_back(rel);
        }
        std::sort(v.begin(), v.end());
        return v;
    }
    // Every PNG a test leaves goes through a strict reader of its own.
    void TearDown() override {
        std::vector<std::string> pngs;
        for (const auto& e : fs::recursive_directory_iterator(dir_)) {
            // The regular-file test also leaves out a folder with a .png name, such as the
            // taken.png one test makes.
            if (e.is_regular_file() && e.path().extension() == ".png") pngs.push_back(e.path());
        }
        if (pngs.empty()) return;
        testkit::ExeOptions o;
        // The paths go in as a ready list, not through Words(), so each stays one argument
        // whatever it contains.
        o.args = pngs;
        o.args.insert(o.args.begin(), "-q");
        const testkit::ExeRun r = testkit::RunExe("/usr/bin/pngcheck", "", {}, o);
        EXPECT_EQ(r.status, 0) << "pngcheck: " << r.out << r.err;
    }
    // Has to stay above dir_: members are initialised in the order of declaration, and dir_ takes
    // its path from here.
    testkit::Scratch scratch_;  // kept when the test fails
    fs::path dir_ = scratch_.path();
    std::string out_, err_;
};

TEST_F(Ormart, HelpVersionAndBadOptions) {
    EXPECT_EQ(run("--help"), 0);
    EXPECT_NE(out_.find("ormart render"), std::string::npos);
    EXPECT_EQ(run("--version"), 0);
    // rfind with position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(out_.rfind("ormart ", 0), 0u);
    EXPECT_EQ(run("render --help"), 0);
    EXPECT_NE(out_.find("--cells 8|9"), std::string::npos);
    // The file exists, so the refusals below come from the command line and not from a missing
    // input.
    spit(dir_ / "a.ans", "a");
    for (const char* bad :
         {"", "paint a.ans", "render", "render --cells 7 a.ans", "render --scale 9 a.ans",
          "render --rows 60 a.ans", "render --as new a.ans", "render --width 5000 a.ans",
          "render --bogus a.ans", "render -o x.png a.ans a.ans", "render --scale", "info --json",
          "cat --baud 100 a.ans", "render --animate --ice a.ans"}) {
        // Status 2 stands for a command line that is refused, 1 for a file that fails, as the next
        // tests show.
        EXPECT_EQ(run(bad), 2) << bad;
        EXPECT_FALSE(err_.empty()) << bad;
    }
    // A refused command line must not have written anything.
    EXPECT_EQ(files_except({"a.ans"}), std::vector<std::string>{});
}

TEST_F(Ormart, UnreadableAndUndecodableFilesFailWithoutPartialPngs) {
    spit(dir_ / "bad.ans", "ok" + E + "[6nmore");  // a code ORMVIEW refuses
    spit(dir_ / "good.ans", "fine");
    EXPECT_EQ(run("render missing.ans"), 1);
    EXPECT_NE(err_.find("missing.ans"), std::string::npos);
    EXPECT_EQ(run("render bad.ans"), 1);
    EXPECT_NE(err_.find("unknown codes"), std::string::npos) << err_;
    // The modern form skips what it does not know.
    EXPECT_EQ(run("render --as modern bad.ans"), 0) << err_;
    EXPECT_TRUE(fs::exists(dir_ / "bad.ans.png"));
    // Removed so that the files_except() check at the end sees only what the failing runs leave.
    fs::remove(dir_ / "bad.ans.png");
    // A PNG that cannot be written: no temporary file stays behind.
    fs::create_directories(dir_ / "ro");
    ::chmod((dir_ / "ro").c_str(), 0555);
    // Permission bits do not stop root, for whom the write into the read-only folder would
    // succeed.
    const bool root = ::geteuid() == 0;
    if (!root) {
        EXPECT_EQ(run("render -o ro/x.png good.ans"), 1);
        EXPECT_TRUE(fs::is_empty(dir_ / "ro"));
    }
    ::chmod((dir_ / "ro").c_str(), 0755);
    // A folder as -o target fails in the rename, after the data was written.
    fs::create_directories(dir_ / "taken.png");
    EXPECT_EQ(run("render -o taken.png good.ans"), 1);
    // Covers all the runs above: a forgotten temporary file would be listed here, while the
    // folders ro and taken.png are not, as only regular files count.
    EXPECT_EQ(files_except({"bad.ans", "good.ans"}), std::vector<std::string>{});
    EXPECT_EQ(run("info missing.ans"), 1);
    EXPECT_EQ(run("cat missing.ans"), 1);
}

TEST_F(Ormart, RenderAsOrmviewMatchesTheLibrary) {
    // DBh and C4h lie in C0h to DFh, the range where VGA repeats a letter's eighth column in the
    // ninth, so the comparison covers that rule as well as bright, blinking and plain colours.
    const std::string pic = E + "[1;33;44mHello" + E + "[0m\r\n" + E + "[5;41m\xdb\xc4\r\n";
    spit(dir_ / "p.ans", pic);
    ASSERT_EQ(run("render p.ans"), 0) << err_;
    testkit::Image png;
    ASSERT_TRUE(testkit::ReadPng(dir_ / "p.ans.png", &png));
    // 80 columns of 9 pixels; the height below is 25 rows of 16.
    EXPECT_EQ(png.width, 720);
    EXPECT_EQ(png.height, 400);  // one screen at least
    art::Picture p;
    std::string err;
    ASSERT_TRUE(art::decode_ormview(reinterpret_cast<const uint8_t*>(pic.data()), pic.size(), 25,
                                    &p, &err));
    const art::Image img = art::render(p, {});
    // Compares colours, not palette indexes, so the PNG may order its palette as it likes.
    for (int y = 0; y < png.height; ++y) {
        for (int x = 0; x < png.width; ++x) ASSERT_EQ(png.at(x, y), rgb(img.palette[img.at(x, y)]));
    }
    // 50 rows: the 8x8 font; --aspect and --scale; 8-pixel cells.
    ASSERT_EQ(run("render --rows 50 --cells 8 --aspect --scale 2 -o q.png p.ans"), 0) << err_;
    ASSERT_TRUE(testkit::ReadPng(dir_ / "q.png", &png));
    // 80 columns x 8 pixels x scale 2. The height is 50 rows x 8 = 400, stretched by 1.2 to 480
    // for 8-pixel cells, then doubled to 960.
    EXPECT_EQ(png.width, 1280);
    EXPECT_EQ(png.height, 960);
}

// Pictures whose image is compressed in several pieces at once, and the same row by row, by
// the cell encoder and by zlib; the tallest in more pieces than threads.
TEST_F(Ormart, LargePictureOnSeveralCores) {
    const struct {
        int rows;
        std::vector<const char*> jobs;
    } cases[] = {{300, {"-j 4", "-j 1", "-j 4 --level 1", "-j 1 --level 1"}}, {1500, {"-j 2"}}};
    for (const auto& c : cases) {
        std::string pic;
        for (int r = 0; r < c.rows; ++r) {
            // The foreground changes with each row and the background every eight rows, so 64 rows
            // pass before a pair of colours returns; a misplaced piece of the image shows up as
            // wrong colours.
            pic +=
                E + "[0;" + std::to_string(30 + r % 8) + ";" + std::to_string(40 + r / 8 % 8) + "m";
            // Codes B0h to DFh, so no control code gets in. Each row starts 7 codes further on:
            // row 0 at B0h, row 1 at B7h. The 80 letters fill the row, and the text wraps without
            // a line end.
            for (int col = 0; col < 80; ++col) pic += static_cast<char>(0xB0 + (r * 7 + col) % 48);
        }
        spit(dir_ / "tall.ans", pic);
        art::Picture p;
        std::string err;
        ASSERT_TRUE(art::decode_modern(reinterpret_cast<const uint8_t*>(pic.data()), pic.size(),
                                       "tall.ans", {}, &p, &err));
        const art::Image img = art::render(p, {});
        for (const char* jobs : c.jobs) {
            SCOPED_TRACE(std::to_string(c.rows) + " rows, " + jobs);
            ASSERT_EQ(run(std::string("render --as modern ") + jobs + " -o t.png tall.ans"), 0)
                << err_;
            testkit::Image png;
            ASSERT_TRUE(testkit::ReadPng(dir_ / "t.png", &png));
            // Fatal checks, because the loops below use the PNG's size to index the library's
            // image.
            ASSERT_EQ(png.width, img.width);
            ASSERT_EQ(png.height, img.height);
            for (int y = 0; y < png.height; ++y) {
                for (int x = 0; x < png.width; ++x) {
                    ASSERT_EQ(png.at(x, y), rgb(img.palette[img.at(x, y)])) << x << "," << y;
                }
            }
        }
    }
}

TEST_F(Ormart, ModernFormUsesSauceAndThumbnails) {
    SauceSpec s;
    s.tinfo1 = 40;
    s.flags = 0x02 | 0x08;  // 8-pixel letters, legacy aspect
    // 80 letters at the record's width of 40 make two rows, the 32 pixel lines that
    // aspect_height() is given below.
    spit(dir_ / "w.ans", with_sauce(std::string(80, 'x'), s));
    ASSERT_EQ(run("render --as modern w.ans"), 0) << err_;
    testkit::Image png;
    ASSERT_TRUE(testkit::ReadPng(dir_ / "w.ans.png", &png));
    EXPECT_EQ(png.width, 320);
    EXPECT_EQ(png.height, art::aspect_height(32, 8));
    // The options win over the record: at --width 80 the letters fit in one row, and 9-pixel cells
    // make it 720 pixels wide before the reduction to 90.
    ASSERT_EQ(run("render --as modern --width 80 --cells 9 --thumb 90 -o t.png w.ans"), 0);
    ASSERT_TRUE(testkit::ReadPng(dir_ / "t.png", &png));
    EXPECT_EQ(png.width, 90);
    EXPECT_EQ(png.height, 3);  // 720 x 22 (16 lines stretched by 1.35) at an eighth
}

TEST_F(Ormart, AnimatedBlinkHasTwoFramesOfTheVgaTiming) {
    spit(dir_ / "b.ans", E + "[5;31;44mX" + E + "[0m ok");
    // Through the cell encoder and through zlib.
    for (const char* level : {"", " --level 1"}) {
        SCOPED_TRACE(level);
        ASSERT_EQ(run(std::string("render --blink --animate b.ans") + level), 0) << err_;
        const std::string f = testkit::ReadFile(dir_ / "b.ans.png");
        // Chunks in order, with the frame controls' delays.
        std::vector<std::string> types;
        std::string fdat;
        std::vector<std::pair<uint32_t, uint32_t>> delays;
        // Starts after the 8-byte signature. A chunk is length, type, data and CRC, 12 bytes
        // around len bytes of data; the condition makes sure that the fixed part can be read.
        for (size_t at = 8; at + 12 <= f.size();) {
            const uint32_t len = be32(f, at);
            const std::string type = f.substr(at + 4, 4);
            // Neighbours of the same type count once, as image data may be split over any number
            // of chunks. The two fcTL chunks stay apart because IDAT lies between them.
            if (types.empty() || types.back() != type) types.push_back(type);
            if (type == "acTL") {
                // The data starts at at + 8, and acTL begins with the number of frames.
                EXPECT_EQ(be32(f, at + 8), 2u);
            }
            if (type == "fcTL") {
                // In fcTL the sequence number, size and offsets take 20 bytes; the delay's
                // numerator and denominator follow as 16-bit numbers, at 8 + 20 = 28 and 30.
                delays.emplace_back(
                    static_cast<uint8_t>(f[at + 28]) << 8 | static_cast<uint8_t>(f[at + 29]),
                    static_cast<uint8_t>(f[at + 30]) << 8 | static_cast<uint8_t>(f[at + 31]));
            }
            // fdAT data begins with a 4-byte sequence number. Without it the pieces join into one
            // zlib stream, as IDAT pieces do.
            if (type == "fdAT") fdat += f.substr(at + 12, len - 4);
            at += 12 + len;
        }
        EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "acTL", "PLTE", "fcTL", "IDAT", "fcTL",
                                                   "fdAT", "IEND"}));
        ASSERT_EQ(delays.size(), 2u);
        // 16 screen refreshes at 70.086 Hz, about 0.2283 seconds. The tolerance allows for the
        // rounding of a 16-bit fraction.
        for (const auto& [num, den] : delays) EXPECT_NEAR(16.0 / 70.086, double(num) / den, 1e-4);
        // Frame 1 (the default image): the X in red on blue. Frame 2: the X hidden.
        testkit::Image first;
        ASSERT_TRUE(testkit::ReadPng(dir_ / "b.ans.png", &first));
        const uint32_t red = rgb(art::vga_palette()[4]), blue = rgb(art::vga_palette()[1]);
        // Four bits per pixel: each row is a filter byte and one byte for two pixels, so 720
        // pixels take 1 + 360 = 361 bytes. A second frame of another size or depth would fail the
        // length check below.
        std::vector<uint8_t> raw(static_cast<size_t>(first.height) * (1 + (first.width + 1) / 2));
        uLongf n = raw.size();
        ASSERT_EQ(
            uncompress(raw.data(), &n, reinterpret_cast<const Bytef*>(fdat.data()), fdat.size()),
            Z_OK);
        ASSERT_EQ(n, raw.size());
        const size_t stride = 1 + (first.width + 1) / 2;
        int red_first = 0, red_second = 0;
        // Only the first cell, 9 x 16 pixels, which holds the X.
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 9; ++x) {
                red_first += first.at(x, y) == red;
                const uint8_t byte = raw[y * stride + 1 + x / 2];
                // The left pixel of a pair is in the high four bits: x = 3 is the low half of the
                // row's second pixel byte. The bytes are taken as they stand, with no row filter
                // undone, and compared as palette indexes, where 4 is red.
                const int index = x % 2 ? byte & 15 : byte >> 4;
                red_second += index == 4;
                EXPECT_TRUE(first.at(x, y) == red || first.at(x, y) == blue);
            }
        }
        EXPECT_GT(red_first, 10);
        EXPECT_EQ(red_second, 0);
    }
    // Without blinking cells an ordinary PNG.
    spit(dir_ / "still.ans", "still");
    ASSERT_EQ(run("render --animate still.ans"), 0);
    // A still picture must carry no animation chunk, even when --animate is given.
    EXPECT_EQ(testkit::ReadFile(dir_ / "still.ans.png").find("acTL"), std::string::npos);
}

TEST_F(Ormart, InfoJsonFields) {
    SauceSpec s;
    s.title = "Night";
    s.author = "Huggorm";
    s.group = "Ormen";
    s.tinfo1 = 80;
    s.tinfo2 = 50;
    s.flags = 0x01 | 0x04 | 0x10;  // iCE, 9-pixel letters, square pixels
    s.font = "IBM VGA50";
    s.comments = {"a comment with \"quotes\""};
    // Four bytes of art before the record, which is the data_size expected below; the size of the
    // SAUCE record must not be counted in.
    spit(dir_ / "n.ans", with_sauce("art\xb0", s));
    spit(dir_ / "plain.ans", "no record");
    spit(dir_ / "unix.ans", "a\nb\nc\n");
    ASSERT_EQ(run("info --json n.ans plain.ans unix.ans"), 0) << err_;
    // The date and the type fields are not set in this test, they come from the fixture. Flags 21
    // is 01h + 04h + 10h. The last two strings hold several fields in a row, so they also fix the
    // order of the fields.
    for (const char* want :
         {"\"title\": \"Night\"", "\"author\": \"Huggorm\"", "\"group\": \"Ormen\"",
          "\"date\": \"19960702\"", "\"data_type\": 1", "\"data_type_name\": \"Character\"",
          "\"file_type_name\": \"ANSi\"", "\"tinfo\": [80, 50, 0, 0]",
          "\"tinfo_meaning\": [\"width\", \"lines\", \"\", \"\"]", "\"flags\": 21", "\"ice\": true",
          "\"letter_spacing\": 9", "\"aspect\": \"square\"", "\"font\": \"IBM VGA50\"",
          "\"comments\": [\"a comment with \\\"quotes\\\"\"]", "\"data_size\": 4",
          "\"file\": \"plain.ans\", \"size\": 9, \"sauce\": false, \"format\": \"ANSI\", "
          "\"lf_only\": false",
          "\"file\": \"unix.ans\", \"size\": 6, \"sauce\": false, \"format\": \"ANSI\", "
          "\"lf_only\": true"}) {
        EXPECT_NE(out_.find(want), std::string::npos) << want << "\n" << out_;
    }
    // Several files give one JSON array.
    EXPECT_EQ(out_.front(), '[');
    ASSERT_EQ(run("info n.ans plain.ans unix.ans"), 0);
    EXPECT_NE(out_.find("unix.ans\n  Format:    ANSI (lines end in LF alone: read as CR LF)\n"),
              std::string::npos)
        << out_;
    EXPECT_NE(out_.find("9-pixel letters"), std::string::npos);
    EXPECT_NE(out_.find("no SAUCE record"), std::string::npos);
}

TEST_F(Ormart, CatBytes) {
    SauceSpec s;
    s.flags = 1;  // iCE
    spit(dir_ / "c.ans", with_sauce(E + "[1;31mA\xb0" + E + "[5;44m \r\n" + E + "[2Cz", s));
    ASSERT_EQ(run("cat --utf8 c.ans"), 0) << err_;
    // The attribute is written out whole after a reset: bright red becomes 91, and under iCE the
    // blink code 5 with 44 becomes the bright background 104. Cursor moves pass through unchanged,
    // B0h becomes U+2591, and a reset with a line end closes the output.
    EXPECT_EQ(out_, E + "[0;91;40mA\u2591" + E + "[0;91;104m \r\n" + E + "[2Cz" + E + "[0m\r\n");
    ASSERT_EQ(run("cat --cp437 --blink c.ans"), 0);
    // --blink overrides the record's iCE flag, so the same cell is 44 with blink 5, and --cp437
    // leaves B0h as a byte.
    EXPECT_EQ(out_, E + "[0;91;40mA\xb0" + E + "[0;91;44;5m \r\n" + E + "[2Cz" + E + "[0m\r\n");
    ASSERT_EQ(run("cat --utf8 --24bit c.ans"), 0);
    // 31 bytes reach just past the first letter: 30 for the sequence and one for the A.
    EXPECT_EQ(out_.substr(0, 31), E + "[0;38;2;255;85;85;48;2;0;0;0mA");
    // The cells row by row, as the modern decoder sees them.
    ASSERT_EQ(run("cat --utf8 --as modern c.ans"), 0);
    // Here the cursor move is gone: the two cells it skipped in the second row were never written
    // and come out as blanks in black on black, 30;40. Each row ends with a reset before its line
    // end.
    EXPECT_EQ(out_, E + "[0;91;40mA\u2591" + E + "[0;91;104m " + E + "[0m\r\n" + E + "[0;30;40m  " +
                        E + "[0;91;104mz" + E + "[0m\r\n");
    // Colours beyond the 16 as 24-bit colour after the attribute's.
    spit(dir_ / "x.ans", E + "[38;5;196mA" + E + "[48;2;1;2;3mB");
    ASSERT_EQ(run("cat --utf8 --as modern x.ans"), 0);
    // Colour 196 of the 256 is 16 + 36 x 5, full red in the colour cube. The plain 37;40 comes
    // first, so a terminal without 24-bit colour still has an attribute to show.
    EXPECT_EQ(out_, E + "[0;37;40;38;2;255;0;0mA" + E + "[0;37;40;38;2;255;0;0;48;2;1;2;3mB" + E +
                        "[0m\r\n");
    // A BIN file is shown as its cells, never as a stream.
    spit(dir_ / "w.bin",
         "A\x1f"
         "B\x1f");
    ASSERT_EQ(run("cat --utf8 w.bin"), 0);
    // Each pair of bytes is a letter and its attribute; 1Fh is bright white on blue, 97;44. Both
    // cells share it, so it is written once.
    EXPECT_EQ(out_, E + "[0;97;44mAB" + E + "[0m\r\n");
}

TEST_F(Ormart, CatPacesAtTheBaudRate) {
    // 120 bytes at 2400 bits per second: half a second on the line.
    spit(dir_ / "slow.ans", std::string(120, 'x'));
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(run("cat --utf8 --baud 2400 slow.ans"), 0);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // 10 bits per byte on the line make 240 bytes a second, so 120 bytes take 0.5 seconds. Only a
    // lower bound with a little slack is checked, as a busy machine can make the run longer.
    EXPECT_GE(s, 0.45);
}

TEST_F(Ormart, CtrlCInCatPutsTheColoursBack) {
    spit(dir_ / "long.ans", E + "[1;33;41m" + std::string(2000, 'x'));
    // 300 bits per second: 30 bytes a second, so the run is cut off well before its end.
    testkit::ExeOptions o;
    o.args = testkit::Words("cat --utf8 --baud 300 long.ans");
    o.cwd = dir_;
    // Started without waiting, since the signal has to arrive while ormart is still writing.
    testkit::ExeProcess p = testkit::StartExe(ORMART_EXE, "", {}, o);
    // Needed before kill(): a pid of 0 or -1 would send the signal to the test's own process group
    // or to every process it may signal.
    ASSERT_GT(p.pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::kill(p.pid, SIGINT);
    const testkit::ExeRun r = testkit::FinishExe(std::move(p));
    // 128 plus 2, the number of SIGINT, as a shell reports a command ended by Ctrl-C.
    EXPECT_EQ(r.status, 130);
    const std::string& out = r.out;
    // Guards the last substr(): with fewer than 5 bytes, size() - 5 would wrap round to a huge
    // position.
    ASSERT_GE(out.size(), 5u);
    // Half a second at 30 bytes a second is about 15 letters; far fewer than 2000 shows that the
    // signal stopped the output.
    EXPECT_LT(out.size(), 200u);
    EXPECT_EQ(out.substr(0, 12), E + "[0;93;41mxx");
    EXPECT_EQ(out.substr(out.size() - 5), E + "[0m\n");
}

// Progress only where standard error is a terminal.
TEST_F(Ormart, ProgressOnATerminal) {
    for (int i = 0; i < 3; ++i) spit(dir_ / "in" / ("p" + std::to_string(i) + ".ans"), "x");
    ASSERT_EQ(run("render -j 1 -d out in"), 0);
    EXPECT_EQ(err_, "");
    testkit::ExeOptions o;
    // --force, because the PNGs of the first run are up to date and would be skipped.
    o.args = testkit::Words("render -j 1 --force -d out in");
    o.cwd = dir_;
    o.terminal_cols = 80;
    o.terminal_rows = 25;
    const std::string tty = testkit::RunExe(ORMART_EXE, "", {}, o).out;
    // The carriage return takes the cursor back to the start of the line, so each count overwrites
    // the one before.
    EXPECT_NE(tty.find("\rormart: 3 of 3"), std::string::npos) << tty;
    EXPECT_NE(tty.find("3 rendered, 0 skipped, 0 failed"), std::string::npos) << tty;
}

TEST_F(Ormart, FoldersAndArchivesInParallel) {
    spit(dir_ / "in/a.ans", "first");
    spit(dir_ / "in/sub/b.asc", "second");
    spit(dir_ / "in/bad.ans", E + "[6n");
    spit(dir_ / "in/notes.doc", "not art");
    // A zip with a code page 437 name: "K" 84h "SE.ANS" is KäSE.ANS.
    spit(dir_ / "in/pack.zip",
         zip_of({{"K\x84SE.ANS", "cheese"}, {"dir/c.ans", "third"}, {"readme.doc", "skip"}}));
    // One bad file makes the status 1 but does not stop the others: a.ans, b.asc and two members
    // of the zip are rendered. The .doc files are passed over and count neither as skipped nor as
    // failed.
    ASSERT_EQ(run("render -j 4 -d out in"), 1);
    EXPECT_EQ(out_,
              "4 rendered, 0 skipped, 1 failed (1: the ANSI has unknown codes in it (ORMVIEW "
              "cannot translate it))\n");
    EXPECT_NE(err_.find("bad.ans"), std::string::npos);
    EXPECT_EQ(
        files_except({"in/a.ans", "in/sub/b.asc", "in/bad.ans", "in/notes.doc", "in/pack.zip"}),
        (std::vector<std::string>{"out/a.ans.png", "out/pack/K\u00e4SE.ANS.png",
                                  "out/pack/dir/c.ans.png", "out/sub/b.asc.png"}));
    // Again: the PNGs are newer than their sources.
    ASSERT_EQ(run("render -d out in"), 1);
    // bad.ans fails again instead of being skipped, since it never got a PNG. The 31 characters
    // end before the list of reasons.
    EXPECT_EQ(out_.substr(0, 31), "0 rendered, 4 skipped, 1 failed");
    ASSERT_EQ(run("render -j 1 --force -d out in"), 1);
    EXPECT_EQ(out_.substr(0, 31), "4 rendered, 0 skipped, 1 failed");
    fs::remove(dir_ / "in/bad.ans");
    // Named one by one, the inputs map to the same output paths as in the folder walk, so the
    // zip's two members and a.ans are found up to date.
    ASSERT_EQ(run("render -d out in/pack.zip in/a.ans"), 0);
    EXPECT_EQ(out_, "0 rendered, 3 skipped, 0 failed\n");
}

// A walked folder is read beneath itself: links inside it are followed, links out are not, and
// an archive found there is no way out either.
TEST_F(Ormart, FolderWalkNeverFollowsALinkOut) {
    spit(dir_ / "secret/private.ans", "private");
    spit(dir_ / "secret/private.zip", zip_of({{"X.ANS", "x"}}));
    spit(dir_ / "in/a.ans", "first");
    // The target exists and can be read by anyone, so the failure can only come from the link
    // leading out.
    fs::create_symlink("/etc/passwd", dir_ / "in/README.ANS");
    fs::create_symlink("../secret/private.ans", dir_ / "in/up.ans");
    fs::create_symlink(dir_ / "secret/private.zip", dir_ / "in/pack.zip");
    fs::create_symlink("a.ans", dir_ / "in/same.ans");
    ASSERT_EQ(run("render -j 2 -d out in"), 1);
    // a.ans and same.ans, the link that stays inside, are rendered; the links to passwd,
    // private.ans and private.zip fail.
    EXPECT_EQ(out_, "2 rendered, 0 skipped, 3 failed (3: cannot be read)\n");
    EXPECT_NE(err_.find("in/README.ANS: a link out of the folder in; not read"), std::string::npos)
        << err_;
    // The links in the folder in are not listed, because files_except() leaves links out.
    EXPECT_EQ(files_except({"secret/private.ans", "secret/private.zip", "in/a.ans"}),
              (std::vector<std::string>{"out/a.ans.png", "out/same.ans.png"}));
    // Named on the command line, a file is the user's choice and read as given.
    ASSERT_EQ(run("render -d out2 in/up.ans"), 0) << err_;
}

// Formats other than ANSI have layouts of their own, in either form; colours beyond the 16
// give a palette of up to 256 or an RGB PNG; a type that cannot be drawn fails.
TEST_F(Ormart, FormatsAndColoursAsUsersMeetThem) {
    // Two cells of letter and attribute. 1Ah ends the text of an ANSI file, but here it is both an
    // attribute and a letter and must not cut the file short.
    spit(dir_ / "a.bin", std::string("A\x1a\x1a\x1f", 4));
    // The length is given because the header holds NUL bytes. It says 2 columns, 1 row and a font
    // 16 lines high, each 16-bit size low byte first; two cells follow.
    spit(dir_ / "x.xb", std::string("XBIN\x1a\x02\x00\x01\x00\x10\x00", 11) + "ab\x07\x07");
    std::string many;
    // 300 different backgrounds, more than a palette holds: i = 299 gives 43;1;0. On 80 columns
    // they fill four rows, the 64 pixel lines expected below.
    for (int i = 0; i < 300; ++i)
        many += E + "[48;2;" + std::to_string(i % 256) + ";" + std::to_string(i / 256) + ";0m ";
    spit(dir_ / "many.ans", many);
    spit(dir_ / "few.ans", E + "[38;5;200mX");
    SauceSpec rip;
    rip.file_type = 3;
    spit(dir_ / "r.rip", with_sauce("!|L", rip));
    const struct {
        const char* args;
        const char* png;
        int width, height, colour_type;
    } cases[] = {
        {"render a.bin", "a.bin.png", 160 * 9, 16, 3},
        {"render x.xb", "x.xb.png", 16, 16, 3},
        {"render --cells 9 x.xb", "x.xb.png", 18, 16, 3},
        {"render --as modern many.ans", "many.ans.png", 80 * 9, 64, 2},
        {"render --as modern few.ans", "few.ans.png", 80 * 9, 16, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        ASSERT_EQ(run(c.args), 0) << err_;
        const std::string f = testkit::ReadFile(dir_ / c.png);
        ASSERT_GT(f.size(), 26u);
        // The IHDR data starts at 16, after the signature, length and type: width at 16, height at
        // 20, bit depth at 24 and colour type at 25.
        EXPECT_EQ(static_cast<int>(be32(f, 16)), c.width);
        EXPECT_EQ(static_cast<int>(be32(f, 20)), c.height);
        EXPECT_EQ(f[25], c.colour_type);  // 3: palette, 2: RGB
    }
    testkit::Image png;
    ASSERT_TRUE(testkit::ReadPng(dir_ / "a.bin.png", &png));
    // The bottom right pixel of the second cell, a spot its letter leaves free, so it shows the
    // background of 1Fh, blue.
    EXPECT_EQ(png.at(9 + 8, 15), rgb(art::vga_palette()[1]));  // cell 2: attribute 1Fh
    EXPECT_EQ(run("render r.rip"), 1);
    EXPECT_EQ(err_, "ormart: r.rip: a SAUCE RIP script file, which ormart does not draw\n");
    EXPECT_FALSE(fs::exists(dir_ / "r.rip.png"));
}

// A run without archives maps no archive library; the first archive loads it.
TEST_F(Ormart, LibarchiveOnlyForAnArchive) {
    // At 30 bytes a second this lasts 100 seconds, so the process is still there when its memory
    // map is read.
    spit(dir_ / "long.ans", std::string(3000, 'x'));
    testkit::ExeOptions o;
    o.args = testkit::Words("cat --utf8 --baud 300 long.ans");
    o.cwd = dir_;
    testkit::ExeProcess p = testkit::StartExe(ORMART_EXE, "", {}, o);
    ASSERT_GT(p.pid, 0);
    std::string maps;
    // Just after the start the libraries may not be mapped yet, so the map is read again every 20
    // ms, up to 50 times, until libpng appears.
    for (int i = 0; i < 50 && maps.find("libpng") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        maps = testkit::ReadFile("/proc/" + std::to_string(p.pid) + "/maps");
    }
    ::kill(p.pid, SIGINT);
    testkit::FinishExe(std::move(p));
    // Shows that the map was read from a loaded ormart; with an empty map the checks below would
    // pass without proving anything.
    ASSERT_NE(maps.find("libpng"), std::string::npos) << maps;
    for (const char* lib : {"libarchive", "libxml2", "libicu"}) {
        EXPECT_EQ(maps.find(lib), std::string::npos) << lib;
    }
    // The archive itself is read as before.
    spit(dir_ / "p.zip", zip_of({{"A.ANS", "a"}}));
    ASSERT_EQ(run("render -d out p.zip"), 0) << err_;
    EXPECT_TRUE(fs::exists(dir_ / "out/p/A.ANS.png"));
}

// The limits, each with its message.
TEST_F(Ormart, LimitsAreSaid) {
    // From row 1, 99999 rows down is row 100000, and 16 lines each make the 1600000.
    spit(dir_ / "tall.ans", E + "[99999Bx");  // 100000 rows: 1600000 pixel rows
    spit(dir_ / "x.ans", "x");
    EXPECT_EQ(run("render --as modern tall.ans"), 1);
    EXPECT_EQ(err_,
              "ormart: tall.ans: the image would be 1600000 pixel rows, more than the 1000000 PNG "
              "readers take (--max-rows N draws the text rows that fit in N, 0 all)\n");
    ASSERT_EQ(run("render --as modern --max-rows 4008 tall.ans"), 0) << err_;
    // 4008 / 16 is 250.5, so 250 whole rows are drawn, and the image is 250 x 16 = 4000 lines
    // high.
    EXPECT_EQ(err_, "ormart: tall.ans: drawn to text row 250 of 100000 (--max-rows 4008)\n");
    const std::string f = testkit::ReadFile(dir_ / "tall.ans.png");
    ASSERT_GT(f.size(), 24u);
    EXPECT_EQ(be32(f, 20), 4000u);
    EXPECT_EQ(run("render -o . x.ans"), 1);
    EXPECT_EQ(err_, "ormart: x.ans: cannot write .: it is a folder\n");
    // The five bytes of the signature and one more, to stop inside the header.
    spit(dir_ / "short.xb", "XBIN\x1a\x50");
    EXPECT_EQ(run("render short.xb"), 1);
    EXPECT_EQ(err_, "ormart: short.xb: the XBin header is cut short (6 of 11 bytes)\n");
}

// Each cell's two most used colours, row by row (glyph shapes aside, as two renderers' fonts
// differ in a few dots).
std::vector<std::pair<uint32_t, uint32_t>> cell_colours(const testkit::Image& img, int cw, int ch) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    // Steps by whole cells; a rest at the right or bottom edge that is smaller than a cell is left
    // out.
    for (int r = 0; r + ch <= img.height; r += ch) {
        for (int c = 0; c + cw <= img.width; c += cw) {
            std::map<uint32_t, int> n;
            for (int y = r; y < r + ch; ++y) {
                for (int x = c; x < c + cw; ++x) ++n[img.at(x, y)];
            }
            std::vector<std::pair<int, uint32_t>> v;
            // Counts are negated so that an ascending sort puts the most used colour first, and
            // the smaller colour value first among equals: 100 blue and 44 red dots sort as -100,
            // -44.
            for (const auto& [colour, k] : n) v.emplace_back(-k, colour);
            std::sort(v.begin(), v.end());
            const uint32_t a = v[0].second, b = v.size() > 1 ? v[1].second : a;
            // The pair is put in order of value, not of use. Otherwise a letter covering just over
            // half its cell in one font and just under half in the other would count as a
            // difference. A cell of one colour gives that colour twice.
            out.emplace_back(std::min(a, b), std::max(a, b));
        }
    }
    return out;
}

// Art nobody here drew, as the peer renderer draws it: the same cells in the same places.
TEST_F(Ormart, RealArtMatchesThePeerCellForCell) {
    const fs::path examples = "/usr/share/doc/ansilove/examples";
    if (!fs::exists("/usr/bin/ansilove") || !fs::is_directory(examples)) {
        GTEST_SKIP() << "ansilove and its examples are not installed";
    }
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(examples)) {
        if (e.path().extension() != ".ans") continue;
        SCOPED_TRACE(e.path().string());
        ++files;
        testkit::ExeOptions o;
        o.args = {"-q", "-b", "9", "-o", (dir_ / "peer.png").string(), e.path().string()};
        ASSERT_EQ(testkit::RunExe("/usr/bin/ansilove", "", {}, o).status, 0);
        ASSERT_EQ(run("render --as modern --cells 9 -o ours.png " + e.path().string()), 0) << err_;
        testkit::Image ours, peer;
        ASSERT_TRUE(testkit::ReadPng(dir_ / "ours.png", &ours));
        ASSERT_TRUE(testkit::ReadPng(dir_ / "peer.png", &peer));
        // Equal sizes also give equal numbers of cells, which the loop below needs to index b by
        // a's length.
        ASSERT_EQ(ours.width, peer.width);
        ASSERT_EQ(ours.height, peer.height);
        const auto a = cell_colours(ours, 9, 16), b = cell_colours(peer, 9, 16);
        size_t differ = 0;
        for (size_t k = 0; k < a.size(); ++k) differ += a[k] != b[k];
        EXPECT_EQ(differ, 0u) << "of " << a.size() << " cells";
    }
    // Without this an examples folder with no .ans file in it would pass with nothing compared.
    EXPECT_GT(files, 0);
}

}  // namespace
