// End-to-end runs of BOGLENET: the program runs headless under a key script in a fresh folder
// holding the pack's data files; its text screens, screenshots and BN-APP.TXT are compared with
// what the form's rules give for the keys typed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace fs = std::filesystem;

namespace {

// Position in this list is the field number 0 to 14 used throughout the tests, for the answers and
// for kLabelY. The same strings serve twice: measured with the font to find where a field's text
// starts on the screen, and written in front of the answers in the expected file, so a changed
// label moves both expectations.
const char* const kLabels[15] = {
    "Handle:",
    "Real name:",
    "Voice number:",
    "Age:",
    "Two-letter Abbreviation:",
    "Name:",
    "Number:",
    "Location:",
    "Baud rates:",
    "Months/years Online:",
    "Number of regular users:",
    "Number of LD users:",
    "Software it runs:",
    "Affiliations:",
    "Megs Online:",
};
// Top row of each label's glyphs. Fields 0 to 3 lie ten rows apart from 15; field 4 jumps to 74
// because the frame line at row 59 separates the two boxes, and from there the rows are 74 + 10 *
// (field - 4), so field 12 stands at 154.
const int kLabelY[15] = {15, 25, 35, 45, 74, 84, 94, 104, 114, 124, 134, 144, 154, 164, 174};

// What follows the prefix at the start of s ("" when s does not start with it).
std::string after(const std::string& s, const std::string& prefix) {
    // An absent prefix and a prefix with nothing behind it both give an empty string, which is why
    // the callers also test that the result is not empty.
    return s.compare(0, prefix.size(), prefix) == 0 ? s.substr(prefix.size()) : std::string();
}

// Holds for an empty string too, since no character breaks the rule; callers that need digits to
// be present check the length themselves.
bool upper_hex(const std::string& s) {
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// BN-APP.TXT as the rules give it for the fifteen answers.
std::string expected_form(const std::vector<std::string>& answers) {
    // Every field gets its line, answered or not: an empty Handle still gives "Handle: " with the
    // blank after the colon, then CR LF. The vector must hold fifteen entries, as it is indexed
    // without a check.
    std::string s = "BOGLE-NET APPLICATION\r\n\r\n";
    for (int i = 0; i < 15; ++i) s += std::string(kLabels[i]) + " " + answers[i] + "\r\n";
    return s;
}

// ---- The data files, read the way the program reads them -----------------------------------

struct Data {
    // Raw file bytes in strings. Plain char may be signed, so the readers below cast to unsigned
    // char before calculating; without that a byte of 128 or more would turn negative and spoil
    // widths and section starts.
    std::string font, palette;
    Data() {
        font = testkit::ReadFile(fs::path(BOGLENET_DATA) / "FONTLOW.DAT");
        palette = testkit::ReadFile(fs::path(BOGLENET_DATA) / "PALETTE.DAT");
    }
    // Glyph records are 65 bytes long with the width first, starting at code 33, so 'A' (code 65)
    // has its width at (65 - 33) * 65 = 2080. One column of spacing is added per glyph, the last
    // included; a caller that wants the last inked column has to take it off again. Characters
    // must be blanks or codes from 33 up.
    int width(const std::string& s) const {
        int w = 0;
        for (unsigned char c : s)
            w += c == ' ' ? 5 : static_cast<unsigned char>(font[(c - 33) * 65]) + 1;
        return w;
    }
    // The section starts follow 768 bytes of RGB values and the two-byte section count, hence 770.
    // Each is a little-endian word: section 1 is read from bytes 772 and 773.
    int section(int s) const {
        return static_cast<unsigned char>(palette[770 + 2 * s]) |
               static_cast<unsigned char>(palette[771 + 2 * s]) << 8;
    }
    // The sizes begin after the 32 two-byte starts: 770 + 64 = 834. A size counts groups of eight
    // palette entries, so callers multiply it by 8 to get the number of colours.
    int section_size(int s) const {
        return static_cast<unsigned char>(palette[834 + 2 * s]) |
               static_cast<unsigned char>(palette[835 + 2 * s]) << 8;
    }
    // The colour a palette index shows as in a screenshot (6-bit DAC values widened to 8 bits).
    uint32_t rgb(int index) const {
        // Builds 0xRRGGBB, red shifted in first. Copying the top two of the six bits into the low
        // end makes the range reach full white: 63 becomes 252 | 3 = 255, and 32 becomes 128 | 2 =
        // 130.
        uint32_t v = 0;
        for (int c = 0; c < 3; ++c) {
            const unsigned d = static_cast<unsigned char>(palette[index * 3 + c]);
            v = v << 8 | ((d << 2) | (d >> 4));
        }
        return v;
    }
    // Works with shown colours instead of palette indexes because a screenshot no longer tells the
    // index. Indexes with equal RGB values fall together in the set, so a match proves that a
    // colour is one the section can show, not which entry drew it.
    std::set<uint32_t> section_rgbs(int s) const {
        std::set<uint32_t> out;
        for (int i = section(s); i < section(s) + 8 * section_size(s); ++i) out.insert(rgb(i));
        return out;
    }
};
const Data& data() {
    // Loaded at the first call and shared by the later tests of the same process, so the two files
    // are read once.
    static Data d;
    return d;
}

// ---- Screenshots ----------------------------------------------------------------------------

struct Shot {
    // Both sizes stay 0 when the picture could not be read; see read_png.
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    // Pixels are stored row after row: in a 320-pixel-wide shot (5, 2) is element 2 * 320 + 5 =
    // 645. Coordinates are not checked, so callers must stay inside the picture.
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
    // Both end rows are included, and the width is taken from this shot, so the other one must be
    // at least as large.
    bool rows_equal(const Shot& o, int y0, int y1) const {
        for (int y = y0; y <= y1; ++y)
            for (int x = 0; x < w; ++x)
                if (at(x, y) != o.at(x, y)) return false;
        return true;
    }
    bool rect_equal(const Shot& o, int x0, int y0, int x1, int y1) const {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (at(x, y) != o.at(x, y)) return false;
        return true;
    }
    // Topmost and bottommost rows of the rectangle holding a pixel other than black.
    std::pair<int, int> lit_rows(int x0, int y0, int x1, int y1) const {
        // The rows are walked downwards: the first lit pixel fixes the top, while the bottom is
        // overwritten by each later one and ends at the last lit row. An all-black rectangle
        // returns {-1, -1}, which callers have to tell apart from a real row.
        int top = -1, bottom = -1;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (at(x, y) != 0) {
                    if (top < 0) top = y;
                    bottom = y;
                }
        return {top, bottom};
    }
    // Gives the distinct colours of the rectangle, black included if present, so a test can
    // compare them with a section's colours without knowing the shape of what was drawn.
    std::set<uint32_t> colours(int x0, int y0, int x1, int y1) const {
        std::set<uint32_t> out;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) out.insert(at(x, y));
        return out;
    }
};

Shot read_png(const fs::path& p) {
    Shot s;
    testkit::Image img;
    if (!testkit::ReadPng(p, &img)) {
        // A non-fatal failure: the test is marked as failed but goes on with an empty 0 by 0 shot.
        // A function returning a value cannot use the ASSERT macros, which return without one.
        ADD_FAILURE() << "cannot read " << p;
        return s;
    }
    s.w = img.width;
    s.h = img.height;
    s.px = std::move(img.rgb);
    return s;
}

// ---- Running the program --------------------------------------------------------------------

struct Outcome {
    testkit::Scratch scratch;  // the program's folder, kept when the test fails
    // The accessors below read from this folder at the moment they are called, not when the
    // program ends, so a test sees the files as they are then.
    fs::path dir;
    int status = -1;
    std::string out, err;
    std::string file(const std::string& name) const { return testkit::ReadFile(dir / name); }
    bool has(const std::string& name) const { return fs::exists(dir / name); }
    // DOS's temporary files in the folder (names of 8 hex digits).
    std::vector<std::string> temps() const {
        // Only the form of the name counts: eight characters, all digits or capitals A to F.
        // "0000ABCD" is listed and "BAR.3D" is not, but a user's file called "12345678" is listed
        // as well, and the test that plants one allows for it.
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string n = e.path().filename();
            if (n.size() == 8 && n.find_first_not_of("0123456789ABCDEF") == std::string::npos)
                found.push_back(n);
        }
        return found;
    }
    Shot shot(const std::string& name) const { return read_png(dir / name); }
    // Row r (1-based) of a text dump, as UTF-8.
    std::string row(const std::string& dump, int r) const {
        // Reads r lines and keeps the last. Trailing blanks are dropped, so a screen row holding
        // nothing but blanks compares equal to "", while leading blanks stay and let a test check
        // the column where a text begins.
        std::istringstream in(file(dump));
        std::string l;
        for (int i = 0; i < r; ++i) std::getline(in, l);
        while (!l.empty() && l.back() == ' ') l.pop_back();
        return l;
    }
    int attr(const std::string& dump, int col, int r) const {
        // An attribute dump has two hex digits per screen column, so column 19 starts at character
        // 36. The high digit is the background and the low digit the text colour: 0x1F is white on
        // blue. A row too short for the column makes substr or stoi throw.
        std::istringstream in(file(dump));
        std::string l;
        for (int i = 0; i < r; ++i) std::getline(in, l);
        return std::stoi(l.substr(static_cast<size_t>(col - 1) * 2, 2), nullptr, 16);
    }
};

// The defaults describe the plain case: a 486 with its coprocessor, all data files present, no
// earlier form and no disk faults. A test sets just the members its case is about.
struct Options {
    std::string cpu = "486";
    std::vector<std::string> missing;  // data files left out
    bool read_only_form = false;       // a read-only BN-APP.TXT is there
    long file_size = -1;               // RLIMIT_FSIZE, -1 for none
    std::string convmem;
    std::string old_form;                                     // an earlier BN-APP.TXT
    std::vector<std::pair<std::string, std::string>> faults;  // DISKFAULT_* settings
    std::function<void(const fs::path&)> prepare;             // more in the folder
};

// Builds a fresh folder, runs the program in it under the key script and collects exit status and
// output. The folder is filled completely before the start: data files first, then an earlier
// form, then whatever the test's own prepare step adds.
Outcome run(const std::string& script, const Options& o = {}) {
    Outcome r;
    r.dir = r.scratch.path();
    for (const char* f : {"FONTLOW.DAT", "PALETTE.DAT", "NAME.3D", "BAR.3D"}) {
        bool skip = false;
        // Matched by exact file name; a name that is not among the four copied files has no
        // effect.
        for (const auto& m : o.missing) skip = skip || m == f;
        if (!skip) fs::copy_file(fs::path(BOGLENET_DATA) / f, r.dir / f);
    }
    if (!o.old_form.empty()) std::ofstream(r.dir / "BN-APP.TXT", std::ios::binary) << o.old_form;
    if (o.read_only_form) {
        // The file must be written before the write permission goes away; the other way round the
        // stream could not open it. If old_form is set as well, this text replaces it.
        std::ofstream(r.dir / "BN-APP.TXT") << "old\r\n";
        fs::permissions(r.dir / "BN-APP.TXT", fs::perms::owner_read | fs::perms::group_read);
    }
    // Runs last, so it finds the folder as the program would. A step that creates BN-APP.TXT
    // itself, such as a link of that name, needs old_form left empty, because creating a link over
    // an existing file fails.
    if (o.prepare) o.prepare(r.dir);
    std::vector<std::string> env = {"PC_CPU=" + o.cpu};
    if (!o.convmem.empty()) env.push_back("PC_CONVMEM=" + o.convmem);
    if (!o.faults.empty()) {
        env.push_back(std::string("LD_PRELOAD=") + DISKFAULT_SO);
        // The address sanitizer's runtime expects to come first among the loaded libraries and
        // refuses to start when a preloaded one precedes it. This switches that check off so that
        // a sanitized build can run with the fault library.
        env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
        for (const auto& [k, v] : o.faults) env.push_back(k + "=" + v);
    }
    testkit::ExeOptions eo;
    eo.cwd = r.dir;
    eo.file_size_limit = o.file_size;
    testkit::ExeRun run = testkit::RunExe(BOGLENET_EXE, script, env, eo, &r.scratch);
    r.status = run.status;
    r.out = std::move(run.out);
    r.err = std::move(run.err);
    return r;
}

// The closing lines the terminal shows after the program, with and without the congratulation.
const std::string kClosing =
    "So was that application cool? Or did it just SUCK? Well, I'd like to\n"
    "any comments, suggestions, or request you have. Send mail to Kvasir\n"
    "(my lovely alias) at The Bog Hole, 612-555-0143.\n";
// Starts with a line break so that it can be appended straight to kClosing. The tests also read it
// as the sign of a successful save: it is expected with a written form and missing whenever the
// user left or the save failed.
const std::string kCongratulation =
    "\n"
    "Congratulations! You completed that difficult application! Now, if\n"
    "you want to join Bogle-Net I'd recommend zipping BN-APP.TXT up and\n"
    "uploading it at The Bog Hole, 612-555-0143.\n";

// From start to the open form: past "Hit any key..." and the intro.
const std::string kToForm = "key Space\nwait 100\nkey Space\n";

// ---- Start-up report ------------------------------------------------------------------------

TEST(BoglenetStartup, ReportByProcessorProfile) {
    // The profiles cover each branch of the report. Without 3D the reason named depends on the
    // processor first: "8086+8087" has a coprocessor and "286" has none, yet both are told that
    // the processor is not adequate; the coprocessor is blamed for the bare "386".
    struct Case {
        const char* cpu;
        std::vector<std::string> lines;  // rows 3 on, up to the heap line
        bool red;                        // the two "not available" lines in light red
    };
    const Case cases[] = {
        {"486",
         {"80486DX/80486SX processor detected.", "80487DX/80487SX math coprocessor detected.", ""},
         false},
        {"386+387",
         {"80386DX/80386SX processor detected.", "80387DX/80387SX math coprocessor detected.", ""},
         false},
        {"386",
         {"80386DX/80386SX processor detected.", "No math coprocessor detected.",
          "An adequate math coprocessor is not present.", "3D functions will not be available.",
          ""},
         true},
        {"286",
         {"80286 processor detected.", "No math coprocessor detected.",
          "An adequate processor is not present.", "3D functions will not be available.", ""},
         true},
        {"8086+8087",
         {"8086/8088 processor detected.", "8087 math coprocessor detected.",
          "An adequate processor is not present.", "3D functions will not be available.", ""},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cpu);
        Options o;
        o.cpu = c.cpu;
        // The dumps are taken while the report waits at its last line. Space then goes on to the
        // intro and Esc leaves it, so the run ends without a form.
        Outcome r = run("text start.txt\nattr start.atr\nkey Space\nkey Esc\n", o);
        EXPECT_EQ(r.status, 0);
        // The title is 42 characters long and is placed at column 40 - 42 / 2 = 19, which leaves
        // 18 blanks before it.
        EXPECT_EQ(r.row("start.txt", 1),
                  std::string(18, ' ') + "BogleNet Application: Courtesies of Kvasir");
        // DispTitle fills the bar before it sets the text colour to white, so the blanks still
        // carry light grey on blue, and the title that starts in column 19 carries 0x1F.
        EXPECT_EQ(r.attr("start.atr", 1, 1), 0x17);  // the bar's blanks
        EXPECT_EQ(r.attr("start.atr", 19, 1), 0x1F);
        EXPECT_EQ(r.row("start.txt", 2), "");
        // Runs down the screen with the checks, because the report's length differs: the heap line
        // is at row 6 when 3D is available and at row 8 when the two warning lines are there.
        int row = 3;
        for (const auto& l : c.lines) EXPECT_EQ(r.row("start.txt", row++), l);
        if (c.red) {
            EXPECT_EQ(r.attr("start.atr", 1, 5), 0x0C);
            EXPECT_EQ(r.attr("start.atr", 1, 6), 0x0C);
        }
        EXPECT_EQ(r.attr("start.atr", 1, 3), 0x07);
        // The report goes on in light grey after the warnings.
        for (int below = row; below <= row + 8; ++below)
            EXPECT_EQ(r.attr("start.atr", 1, below), 0x07) << "row " << below;
        const std::string heapLine = r.row("start.txt", row++);
        EXPECT_TRUE(after(heapLine, "Heap size: 0x").size() > 0 &&
                    upper_hex(after(heapLine, "Heap size: 0x")))
            << heapLine;
        const std::string bufLine = r.row("start.txt", row++);
        const std::string addr = after(bufLine, "Screen buffer created at: ");
        // The address is printed as segment:offset, four digits each, so the text has nine
        // characters with the colon at index 4. The value depends on the memory layout, so only
        // its form is checked. The length test comes first and guards the indexing.
        EXPECT_TRUE(addr.size() == 9 && addr[4] == ':' && upper_hex(addr.substr(0, 4)) &&
                    upper_hex(addr.substr(5)))
            << bufLine;
        for (const char* l : {"", "FONTLOW.DAT loaded.", "3D buffers allocated.", "NAME.3D loaded.",
                              "BAR.3D loaded.", "", "Hit any key..."})
            EXPECT_EQ(r.row("start.txt", row++), l);
        EXPECT_EQ(r.out, kClosing);
    }
}

TEST(BoglenetStartup, HeapSizeIsTheFreeFarHeap) {
    auto heap = [](const std::string& kib) {
        Options o;
        o.convmem = kib;
        Outcome r = run("text start.txt\nkey Space\nkey Esc\n", o);
        // Row 6 holds the heap line because the default 486 profile prints two detection lines and
        // a blank one from row 3 on.
        const std::string digits = after(r.row("start.txt", 6), "Heap size: 0x");
        EXPECT_TRUE(!digits.empty() && upper_hex(digits)) << digits;
        // Calling stoul on an empty string would throw; 0 makes the comparison below fail with a
        // readable value instead.
        return digits.empty() ? 0ul : std::stoul(digits, nullptr, 16);
    };
    // The machine's far heap limited to PC_CONVMEM KiB, all of it free before the buffer.
    EXPECT_EQ(heap("300"), 300ul * 1024);
    // Two sizes show that the figure follows the limit: 200 KiB is 204800 bytes, printed as
    // 0x32000, and 300 KiB is 307200, printed as 0x4B000.
    EXPECT_EQ(heap("200"), 200ul * 1024);
}

// ---- The intro ------------------------------------------------------------------------------

TEST(BoglenetIntro, EscEndsAtOnceWithoutCongratulationOrFile) {
    // The wait lets the animation run before Esc, so leaving is tested from the middle of it.
    Outcome r = run("key Space\nwait 500\nkey Esc\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.has("BN-APP.TXT"));
    EXPECT_EQ(r.out, kClosing);
}

TEST(BoglenetIntro, AnimationRedrawsOnlyTheTopRowsAndIsDeterministic) {
    // The waits add up, so the shots are taken at 150, 850 and 2350 after the intro's key.
    const std::string script =
        "key Space\nwait 150\nshot a.png\nwait 700\nshot b.png\nwait 1500\nshot c.png\nkey Esc\n";
    Outcome r = run(script);
    Shot a = r.shot("a.png"), b = r.shot("b.png"), c = r.shot("c.png");
    ASSERT_EQ(a.w, 320);
    ASSERT_EQ(a.h, 200);
    // The text below stays as the intro screen drew it; the name above moves.
    EXPECT_TRUE(a.rows_equal(b, 150, 199));
    EXPECT_TRUE(a.rows_equal(c, 150, 199));
    // Without these two checks a frozen animation would pass the comparison of the lower rows.
    EXPECT_FALSE(a.rows_equal(b, 0, 149));
    EXPECT_FALSE(b.rows_equal(c, 0, 149));
    // Rows 150 to 199 show only the three text lines (section 1) on black.
    std::set<uint32_t> text = data().section_rgbs(1);
    text.insert(0);
    for (uint32_t v : a.colours(0, 150, 319, 199)) EXPECT_TRUE(text.count(v)) << std::hex << v;
    EXPECT_EQ(a.lit_rows(0, 150, 319, 199).first, 159);
    // The name's faces come from its three sections.
    std::set<uint32_t> name = data().section_rgbs(4);
    // Merging moves entries out of the set returned by section_rgbs, which is a fresh copy at each
    // call, so nothing shared is changed.
    for (int s : {5, 6}) name.merge(data().section_rgbs(s));
    name.insert(0);
    for (uint32_t v : c.colours(0, 0, 319, 149)) EXPECT_TRUE(name.count(v)) << std::hex << v;
    // Three sections in one flat colour each, plus black, would give four colours; more than eight
    // means that the planes are shaded.
    EXPECT_GT(c.colours(0, 0, 319, 149).size(), 8u);
    // As the eye comes closer the name covers more rows.
    auto span = [](const Shot& s) {
        // The height is bottom minus top, with 0 for a black picture so that the -1 rows do not
        // enter the comparison.
        auto [t, bt] = s.lit_rows(0, 0, 319, 149);
        return t < 0 ? 0 : bt - t;
    };
    EXPECT_GT(span(b), span(a));

    // A second run must produce the same files byte for byte. That holds as long as the animation
    // advances with the script's time and not with the real speed of the machine.
    Outcome again = run(script);
    EXPECT_EQ(again.file("b.png"), r.file("b.png"));
    EXPECT_EQ(again.file("c.png"), r.file("c.png"));
}

TEST(BoglenetIntro, WithoutThreeDTheNameIsText) {
    Options o;
    o.cpu = "286";
    Outcome r = run("key Space\nshot a.png\nwait 300\nshot b.png\nkey Esc\n", o);
    Shot a = r.shot("a.png"), b = r.shot("b.png");
    EXPECT_TRUE(a.rows_equal(b, 0, 199));
    // "BOGLE-NET" centred on (159, 74): from row 70 in section 3.
    EXPECT_EQ(a.lit_rows(0, 0, 319, 149), std::make_pair(70, 76));  // no tails in the capitals
    // DispText centres by taking half the measured width from 159. Finding a lit pixel in column
    // x0 and none in the column before it pins the left edge exactly, which the colour check alone
    // would not do.
    const int w = data().width("BOGLE-NET");
    const int x0 = 159 - w / 2;
    bool left = false;
    for (int y = 70; y <= 76; ++y) left = left || a.at(x0, y) != 0;
    EXPECT_TRUE(left);
    for (int y = 70; y <= 76; ++y) EXPECT_EQ(a.at(x0 - 1, y), 0u);
    std::set<uint32_t> heading = data().section_rgbs(3);
    heading.insert(0);
    for (uint32_t v : a.colours(0, 0, 319, 149)) EXPECT_TRUE(heading.count(v));
}

// ---- The form -------------------------------------------------------------------------------

TEST(BoglenetForm, KeysOnTheIntroOpenTheFormWithoutTypingIntoIt) {
    // The keys differ in what could leak into field 0. A printable key would show up as "Aok". F1
    // and Up arrive as two codes, 0 and then 59 or 72, so if just the first were taken, the second
    // would be typed as ';' or 'H'.
    for (const char* key : {"Space", "A", "F1", "Up", "Enter"}) {
        SCOPED_TRACE(key);
        Outcome r = run("key Space\nwait 100\nkey " + std::string(key) + "\ntype ok\nkey F10\n");
        EXPECT_EQ(r.status, 0);
        std::vector<std::string> answers(15);
        answers[0] = "ok";
        EXPECT_EQ(r.file("BN-APP.TXT"), expected_form(answers));
        EXPECT_EQ(r.out, kClosing + kCongratulation);
    }
}

TEST(BoglenetForm, EditingRulesAndMovesEndUpInTheFile) {
    struct Case {
        const char* what;
        std::string keys;  // script lines after the form opened, before F10
        std::vector<std::pair<int, std::string>> answers;
    };
    // In the first case the script line "type" ends in four blanks: one separates the command and
    // three are typed, hence the answer of three blanks. In the second, ABC stops at AB, Backspace
    // leaves A and Z gives AZ; had C been accepted, the result would be ABZ. Field 2 holds twelve
    // characters, so the last four of sixteen are refused.
    const Case cases[] = {
        {"every field, literal % and a field of blanks",
         "type Bog Master\nkey Enter\ntype Joe % Smith\nkey Enter\ntype 555-0101\nkey Down\n"
         "type    \nkey Enter\ntype MN\nkey Enter\ntype The Swamp\nkey Enter\ntype 612-555-01\n"
         "key Enter\ntype Duluth, MN\nkey Enter\ntype 2400-14400 %d %s\nkey Enter\ntype 3 years\n"
         "key Enter\ntype 120\nkey Enter\ntype 7\nkey Enter\ntype Renegade\nkey Enter\n"
         "type None\nkey Enter\ntype 100%\n",
         {{0, "Bog Master"},
          {1, "Joe % Smith"},
          {2, "555-0101"},
          {3, "   "},
          {4, "MN"},
          {5, "The Swamp"},
          {6, "612-555-01"},
          {7, "Duluth, MN"},
          {8, "2400-14400 %d %s"},
          {9, "3 years"},
          {10, "120"},
          {11, "7"},
          {12, "Renegade"},
          {13, "None"},
          {14, "100%"}}},
        {"field 4 takes two characters",
         "key Down\nkey Down\nkey Down\nkey Enter\ntype ABC\nkey Backspace\ntype Z\n",
         {{4, "AZ"}}},
        {"Up from field 0 wraps to 14, Down from 14 to 0",
         "key Up\ntype top\nkey Down\ntype again\n",
         {{14, "top"}, {0, "again"}}},
        {"Enter from field 14 wraps to 0",
         "key Up\ntype x\nkey Enter\ntype y\nkey Enter\ntype z\n",
         {{14, "x"}, {0, "y"}, {1, "z"}}},
        {"F1 to F9 keep the field and its text",
         "type ab\nkey F1\ntype c\nkey F5\nkey F9\ntype d\n",
         {{0, "abcd"}}},
        {"Backspace, and keys that do nothing",
         "key Backspace\ntype abc\nkey Backspace\nkey Left\nkey Right\nkey Home\nkey End\nkey Del\n"
         "key Ins\nkey PgUp\nkey Tab\ntype d\n",
         {{0, "abd"}}},
        {"a field is left at its length",
         "key Down\nkey Down\ntype 1234567890123456\n",
         {{2, "123456789012"}}},
        {"an edited text comes back when the field is entered again",
         "type first\nkey Down\nkey Up\nkey Backspace\ntype T\n",
         {{0, "firsT"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome r = run(kToForm + c.keys + "key F10\n");
        // Fields a case does not list are expected to be empty, so a key that lands in the wrong
        // field also fails the comparison of the whole file.
        std::vector<std::string> answers(15);
        for (const auto& [f, t] : c.answers) answers[static_cast<size_t>(f)] = t;
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.file("BN-APP.TXT"), expected_form(answers));
        EXPECT_EQ(r.out, kClosing + kCongratulation);
    }
}

// The message box of the graphics library: filled with colour 3 inside a white frame.
bool BoxShown(const Shot& s) {
    // Checks two opposite corners of the frame and one point of the filling. Row 84 lies above the
    // first text line, which starts at row 89, so no letter can cover that point.
    return s.at(64, 79) == data().rgb(15) && s.at(184, 119) == data().rgb(15) &&
           s.at(70, 84) == data().rgb(3);
}

TEST(BoglenetForm, EscAsksBeforeDroppingTypedAnswers) {
    struct Case {
        const char* what;
        std::string keys;  // after the form opened
        std::vector<std::pair<int, std::string>> saved;
        bool asked;
    };
    // Message accepts Enter alone as yes. In the last case the first Esc at the box refuses, "gy"
    // completes "Boggy", and the later Esc opens the box again; the first F10 after it is used up
    // as a refusal, and the second F10 saves.
    const Case cases[] = {
        {"an empty form leaves at once", "key Esc\n", {}, false},
        {"Enter at the question leaves without saving",
         "type Bog Master\nkey Enter\ntype Joe\nkey Esc\nshot box.png\nkey Enter\n",
         {},
         true},
        {"any other key stays, with every answer",
         "type Bog\nshot before.png\nkey Esc\nshot box.png\nkey Esc\nshot after.png\ntype gy\n"
         "key Enter\ntype Joe\nkey Esc\nkey F10\nkey F10\n",
         {{0, "Boggy"}, {1, "Joe"}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Options o;
        o.cpu = "286";  // no meter: the form comes back exactly as it was
        Outcome r = run(kToForm + c.keys, o);
        EXPECT_EQ(r.status, 0);
        if (c.asked) {
            EXPECT_TRUE(BoxShown(r.shot("box.png")));
        }
        // Just the case that stays in the form takes these two shots; equal pictures show that
        // closing the box restored everything it covered.
        if (r.has("before.png")) {
            EXPECT_TRUE(r.shot("before.png").rows_equal(r.shot("after.png"), 0, 199));
        }
        if (c.saved.empty()) {
            EXPECT_FALSE(r.has("BN-APP.TXT"));
            EXPECT_EQ(r.out, kClosing);
        } else {
            std::vector<std::string> answers(15);
            for (const auto& [f, t] : c.saved) answers[static_cast<size_t>(f)] = t;
            EXPECT_EQ(r.file("BN-APP.TXT"), expected_form(answers));
            EXPECT_EQ(r.out, kClosing + kCongratulation);
        }
    }
}

TEST(BoglenetForm, ScreenLayoutTextAndCursor) {
    Outcome r = run(kToForm +
                    "shot empty.png\ntype Ab\nshot typed.png\nkey Enter\nshot next.png\nkey Esc\n");
    Shot e = r.shot("empty.png"), t = r.shot("typed.png"), n = r.shot("next.png");
    const uint32_t white = data().rgb(15);
    // The boxes.
    for (int x = 0; x <= 319; ++x) {
        EXPECT_EQ(e.at(x, 0), white);
        EXPECT_EQ(e.at(x, 187), white);
        EXPECT_EQ(e.at(x, 199), white);
        EXPECT_EQ(e.at(x, 59), white);
    }
    for (int y = 0; y <= 198; ++y) {
        EXPECT_EQ(e.at(0, y), white);
        EXPECT_EQ(e.at(319, y), white);
    }
    // The upper part is divided at column 189 and the lower part at 239. The last columns for text
    // are therefore 188 for fields 0 to 3 and 238 for the rest.
    for (int y = 1; y <= 58; ++y) EXPECT_EQ(e.at(189, y), white);
    for (int y = 60; y <= 186; ++y) EXPECT_EQ(e.at(239, y), white);
    // Each label starts at x = 5 in section 3 on its row.
    std::set<uint32_t> labels = data().section_rgbs(3);
    for (int f = 0; f < 15; ++f) {
        // The measured width counts the spacing column after the last glyph, so the last column of
        // the label itself is 5 + width - 2. Eight rows cover a whole glyph including its tail.
        std::set<uint32_t> seen =
            e.colours(5, kLabelY[f], 5 + data().width(kLabels[f]) - 2, kLabelY[f] + 7);
        seen.erase(0);
        EXPECT_FALSE(seen.empty()) << kLabels[f];
        for (uint32_t v : seen) EXPECT_TRUE(labels.count(v)) << kLabels[f];
    }
    // Field 0's cursor: the last colour of section 1, 7 rows high at x + width + 1.
    const uint32_t cursor = data().rgb(data().section(1) + 8 * data().section_size(1) - 1);
    // An answer starts five columns after the measured end of its label, and the cursor stands one
    // column right of the answer's end. With an empty field that is x + 1.
    const int x = 5 + data().width("Handle:") + 5;
    for (int y = 15; y <= 21; ++y) EXPECT_EQ(e.at(x + 1, y), cursor);
    // The cursor is seven rows high and the glyph cell eight, so row 22 must be free of it.
    EXPECT_NE(e.at(x + 1, 22), cursor);
    const int cx = x + data().width("Ab") + 1;
    for (int y = 15; y <= 21; ++y) EXPECT_EQ(t.at(cx, y), cursor);
    // Typing has to erase the cursor at its old place; this column now belongs to the first
    // letter.
    EXPECT_NE(t.at(x + 1, 15), cursor);
    // After Enter the text stays, the cursor is gone and moved to field 1.
    for (int y = 15; y <= 21; ++y) EXPECT_EQ(n.at(cx, y), 0u);
    std::set<uint32_t> text = data().section_rgbs(1);
    // The range stops one column before the place where the cursor stood, so it holds the text
    // alone.
    std::set<uint32_t> drawn = n.colours(x, 15, cx - 1, 22);
    drawn.erase(0);
    EXPECT_FALSE(drawn.empty());
    for (uint32_t v : drawn) EXPECT_TRUE(text.count(v));
    const int x1 = 5 + data().width("Real name:") + 5;
    for (int y = 25; y <= 31; ++y) EXPECT_EQ(n.at(x1 + 1, y), cursor);
}

TEST(BoglenetForm, MeterRisesWithTheFilledFields) {
    // Up goes from field 0 to 14 and Down returns, so the first shot shows the meter after two
    // moves with nothing typed. Seven fields are filled for the second shot and the other eight
    // for the last. The Up and Down before k7b change the field but not the count.
    std::string script = kToForm + "key Up\nkey Down\nshot k0.png\n";
    for (int i = 0; i < 7; ++i) script += "type x\nkey Enter\n";
    script += "shot k7.png\nkey Up\nkey Down\nshot k7b.png\n";
    for (int i = 0; i < 8; ++i) script += "type \nkey Enter\n";  // blanks count as filled
    script += "shot k15.png\nkey Esc\n";
    // "type " of a single blank: typed through the Space key below instead.
    std::string fixed;
    // Goes through the script line by line and swaps each "type " for a press of Space. The search
    // relies on the script ending in a line break: without one, find would return npos and p would
    // wrap round to 0.
    for (size_t p = 0; p < script.size();) {
        size_t e = script.find('\n', p);
        std::string l = script.substr(p, e - p);
        fixed += (l == "type " ? "key Space" : l) + "\n";
        p = e + 1;
    }
    Outcome r = run(fixed);
    Shot k0 = r.shot("k0.png"), k7 = r.shot("k7.png"), k7b = r.shot("k7b.png"),
         k15 = r.shot("k15.png");
    // The rectangle is the inside of the meter's view: columns 240 to 318, rows 95 to 176.
    auto [t0, b0] = k0.lit_rows(240, 95, 318, 176);
    auto [t7, b7] = k7.lit_rows(240, 95, 318, 176);
    auto [t15, b15] = k15.lit_rows(240, 95, 318, 176);
    // An empty form still has to show some of the bar; a black view would give -1 here and make
    // the comparisons below meaningless.
    ASSERT_GE(t0, 95);
    // Rows count downwards, so a smaller top row means a taller bar. The equal bottom rows show
    // that it grows upwards from a fixed base.
    EXPECT_LT(t7, t0);
    EXPECT_LT(t15, t7);
    EXPECT_EQ(b0, b7);
    EXPECT_EQ(b7, b15);
    // The same count draws the same bar.
    EXPECT_TRUE(k7.rows_equal(k7b, 95, 176));
    // Only the bar's sections, and nothing outside the meter view changes but the fields.
    std::set<uint32_t> bar = data().section_rgbs(7);
    bar.merge(data().section_rgbs(8));
    bar.insert(0);
    for (uint32_t v : k15.colours(240, 95, 318, 176)) EXPECT_TRUE(bar.count(v)) << std::hex << v;
    EXPECT_TRUE(k0.rect_equal(k15, 190, 1, 318, 58));
}

TEST(BoglenetForm, AFullFieldIsDrawnOnlyInsideItsBox) {
    // Thirty of the widest glyphs in field 12 would reach x = 269, and twenty-five in field 0
    // x = 195: the text stops at its box, the frame and the box beside it stay as they were.
    Options o;
    o.cpu = "286";  // no meter redraw that could hide a spill into the meter box
    // Pressing Up three times from field 0 goes through 14 and 13 to 12, so one run fills a field
    // of each box.
    const std::string w30(30, 'W'), w25(25, 'W');
    Outcome r =
        run(kToForm + "shot before.png\ntype " + w25 + "\nkey Up\nkey Up\nkey Up\ntype " + w30 +
                "\nshot typed.png\nkey Enter\n"
                "shot after.png\nkey F10\n",
            o);
    Shot before = r.shot("before.png"), typed = r.shot("typed.png"), after = r.shot("after.png");
    // Checked while the entry is being edited and again after it was left, as either drawing could
    // spill. The rectangles begin on the frame columns 239 and 189 and take in a few rows above
    // and below the field.
    for (const Shot* s : {&typed, &after}) {
        EXPECT_TRUE(before.rect_equal(*s, 239, 150, 319, 165));
        EXPECT_TRUE(before.rect_equal(*s, 189, 11, 319, 26));
    }
    // The text itself runs up to the box.
    EXPECT_NE(after.colours(230, 154, 238, 160).size(), 1u);
    std::vector<std::string> answers(15);
    // Clipping concerns the drawing alone: the file must hold all characters, including those that
    // did not fit into the box.
    answers[0] = w25;
    answers[12] = w30;
    EXPECT_EQ(r.file("BN-APP.TXT"), expected_form(answers));
}

TEST(BoglenetForm, ALongTextScrollsSoTheCursorStaysInSight) {
    const uint32_t cursor = data().rgb(data().section(1) + 8 * data().section_size(1) - 1);
    // The column of the 7-pixel cursor on a field's rows, -1 when none is drawn.
    auto cursor_at = [&](const Shot& s, int x0, int x1, int y) {
        // Returns the leftmost column whose seven rows all have the cursor's colour; a single
        // pixel of that colour inside a letter is not enough.
        for (int x = x0; x <= x1; ++x) {
            bool all = true;
            for (int r = y; r <= y + 6; ++r) all = all && s.at(x, r) == cursor;
            if (all) return x;
        }
        return -1;
    };
    struct Case {
        int field, right, len;  // the box's last column inside its frame
    };
    for (const Case c : {Case{12, 238, 30}, Case{0, 188, 25}}) {
        SCOPED_TRACE(kLabels[c.field]);
        const int x = 5 + data().width(kLabels[c.field]) + 5, y = kLabelY[c.field];
        const std::string full(static_cast<size_t>(c.len), 'W');
        std::string moves;
        for (int k = 0; k < c.field; ++k) moves += "key Down\n";
        Options o;
        o.cpu = "286";
        // Ten Backspaces shorten the text and ten letters restore it; leaving the field and coming
        // back then draws it anew. The cursor must stand in the same column as at first, so the
        // scroll position has to follow from the text and not from the keys that led to it.
        Outcome r = run(kToForm + moves + "type " + full + "\nshot full.png\n" +
                            "key Backspace\nkey Backspace\nkey Backspace\nkey Backspace\n"
                            "key Backspace\nkey Backspace\nkey Backspace\nkey Backspace\n"
                            "key Backspace\nkey Backspace\nshot shorter.png\n"
                            "type WWWWWWWWWW\nkey Enter\nkey Up\nshot again.png\nkey F10\n",
                        o);
        Shot s = r.shot("full.png");
        // The cursor stands inside the box, right after the last characters typed.
        const int at = cursor_at(s, x, c.right, y);
        ASSERT_GE(at, 0);
        // The text scrolls by whole characters, so the gap between cursor and box edge may be as
        // large as one W, but no larger.
        EXPECT_GE(at, c.right - data().width("W"));
        EXPECT_GT(s.colours(at - 8, y, at - 1, y + 6).size(), 1u);
        EXPECT_EQ(cursor_at(r.shot("again.png"), x, c.right, y), at);
        // Ten characters fewer fit again and start at the field's left end.
        const std::string shorter(static_cast<size_t>(c.len - 10), 'W');
        // The expected column applies when the shorter text fits unscrolled. Otherwise -2 is
        // expected, a value cursor_at cannot return, so the case fails visibly if a wider font
        // ever breaks this assumption.
        EXPECT_EQ(cursor_at(r.shot("shorter.png"), x, c.right, y),
                  x + 1 + data().width(shorter) < c.right ? x + data().width(shorter) + 1 : -2);
        // The text is kept whole.
        std::vector<std::string> answers(15);
        answers[static_cast<size_t>(c.field)] = full;
        EXPECT_EQ(r.file("BN-APP.TXT"), expected_form(answers));
    }
}

TEST(BoglenetForm, WithoutThreeDTheBoxesShowText) {
    Options o;
    o.cpu = "286";
    Outcome r = run(kToForm + "shot a.png\ntype x\nkey Enter\nshot b.png\nkey F10\n", o);
    Shot a = r.shot("a.png"), b = r.shot("b.png");
    // "Bogle-Net" centred on (254, 29), "Uh..." on (279, 123); the meter never changes.
    EXPECT_EQ(a.lit_rows(190, 1, 318, 58), std::make_pair(25, 32));  // the g reaches row 7
    EXPECT_EQ(a.lit_rows(240, 95, 318, 176), std::make_pair(119, 125));
    EXPECT_TRUE(a.rect_equal(b, 240, 60, 318, 186));
    EXPECT_TRUE(a.rect_equal(b, 190, 1, 318, 58));
    std::vector<std::string> answers(15);
    answers[0] = "x";
    EXPECT_EQ(r.file("BN-APP.TXT"), expected_form(answers));
}

// ---- Failures -------------------------------------------------------------------------------

TEST(BoglenetFailures, MissingDataFilesAreFatal) {
    struct Case {
        const char* file;
        const char* message;
        const char* script;
    };
    // The palette is read after the report's key wait, so its case needs a Space first; the other
    // three files are loaded while the report is being printed.
    const Case cases[] = {
        {"FONTLOW.DAT", "Can't open font: FONTLOW.DAT!", "text end.txt\nattr end.atr\n"},
        {"NAME.3D", "Could not open file: NAME.3D", "text end.txt\nattr end.atr\n"},
        {"BAR.3D", "Could not open file: BAR.3D", "text end.txt\nattr end.atr\n"},
        {"PALETTE.DAT", "Can't open palette: PALETTE.DAT!",
         "key Space\ntext end.txt\nattr end.atr\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Options o;
        o.missing = {c.file};
        Outcome r = run(c.script, o);
        // FatalError ends with status 0 unless it is given another one, so these failures show in
        // the text and not in the status.
        EXPECT_EQ(r.status, 0);
        // The message is written from column 2 of a cleared text screen, hence the leading blank
        // and nothing else in the output.
        EXPECT_EQ(r.out, " " + std::string(c.message) + "\n");
        EXPECT_FALSE(r.has("BN-APP.TXT"));
    }
}

TEST(BoglenetFailures, NoRoomForTheScreenBuffer) {
    Options o;
    o.convmem = "60";  // less than the 64,050-byte block
    Outcome r = run("text start.txt\nkey Space\n", o);
    EXPECT_EQ(r.status, 1);
    // 60 KiB are 61440 bytes, 0xF000. The report goes on without the line for the buffer's
    // address, so row 7 already names the font; the program ends after that with status 1.
    EXPECT_EQ(r.row("start.txt", 6), "Heap size: 0xF000");
    EXPECT_EQ(r.row("start.txt", 7), "FONTLOW.DAT loaded.");
    EXPECT_EQ(r.out, " Not enough memory for the screen buffer.\n");
}

TEST(BoglenetFailures, TooLittleMemoryIsSaidOnceAndEndsTheProgram) {
    // Below some amount of free memory the 3D lists cannot all be held: while loading (the
    // start-up report in text mode), while drawing the intro, or while drawing the form.
    const std::string kFailure =
        " failed: can't allocate!\nBOGLENET needs more free memory to go on.\n";
    const std::string script = "key Space\nwait 200\nkey Space\nwait 200\ntype x\nkey F10\n";
    // Starting at 171 lets a success at 170 satisfy the check in the loop. The amounts fall by 1
    // down to 96 and then by 8 to save runs, which makes 79 runs in all.
    int lowest_working = 171, in_report = 0, on_screen = 0;
    for (int kib = 170; kib >= 64; kib -= kib > 96 ? 1 : 8) {
        SCOPED_TRACE(kib);
        Options o;
        o.convmem = std::to_string(kib);
        Outcome r = run(script, o);
        if (r.status == 0) {
            // Each success must directly follow the one before it. If 150 failed and 149 worked,
            // lowest_working would still be 151 instead of 150. With the steps of 8 a second
            // success below 96 would fail too, so the limit is expected above that.
            EXPECT_EQ(lowest_working, kib + 1) << "works again below a failing amount";
            EXPECT_EQ(r.out, kClosing + kCongratulation);
            lowest_working = kib;
            continue;
        }
        // Said once, and the program ends: no key wait after it (the script would run out).
        ASSERT_EQ(r.status, 1) << r.out << r.err;
        // Guards the subtraction in the next check: with a shorter output the unsigned difference
        // would wrap and substr would throw.
        ASSERT_GE(r.out.size(), kFailure.size());
        EXPECT_EQ(r.out.substr(r.out.size() - kFailure.size()), kFailure);
        // The first and the last occurrence are the same place when the message was given once.
        EXPECT_EQ(r.out.find("failed:"), r.out.rfind("failed:"));
        EXPECT_FALSE(r.has("BN-APP.TXT"));
        // A failure during loading leaves the report's lines on the text screen. A failure in
        // graphics mode comes after those are gone, so the output is the message alone. This tells
        // the two kinds apart for the counts.
        if (r.out.find("FONTLOW.DAT loaded.\n") != std::string::npos) {
            ++in_report;
        } else {
            ++on_screen;
            EXPECT_EQ(r.out, "AllocBuf" + kFailure);
        }
    }
    // These bounds make sure that the range of amounts still covers every kind of outcome. If the
    // program's memory use shifted, the loop could otherwise pass without having met a failure or
    // a success.
    EXPECT_GT(lowest_working, 64);
    EXPECT_LT(lowest_working, 171);
    EXPECT_GT(in_report, 1);
    EXPECT_GT(on_screen, 1);
}

TEST(BoglenetFailures, AFormThatCannotBeSavedStaysOnTheScreen) {
    const std::string kNotSaved = "\nBN-APP.TXT was not saved: your answers are not on the disk.\n";
    struct Case {
        const char* what;
        Options o;
        std::string old;  // BN-APP.TXT afterwards ("" for none)
    };
    Case cases[] = {
        {"read-only BN-APP.TXT", {}, "old\r\n"},
        {"disk full", {}, ""},
    };
    cases[0].o.read_only_form = true;
    // With a count of 1000 both saves in the script fail. The block at the end uses 1, where the
    // second F10 succeeds.
    cases[1].o.faults = {
        {"DISKFAULT_PATH", "/BN-APP."}, {"DISKFAULT_TEMPS", "1"}, {"DISKFAULT_FULL", "1000"}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.o.cpu = "286";
        // The reason in the message box, then the form as it was; Esc still leaves.
        Outcome r = run(kToForm +
                            "type x\nshot typed.png\nkey F10\nshot box.png\nkey Space\n"
                            "shot back.png\nkey F10\nkey Space\nkey Esc\nkey Enter\n",
                        c.o);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(BoxShown(r.shot("box.png")));
        EXPECT_TRUE(r.shot("typed.png").rows_equal(r.shot("back.png"), 0, 199));
        // The user was told about the failure and chose to leave, so the closing lines are
        // followed by the reminder and not by the congratulation.
        EXPECT_EQ(r.out, kClosing + kNotSaved);
        if (c.old.empty()) {
            EXPECT_FALSE(r.has("BN-APP.TXT"));
        } else {
            EXPECT_EQ(r.file("BN-APP.TXT"), c.old);
        }
        EXPECT_TRUE(r.temps().empty());
    }
    {
        SCOPED_TRACE("F10 again once there is room");
        Options o;
        o.old_form = "an older form\r\n";
        o.faults = {
            {"DISKFAULT_PATH", "/BN-APP."}, {"DISKFAULT_TEMPS", "1"}, {"DISKFAULT_FULL", "1"}};
        Outcome r = run(kToForm + "type x\nkey F10\nshot box.png\nkey Space\nkey F10\n", o);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(BoxShown(r.shot("box.png")));
        std::vector<std::string> answers(15);
        answers[0] = "x";
        EXPECT_EQ(r.file("BN-APP.TXT"), expected_form(answers));
        EXPECT_EQ(r.out, kClosing + kCongratulation);
        EXPECT_TRUE(r.temps().empty());
    }
}

TEST(BoglenetFailures, AKilledSaveLeavesTheOldFormWhole) {
    std::vector<std::string> old_answers(15);
    old_answers[0] = "Old Handle";
    const std::string old = expected_form(old_answers);
    // The old form can survive a kill at both moments only if the new text goes to another file
    // first and takes over the name as the last step. Writing directly into BN-APP.TXT would leave
    // a cut-off form in the first case.
    for (const char* moment : {"write", "rename"}) {
        SCOPED_TRACE(moment);
        Options o;
        o.old_form = old;
        o.faults = {
            {"DISKFAULT_PATH", "/BN-APP."}, {"DISKFAULT_TEMPS", "1"}, {"DISKFAULT_KILL", moment}};
        Outcome r = run(kToForm + "type New Handle\nkey F10\n", o);
        // A process ended by a signal is reported as 128 plus the signal's number, here 128 + 9 =
        // 137. The check also proves that the kill took place, without which the comparison below
        // would mean little.
        EXPECT_EQ(r.status, 128 + SIGKILL);
        EXPECT_EQ(r.file("BN-APP.TXT"), old);
    }
}

TEST(BoglenetFailures, TheSaveHarmsNoFileOfTheFolder) {
    std::vector<std::string> answers(15);
    answers[0] = "x";
    const std::string saved = expected_form(answers);
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> prepare;
        std::function<void(const Outcome&)> check;
    };
    // Each case puts something in the way of a save and then checks that it is unharmed. The FIFO
    // would also reveal an attempt to open it for writing, which blocks while nobody reads. For
    // the dangling link the form has to replace the link itself instead of being written through
    // it.
    const Case cases[] = {
        {"a user's BN-APP.$$$",
         [](const fs::path& d) { std::ofstream(d / "BN-APP.$$$") << "the user's own"; },
         [](const Outcome& r) { EXPECT_EQ(r.file("BN-APP.$$$"), "the user's own"); }},
        {"BN-APP.$$$ a link to a user's file",
         [](const fs::path& d) {
             std::ofstream(d / "MINE.TXT") << "the user's own";
             fs::create_symlink("MINE.TXT", d / "BN-APP.$$$");
         },
         [](const Outcome& r) { EXPECT_EQ(r.file("MINE.TXT"), "the user's own"); }},
        {"BN-APP.$$$ a FIFO", [](const fs::path& d) { mkfifo((d / "BN-APP.$$$").c_str(), 0600); },
         [](const Outcome& r) { EXPECT_TRUE(fs::is_fifo(r.dir / "BN-APP.$$$")); }},
        {"BN-APP.$$$ a folder", [](const fs::path& d) { fs::create_directory(d / "BN-APP.$$$"); },
         [](const Outcome& r) { EXPECT_TRUE(fs::is_directory(r.dir / "BN-APP.$$$")); }},
        {"BN-APP.TXT a dangling link",
         [](const fs::path& d) { fs::create_symlink("GONE.TXT", d / "BN-APP.TXT"); },
         [](const Outcome& r) { EXPECT_FALSE(fs::is_symlink(r.dir / "BN-APP.TXT")); }},
        {"a stopped save's temporary file, and a user's file of such a name",
         [](const fs::path& d) {
             // The two files have names of the same form and differ in content: the first starts
             // with the form's heading and has to be cleared away, the second does not and has to
             // stay.
             std::ofstream(d / "0000ABCD", std::ios::binary) << "BOGLE-NET APPLICATION\r\n\r\nx";
             std::ofstream(d / "12345678") << "the user's own";
         },
         [](const Outcome& r) {
             EXPECT_EQ(r.temps(), std::vector<std::string>{"12345678"});
             EXPECT_EQ(r.file("12345678"), "the user's own");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Options o;
        o.prepare = c.prepare;
        Outcome r = run(kToForm + "type x\nkey F10\n", o);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, kClosing + kCongratulation);
        EXPECT_EQ(r.file("BN-APP.TXT"), saved);
        c.check(r);
        // Applies to all cases: the save may leave no temporary file of its own, and the single
        // name allowed is the user's file planted by the last case.
        for (const std::string& t : r.temps()) EXPECT_EQ(t, "12345678");
    }
}

}  // namespace
