// End-to-end runs of ORMAPP: the program runs headless under a key script in a fresh folder,
// and the form file it writes is compared byte for byte with the one the questionnaire's rules
// give for the typed answers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testkit/testkit.h"

namespace fs = std::filesystem;

namespace {

// ---- The form file as the rules give it -----------------------------------------------------

struct Field {
    // Width in bytes. An answer takes up exactly this many bytes in the form, however little was
    // typed, so a wrong number here moves everything after it in the expected file.
    int len;
    const char* label;
};

// The count and order matter as much as the texts: scripts press Enter 20 times to pass this page,
// or 19 after one typed answer, and the zip code is reached after 6. kEarlierForm further down is
// built from this table at start-up, so the table has to stay defined above it.
const std::vector<Field> kGeneral = {
    {20, "Alias:     "}, {20, "Real Name: "}, {8, "D.O.B.     "},  {12, "Phone #    "},
    {20, "Address:   "}, {20, "City/St:   "}, {5, "Zip Code:  "},  {20, "Groups:    "},
    {20, "User Ref:  "}, {20, "BBS Ref:   "}, {25, "Def ANSI:  "}, {25, "     CRT:  "},
    {25, "     S3M:  "}, {25, "     669:  "}, {25, "     OOP:  "}, {25, "    VCPI:  "},
    {25, "    DPMI:  "}, {25, "     v86:  "}, {25, "     USR:  "}, {25, "     VGA:  "},
};

// One optional page of the form. The number of fields is also the number of Enters that brings a
// script from the top of the section back to the menu, such as 8 for the Ansi section and 7 for
// the musician's.
struct SectionDef {
    // Starts with a line break, which leaves a blank line after the previous page. The bytes are
    // code page 437, where C4 is the horizontal line; the space or dash after an escape also ends
    // it, since a hex escape runs on through any further hex digits.
    const char* header;
    std::vector<Field> fields;
};

// In menu order.
const std::vector<SectionDef> kSections = {
    {"\r\n\xC4 Ansi Application \xC4\xC4\xC4\xC4-\r\n",
     {{25, "Draw Util:  "},
      {10, "Length:     "},
      {24, "Style:      "},
      {3, "Animation?  "},
      {6, "Resolution: "},
      {25, "Copy/Create "},
      {25, "Other:      "},
      {25, "            "}}},
    {"\r\n\xC4 VGA Applicaiton \xC4\xC4\xC4\xC4-\r\n",
     {{25, "Draw Util:  "},
      {10, "Length:     "},
      {24, "Style:      "},
      {3, "Animation?  "},
      {7, "Resolution: "},
      {25, "Copy/Create "},
      {25, "Other:      "},
      {25, "            "}}},
    {"\r\n\xC4 Musician Application \xC4\xC4\xC4\xC4-\r\n",
     {{25, "Composer:   "},
      {15, "File Form:  "},
      {25, "Avg Length: "},
      {2, "SelfRating: "},
      {15, "Samples?    "},
      {25, "Instrument: "},
      {10, "Style:      "}}},
    {"\r\n\xC4 Coder Application \xC4\xC4\xC4\xC4-\r\n",
     {{25, "Languages:  "},
      {15, "Programs:   "},
      {3, "386 Code?   "},
      {20, "Avg Size:   "},
      {20, "Int 10h?    "},
      {20, "Int 33h?    "},
      {20, "DPMI Code?  "},
      {20, "VCPI Code?  "},
      {20, "Flat Real?  "},
      {20, "Make TSR's? "},
      {20, "SuperVGA?   "}}},
    {"\r\n\xC4 Courier Application \xC4\xC4\xC4\xC4\xC4\r\n",
     {{25, "Modem Type: "},
      {20, "Nets:       "},
      {3, "InterNet?   "},
      {20, "Best BBS:   "},
      {3, "Area Code:  "},
      {3, "LD Calls?   "},
      {20, "How Often:  "},
      {3, "Own Money?  "},
      {25, "Other:      "},
      {25, "            "}}},
    {"\r\n\xC4 Dist Site Application \xC4\xC4\xC4\xC4-\r\n",
     {{23, "BBS Name:  "},
      {12, "Phone #:   "},
      {23, "Nets:      "},
      {23, "Software:  "},
      {3, "Mem Leech: "},
      {25, "InterNet:  "},
      {20, "Own Cour?  "},
      {20, "Time Up:   "},
      {25, "Other:     "},
      {25, "           "},
      {25, "           "}}},
};
// Each value serves twice: as the index into kSections and as the number of Down presses from the
// top of the menu. kLeave is 6, one past the last section, so it may be passed to Script::choose
// but must not index kSections.
enum { kAnsi, kVga, kMusician, kCoder, kCourier, kDist, kLeave };

// The title block and the general page's own heading in one string, so page(kGeneral, ...) follows
// it directly. The text is in code page 437, with 94 for the o with two dots, while the terminal
// lines in kClosingLines have the same name in UTF-8.
const std::string kHead = std::string(9, '\xC4') + "-\r\n" +
                          "Ormen Application Form (v5.0) - code by Lindorm, art by Sj\x94orm of "
                          "Ormen\r\n" +
                          std::string(9, '\xC4') + "-\r\n\r\n" + "\xC4 General Questions " +
                          std::string(5, '\xC4') + "\r\n";
// Expected only after leaving through the menu with nothing lost. Forms cut short by a kill,
// Ctrl+C or a full disk are compared without it, which is how a reader of the file can tell them
// apart.
const std::string kEnd = "\r\n" + std::string(10, '\xC4') + "-\r\n" + "End of Application\r\n";

// What a field stores when `typed` is typed into it (plain characters only): the first n
// characters, then zero bytes.
std::string stored(const std::string& typed, int n) {
    // stored("abc", 5) gives "abc" and two zero bytes; stored("abcdefgh", 5) gives "abcde". Edited
    // answers can't be computed this way, because Backspace and Right leave spaces in the field
    // rather than zeros, so the editor test spells those out by hand.
    std::string s = typed.substr(0, static_cast<size_t>(n));
    s.resize(static_cast<size_t>(n), '\0');
    return s;
}

// Builds one page from values that already have their full width. The list may be shorter than the
// fields: {stored("Worm", 20)} fills in the alias and leaves the other 19 general answers as zero
// bytes, and an empty list gives an unanswered page.
std::string page(const std::vector<Field>& fields, const std::vector<std::string>& storage) {
    std::string s;
    for (size_t k = 0; k < fields.size(); ++k) {
        std::string v = k < storage.size() ? storage[k] : stored("", fields[k].len);
        // Checks the test's own data: a hand-written value of the wrong width would otherwise show
        // up only as a puzzling difference between two long files.
        EXPECT_EQ(v.size(), static_cast<size_t>(fields[k].len)) << "field " << k;
        s += fields[k].label + v + "\r\n";
    }
    return s;
}

// ---- Scripts and runs -----------------------------------------------------------------------

struct Script {
    // Commands for the program, one per line, run from top to bottom. The methods append and
    // return the script itself, so calls chain in the order in which the keys are pressed.
    std::string text;
    Script& line(const std::string& l) {
        text += l + "\n";
        return *this;
    }
    // Several key names may be given in one call, separated by spaces, and are pressed from left
    // to right.
    Script& key(const std::string& names) { return line("key " + names); }
    // Types an answer and finishes the field.
    Script& answer(const std::string& typed) {
        // An empty answer adds no type command at all, just the Enter, so the field is left as it
        // was.
        if (!typed.empty()) line("type " + typed);
        return key("Enter");
    }
    Script& enters(int n) {
        for (int i = 0; i < n; ++i) key("Enter");
        return *this;
    }
    // Saves characters and colours as name.txt and name.atr. No key comes between the two
    // commands, so both describe the same screen, and Outcome::row, cells and attr can be used on
    // them together.
    Script& dump(const std::string& name) {
        return line("text " + name + ".txt").line("attr " + name + ".atr");
    }
    // Moves the menu highlight from entry 0 to entry k and selects it.
    Script& choose(int k) {
        // Counts from entry 0, wherever the highlight really is. Runs that choose several sections
        // in a row therefore rely on the menu coming back with its highlight at the top: after the
        // Dist section, choose(kAnsi) sends no Down at all.
        for (int i = 0; i < k; ++i) key("Down");
        return key("Enter");
    }
};

// What is left after a run: its folder and exit status, with helpers that read the screen dumps.
// Rows and columns are counted from 1, as in the screen positions quoted in the tests.
struct Outcome {
    fs::path dir;
    int status = -1;  // exit status, or -signal
    std::string out;  // what the program left in the terminal

    std::string file(const std::string& name) const { return testkit::ReadFile(dir / name); }
    // Row r (1-based) of a text dump, as UTF-8.
    std::string row(const std::string& dump, int r) const {
        std::istringstream in(file(dump + ".txt"));
        std::string l;
        for (int i = 0; i < r && std::getline(in, l);) ++i;
        return l;
    }
    // n cells from (col,row) of a text dump, as UTF-8.
    std::string cells(const std::string& dump, int col, int r, int n) const {
        // A cell may take several bytes in UTF-8, so columns are counted in characters. Bytes of
        // the form 10xxxxxx continue a character and don't advance the count: with a box line of
        // three bytes in front, as in "│ab", the 'a' is cell 2. They are still copied along with
        // their first byte, as the count hasn't changed.
        std::string line = row(dump, r), out;
        int cp = 0;
        for (char ch : line) {
            if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++cp;
            if (cp >= col && cp < col + n) out += ch;
        }
        return out;
    }
    // The attribute at (col,row) of an attribute dump.
    int attr(const std::string& dump, int col, int r) const {
        // Each cell is two hex digits with nothing between them, so column 3 is read from index 4.
        // The high digit is the background and the low digit the foreground: "17" becomes 0x17,
        // light grey on blue.
        std::istringstream in(file(dump + ".atr"));
        std::string l;
        for (int i = 0; i < r && std::getline(in, l);) ++i;
        return std::stoi(l.substr(static_cast<size_t>(col - 1) * 2, 2), nullptr, 16);
    }
};

// Some tests call this twice in one case and need two separate folders, for instance to have a
// place outside the program's own drive.
fs::path fresh_dir() {
    return testkit::TestFolder("ormapp");
}

// The temporary files of dir: DOS's names of 8 hex digits.
std::vector<std::string> temps(const fs::path& dir) {
    // Goes by the name alone, so a user's file called 12345678 is found as well. The order is
    // whatever the directory gives; callers therefore compare the count, or a list of one name.
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename();
        if (n.size() == 8 && n.find_first_not_of("0123456789ABCDEF") == std::string::npos)
            found.push_back(n);
    }
    return found;
}

// Passed to the started program alone. The test process has no such limit and can still write
// scripts, earlier forms and the saved output at full length.
struct Limits {
    long file_size = -1;  // RLIMIT_FSIZE in bytes, -1 for none
};

// A program started in dir on its script (dir/script.txt); its terminal output goes to
// dir/stdout.txt and dir/stderr.txt when it is finished.
struct Started {
    // Lets a test act while the program is still running, such as watching its files or killing
    // it. It has to be handed to finish() in the end, which collects the exit status and output.
    testkit::ExeProcess process;
    fs::path dir;
    pid_t pid() const { return process.pid; }
};

Started start(const fs::path& dir, const Script& s, Limits lim = {}) {
    // The stream is a temporary that closes at the end of this statement, so the script is
    // completely on disk before the program starts to read it.
    std::ofstream(dir / "script.txt") << s.text;
    testkit::ExeOptions o;
    // The script, the dumps and the form are all given by relative names, so the working folder
    // decides where they are found and written.
    o.cwd = dir;
    o.file_size_limit = lim.file_size;
    return {testkit::StartExe(ORMAPP_EXE, "", {"PC_SCRIPT=script.txt"}, o), dir};
}

int finish(Started&& p) {
    // Only the process is moved out of p; its folder is still needed for the two files below.
    // These are written after the run, so they can't get in the way of what the program does in
    // the folder.
    testkit::ExeRun r = testkit::FinishExe(std::move(p.process));
    std::ofstream(p.dir / "stdout.txt", std::ios::binary) << r.out;
    std::ofstream(p.dir / "stderr.txt", std::ios::binary) << r.err;
    return r.status;
}

// Starts the program and waits for its end. Tests that need files in place beforehand pass their
// own folder; otherwise each run gets a new one, so no form from an earlier run is in the way.
Outcome run(const Script& s, Limits lim = {}, fs::path dir = {}) {
    Outcome r;
    r.dir = dir.empty() ? fresh_dir() : dir;
    r.status = finish(start(r.dir, s, lim));
    r.out = r.file("stdout.txt");
    return r;
}

// UTF-8, as the terminal shows it. A run that ends normally must print exactly this, so any extra
// warning fails the comparison.
const std::string kClosingLines =
    "│ Ormen Application Generator v5.0\n│ code by Lindorm, art by Sjöorm of Ormen\n";

// The file name, the general questions left empty.
Script to_menu(const std::string& name = "FORM.APP") {
    // The Enters add up to 21: one for the name and one for each general question. It suits only a
    // name not yet taken, as an earlier form brings up a yes or no question that needs a key of
    // its own.
    Script s;
    s.answer(name).enters(20);
    return s;
}

// ---- Tests ----------------------------------------------------------------------------------

TEST(Ormapp, LeavingAtOnceWritesTheHeadingEmptyAnswersAndTheEnd) {
    Script s = to_menu();
    s.choose(kLeave).dump("closing").key("Space");  // the closing waits for any key
    Outcome r = run(s);
    EXPECT_NE(r.row("closing", 7).find("Your application is complete"), std::string::npos);
    EXPECT_NE(r.row("closing", 21).find("Press any key"), std::string::npos);
    // Here 1 is the status of a normal end, and it is the same after Esc and Ctrl+C. Runs that
    // stop otherwise are told apart by 124, when the script runs out, and 128 plus the signal
    // number after a kill.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.file("FORM.APP"), kHead + page(kGeneral, {}) + kEnd);
    EXPECT_EQ(r.out, kClosingLines);
    EXPECT_EQ(r.file("stderr.txt"), "");
}

TEST(Ormapp, FieldEditorKeysInTheFileAndOnTheScreen) {
    // The zip code field (5 cells at (16,13)) and the courier's InterNet field (3 at (34,13)).
    struct Case {
        const char* what;
        // Chooses between the two fields, and with it the keys that lead there, the page expected
        // in the form and the place on the screen.
        bool zip;
        std::vector<std::string> keys;  // script lines
        // Kept apart from the shown cells because the two can differ: Right puts a space into the
        // stored answer without redrawing the cell. Values with zero bytes are given with their
        // length, as a plain literal would end at the first zero.
        std::string stored;
        std::string shown;  // the field's cells on the screen before Enter
    };
    // Backspace steps back and writes a space: "abcd" less two is "ab", two spaces and the zero
    // never reached. Right steps forward and writes a space at its new place if that is still in
    // the field. So "abc" with three Lefts and a Right ends on the second cell and stores "a c",
    // and "a" followed by Rights stores 'a', a zero and a space.
    std::vector<Case> cases = {
        {"a b c in a field of 5", true, {"type abc"}, std::string("abc\0\0", 5), "abc  "},
        {"other keys are ignored",
         true,
         {"type a", "key Esc", "key F1 Home Tab", "type b", "key Up Del", "type c"},
         std::string("abc\0\0", 5),
         "abc  "},
        {"two Backspaces",
         true,
         {"type abcd", "key Backspace Backspace"},
         std::string("ab  \0", 5),
         "ab   "},
        {"Backspace at the start does nothing",
         true,
         {"key Backspace Left", "type x"},
         std::string("x\0\0\0\0", 5),
         "x    "},
        {"the fourth character is ignored", false, {"type abcd"}, "abc", "abc"},
        {"Backspace after a full field erases the third",
         false,
         {"type abcd", "key Backspace"},
         "ab ",
         "ab "},
        {"Left three times, Right once",
         false,
         {"type abc", "key Left Left Left Right"},
         "a c",
         "abc"},
        {"Right stores a space only inside the field",
         false,
         {"type a", "key Right Right Right Right", "type z"},
         std::string("a\0 ", 3),
         "a  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Script s;
        s.answer("FORM.APP");
        // Six Enters stop at the zip code, the seventh general field. For the courier's field the
        // whole page has to be passed first, because sections are opened from the menu.
        s.enters(c.zip ? 6 : 20);
        if (!c.zip) s.choose(kCourier).enters(2);
        for (const auto& k : c.keys) s.line(k);
        // The dump comes before Enter, while the field is still being edited and its bar is on the
        // screen.
        s.dump("field").key("Enter");
        // Fills up the rest of the page so that the menu is reached: 6 + 1 + 13 makes the 20
        // general questions, and 2 + 1 + 7 the courier's 10.
        if (c.zip)
            s.enters(13);
        else
            s.enters(7);
        s.choose(kLeave).key("Enter");
        Outcome r = run(s);
        EXPECT_EQ(r.status, 1);
        std::vector<std::string> general;
        std::string expected = kHead;
        if (c.zip) {
            // page() takes values by position, so the six fields before the zip code need explicit
            // empty ones.
            for (int k = 0; k < 6; ++k) general.push_back(stored("", kGeneral[k].len));
            general.push_back(c.stored);
            expected += page(kGeneral, general);
        } else {
            expected +=
                page(kGeneral, {}) + kSections[kCourier].header +
                page(kSections[kCourier].fields, {stored("", 25), stored("", 20), c.stored});
        }
        EXPECT_EQ(r.file("FORM.APP"), expected + kEnd);
        int col = c.zip ? 16 : 34, row = 13, n = c.zip ? 5 : 3;
        EXPECT_EQ(r.cells("field", col, row, n), c.shown);
        // The field bar: light grey on blue, one cell wider on each side.
        for (int x = col - 1; x <= col + n; ++x) EXPECT_EQ(r.attr("field", x, row), 0x17) << x;
    }
}

// Answers of every kind for a page: empty, short, and longer than the field.
std::vector<std::string> typed_answers(const std::vector<Field>& fields, char tag) {
    // The kind goes by the field number modulo 3. With tag 'G' on the general page, field 0 is
    // empty, field 1 gets "G1", and field 2, which is 8 wide, gets eleven times 'I' ('G' + 2), of
    // which the form must keep eight. The changing letter makes answers that land in the wrong
    // field visible.
    std::vector<std::string> v;
    for (size_t k = 0; k < fields.size(); ++k) {
        std::string t;
        if (k % 3 == 1) t = std::string(1, tag) + std::to_string(k);
        if (k % 3 == 2)
            t = std::string(static_cast<size_t>(fields[k].len) + 3, static_cast<char>(tag + k % 5));
        v.push_back(t);
    }
    return v;
}

TEST(Ormapp, AFullRunThroughAllSixSectionsInAChosenOrder) {
    // Deliberately not the menu order: the form must hold the sections in the order in which they
    // were filled in, which a program that sorted them would fail.
    const int order[] = {kDist, kAnsi, kCoder, kVga, kCourier, kMusician};
    Script s;
    s.answer("ALL.APP");
    std::string expected = kHead;
    std::vector<std::string> g = typed_answers(kGeneral, 'G'), gs;
    for (size_t k = 0; k < g.size(); ++k) {
        // The raw answer goes to the keyboard and its cut and padded form to the expected file, so
        // the excess characters must be dropped and not spill into the next field.
        s.answer(g[k]);
        gs.push_back(stored(g[k], kGeneral[k].len));
    }
    expected += page(kGeneral, gs);
    for (int sec : order) {
        s.choose(sec);
        const SectionDef& d = kSections[sec];
        // The tag depends on the section, from 'a' for Ansi to 'f' for Dist, so the same field
        // number gets different text in different sections.
        std::vector<std::string> a = typed_answers(d.fields, static_cast<char>('a' + sec)), st;
        for (size_t k = 0; k < a.size(); ++k) {
            s.answer(a[k]);
            st.push_back(stored(a[k], d.fields[k].len));
        }
        expected += d.header + page(d.fields, st);
    }
    s.choose(kLeave).key("Enter");
    Outcome r = run(s);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.file("ALL.APP"), expected + kEnd);
    EXPECT_EQ(r.out, kClosingLines);
    // Two runs of the same script give the same bytes.
    Outcome again = run(s);
    EXPECT_EQ(again.file("ALL.APP"), r.file("ALL.APP"));
}

TEST(Ormapp, ChoosingAFinishedSectionAgainChangesNothing) {
    Script s = to_menu();
    // After the eight fields the highlight is back on entry 0, the section just finished, so Enter
    // and then Space choose it again without any Down. If either opened it, the dumps would differ
    // and the form would hold a second Ansi page.
    s.choose(kAnsi).enters(8).dump("before").key("Enter").dump("after1").key("Space").dump(
        "after2");
    s.choose(kLeave).key("Enter");
    Outcome r = run(s);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.file("FORM.APP"), kHead + page(kGeneral, {}) + kSections[kAnsi].header +
                                      page(kSections[kAnsi].fields, {}) + kEnd);
    EXPECT_EQ(r.file("after1.txt"), r.file("before.txt"));
    EXPECT_EQ(r.file("after1.atr"), r.file("before.atr"));
    EXPECT_EQ(r.file("after2.atr"), r.file("before.atr"));
    // Makes sure that the dumps compared above show the menu, and not three equal copies of some
    // other screen.
    EXPECT_NE(r.row("before", 8).find("Ansi Artist Application"), std::string::npos);
}

TEST(Ormapp, PanelTextsAndCreditsReadWell) {
    Script s = to_menu();
    s.choose(kMusician).dump("musician").enters(7).choose(kLeave).key("Enter");
    Outcome r = run(s);
    EXPECT_EQ(r.status, 1);
    // The 45 cells include the blank after the dots, so the text must end there with nothing left
    // over from the panel behind it.
    EXPECT_EQ(r.cells("musician", 20, 12, 45), "Which formats do you write? S3M, MOD, 669... ");
    // The group's artist is written one way on the screens, in the form file and at the end.
    EXPECT_NE(r.row("musician", 3).find("Sjöorm"), std::string::npos);
    // The file has the single byte 94 where the screen dump and the terminal have the two UTF-8
    // bytes of the same letter.
    EXPECT_NE(r.file("FORM.APP").find("art by Sj\x94orm of Ormen"), std::string::npos);
    EXPECT_NE(r.out.find("art by Sjöorm of Ormen"), std::string::npos);
}

TEST(Ormapp, MenuTakesHKPMAsArrowsAndSpaceAsEnter) {
    // H, K, P and M are the second codes that a PC keyboard sends for Up, Left, Down and Right.
    // The highlight goes from 0 to 4 with PPPP, to 5 with M, back to 3 with HK, and to 6 with five
    // Downs, two of which have nowhere to go. HHHH then leads to 2, the musician section.
    Script s = to_menu();
    s.dump("m0");
    s.key("Up Left").dump("m1");                   // nothing above entry 0
    s.line("type PPPP").dump("m4");                // P = Down
    s.line("type M").dump("m5");                   // M = Right
    s.line("type HK").dump("m3");                  // H = Up, K = Left
    s.key("Down Down Down Down Down").dump("m6");  // stops at entry 6
    s.line("type HHHH").key("Space");              // entry 2: the musician section
    s.enters(7).choose(kLeave).key("Enter");
    Outcome r = run(s);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.file("FORM.APP"), kHead + page(kGeneral, {}) + kSections[kMusician].header +
                                      page(kSections[kMusician].fields, {}) + kEnd);
    struct Shot {
        const char* dump;
        int highlighted;
    } shots[] = {{"m0", 0}, {"m1", 0}, {"m4", 4}, {"m5", 5}, {"m3", 3}, {"m6", 6}};
    for (const Shot& sh : shots) {
        SCOPED_TRACE(sh.dump);
        // Entry k is on row 8 + k. Columns 22, 40 and 56 are the first cell, one near the middle
        // and the last of the bar of 35 cells, so a bar drawn too short is noticed. One entry must
        // be yellow on blue (1E) and the other six brown on black (06).
        for (int k = 0; k <= 6; ++k)
            for (int x : {22, 40, 56})
                EXPECT_EQ(r.attr(sh.dump, x, 8 + k), k == sh.highlighted ? 0x1E : 0x06)
                    << "entry " << k << " column " << x;
        EXPECT_EQ(r.cells(sh.dump, 22, 14, 35), "    Leave Application Generator    ");
        EXPECT_EQ(r.cells(sh.dump, 22, 8, 35), "      Ansi Artist Application      ");
    }
}

TEST(Ormapp, AKillInTheMiddleOfASectionKeepsTheFinishedPages) {
    // The script's last command writes a dump into a named pipe nobody reads, so the program
    // stays alive, waiting, in the middle of the coder section; then it is killed.
    fs::path dir = fresh_dir();
    // Opening a named pipe for writing waits until someone opens it for reading, which makes the
    // dump command a reliable place to stop.
    ASSERT_EQ(mkfifo((dir / "stop.txt").c_str(), 0644), 0);
    Script s;
    s.answer("KILL.APP").answer("Worm").enters(19).choose(kAnsi).answer("TheDraw").enters(7);
    // Two coder answers are finished and a third is begun. None of them may reach the file,
    // because a page is written as a whole when its last field is done.
    s.choose(kCoder).answer("asm").answer("demos").line("type y").line("text stop.txt");
    std::vector<std::string> general = {stored("Worm", 20)}, ansi = {stored("TheDraw", 25)};
    const std::string expected = kHead + page(kGeneral, general) + kSections[kAnsi].header +
                                 page(kSections[kAnsi].fields, ansi);
    Started p = start(dir, s);
    std::string seen;
    bool alive = false;
    // Looks every 25 ms, for up to 10 seconds, until the finished pages are on disk. Waiting for
    // the full content rather than for the file avoids killing the program between the general
    // page and the Ansi page.
    for (int i = 0; i < 400 && seen != expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        seen = testkit::ReadFile(dir / "KILL.APP");
        // With WNOHANG, waitpid returns 0 as long as the child is running. This proves that the
        // pages were in the file during the run and weren't just written out at its end.
        alive = waitpid(p.pid(), nullptr, WNOHANG) == 0;
        if (!alive) break;
    }
    EXPECT_TRUE(alive) << "the program ended before it was killed";
    kill(p.pid(), SIGKILL);
    EXPECT_EQ(finish(std::move(p)), 128 + SIGKILL);
    // Read again after the kill: the form must still be the complete pages, with no coder page and
    // no trailer.
    EXPECT_EQ(testkit::ReadFile(dir / "KILL.APP"), expected);
}

TEST(Ormapp, ANameThatCannotBeCreatedIsReportedAndAskedAgain) {
    fs::path dir = fresh_dir();
    fs::create_directory(dir / "SUB");
    Script s;
    // Enter on the empty prompt is refused too, with its own message, and the prompt stays open
    // for the next name.
    s.key("Enter").dump("empty");
    s.answer("SUB").dump("dir");
    s.answer("GOOD.APP").enters(20).choose(kLeave).key("Enter");
    Outcome r = run(s, {}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.file("GOOD.APP"), kHead + page(kGeneral, {}) + kEnd);
    EXPECT_NE(r.row("empty", 9).find("No file name given"), std::string::npos) << r.row("empty", 9);
    EXPECT_NE(r.row("dir", 9).find("\"SUB\" is a folder: type another name."), std::string::npos)
        << r.row("dir", 9);
    // White on red, the colour of the message line, in contrast to the blue bar of the input field
    // checked below.
    EXPECT_EQ(r.attr("dir", 3, 9), 0x4F);
    // The prompt is offered again, with its field bar.
    EXPECT_NE(r.row("dir", 7).find("Application file name:"), std::string::npos);
    EXPECT_EQ(r.attr("dir", 26, 7), 0x17);
    EXPECT_EQ(r.out, kClosingLines);
}

TEST(Ormapp, BlanksThatBackspaceLeavesAtTheEndOfTheNameAreDropped) {
    Script s;
    // Backspace writes a space over the X, so the field holds "FORM.APP" and a blank. Unless that
    // blank is dropped, the name would count as one with a blank in it, which is refused.
    s.line("type FORM.APPX").key("Backspace Enter").enters(20).choose(kLeave).key("Enter");
    Outcome r = run(s);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.file("FORM.APP"), kHead + page(kGeneral, {}) + kEnd);
    EXPECT_EQ(r.out, kClosingLines);
}

// Runs with a limit on the size of the files the program writes: a disk that fills up. The
// screen dumps go through named pipes, which the limit does not touch; they are read in order.
std::vector<std::string> run_on_small_disk(const Script& s, long bytes, Outcome& r,
                                           const std::vector<std::string>& dumps = {"dump.txt"},
                                           fs::path dir = {}) {
    r.dir = dir.empty() ? fresh_dir() : dir;
    // The pipes must exist before the program starts; otherwise its dump commands would create
    // ordinary files, and those would fall under the size limit.
    for (const auto& d : dumps) EXPECT_EQ(mkfifo((r.dir / d).c_str(), 0644), 0);
    Started p = start(r.dir, s, {.file_size = bytes});
    std::vector<std::string> seen;
    // Each read waits for the program to open that pipe, and the program waits in turn to be read.
    // The names must therefore be listed in the order in which the script dumps them, and each
    // must be dumped, or both sides wait for ever.
    for (const auto& d : dumps) seen.push_back(testkit::ReadFile(r.dir / d));
    r.status = finish(std::move(p));
    r.out = r.file("stdout.txt");
    return seen;
}

// Does the work of Outcome::row on text in memory, since a dump sent through a pipe leaves no file
// to read back.
std::string dump_row(const std::string& dump, int row) {
    std::istringstream in(dump);
    std::string l;
    for (int i = 0; i < row && std::getline(in, l);) ++i;
    return l;
}

TEST(Ormapp, ANameOnAFullDiskIsReportedAndAskedAgain) {
    Script s;
    s.answer("FULL.APP").line("text dump.txt");
    Outcome r;
    // 40 bytes are less than the heading, so the very first write fails and the name is refused
    // before any question is asked.
    std::string dump = run_on_small_disk(s, 40, r)[0];
    EXPECT_NE(dump_row(dump, 9).find("Cannot write \"FULL.APP\" (disk full?): type another name."),
              std::string::npos)
        << dump_row(dump, 9);
    EXPECT_EQ(r.status, 124);                      // still asking when the script ends
    EXPECT_FALSE(fs::exists(r.dir / "FULL.APP"));  // the cut heading is not left behind
    EXPECT_TRUE(temps(r.dir).empty());
}

// An earlier form of the same name, as a finished run leaves it.
const std::string kEarlierForm = kHead + page(kGeneral, {stored("Old Worm", 20)}) + kEnd;

TEST(Ormapp, AFullDiskLeavesTheFileEndingWithItsLastCompletePage) {
    const std::string general = kHead + page(kGeneral, {});
    const std::string ansi = kSections[kAnsi].header + page(kSections[kAnsi].fields, {});
    // A section that doesn't fit costs only itself and what follows; a general page that doesn't
    // fit leaves no form at all. The two sizes are worked out from the expected pages: half the
    // Ansi page beyond the general one, and 50 bytes short of the general one.
    struct Case {
        const char* what;
        long room;         // bytes the disk takes per file
        std::string kept;  // the form file afterwards, "" for none
        const char* said;
    };
    const Case cases[] = {
        {"in the middle of a section", static_cast<long>(general.size() + ansi.size() / 2), general,
         " Could not write all of \"FULL.APP\" - this application is incomplete."},
        {"in the general page", static_cast<long>(general.size() - 50), "",
         " Could not write \"FULL.APP\" (disk full?): nothing was saved."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Script s = to_menu("FULL.APP");
        // The musician section is filled in after the failure to show that a later page isn't
        // appended once one has been lost, which would leave a gap in the form.
        s.choose(kAnsi).enters(8).line("text menu.txt").choose(kMusician).enters(7);
        s.choose(kLeave).line("text closing.txt").key("Enter");
        Outcome r;
        auto dumps = run_on_small_disk(s, c.room, r, {"menu.txt", "closing.txt"});
        EXPECT_EQ(r.status, 1);
        if (c.kept.empty()) {
            EXPECT_FALSE(fs::exists(r.dir / "FULL.APP"));
        } else {
            EXPECT_EQ(r.file("FULL.APP"), c.kept);  // no part of a lost page, no trailer
        }
        EXPECT_TRUE(temps(r.dir).empty());
        // Said on the menu as soon as it happened, again on the closing panel and at the end.
        ASSERT_EQ(dumps.size(), 2u);
        EXPECT_NE(dump_row(dumps[0], 19).find(c.said), std::string::npos) << dump_row(dumps[0], 19);
        EXPECT_NE(dump_row(dumps[1], 7).find(c.said), std::string::npos) << dump_row(dumps[1], 7);
        // The texts in the table begin with a blank, so they follow the bar directly here. The
        // warning comes after the usual two lines and doesn't replace them.
        EXPECT_EQ(r.out, kClosingLines + "│" + c.said + "\n");
    }
    {
        SCOPED_TRACE("an earlier form of the name stays whole");
        fs::path dir = fresh_dir();
        std::ofstream(dir / "FULL.APP", std::ios::binary) << kEarlierForm;
        Script s;
        // Y answers the question about replacing the earlier form and takes effect without Enter,
        // so the next Enter already belongs to the general questions.
        s.answer("FULL.APP").line("type Y").enters(20).line("text menu.txt");
        s.choose(kLeave).line("text closing.txt").key("Enter");
        Outcome r;
        run_on_small_disk(s, static_cast<long>(general.size() - 50), r, {"menu.txt", "closing.txt"},
                          dir);
        EXPECT_EQ(r.status, 1);
        // The new form failed in its first page, so the old one must not have been touched, not
        // even cut to zero length.
        EXPECT_EQ(r.file("FULL.APP"), kEarlierForm);
    }
}

TEST(Ormapp, AnEarlierFormIsReplacedOnlyOnceTheFirstPageIsOnDisk) {
    // The program is held in the general questions (a dump into a pipe nobody reads) and
    // killed there: the earlier form must be whole.
    fs::path dir = fresh_dir();
    std::ofstream(dir / "OLD.APP", std::ios::binary) << kEarlierForm;
    ASSERT_EQ(mkfifo((dir / "stop.txt").c_str(), 0644), 0);
    Script s;
    // Held after the first general answer, with the replacement already agreed to. The new page
    // isn't complete, so the old form must still be there under its name.
    s.answer("OLD.APP").line("type Y").answer("New Worm").line("text stop.txt");
    Started p = start(dir, s);
    bool started = false;
    // The temporary file shows that the program has accepted the name and begun a new form. A kill
    // before that would prove nothing about the old one.
    for (int i = 0; i < 400 && !started; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        started = !temps(dir).empty();
    }
    EXPECT_TRUE(started);
    // Gives the program time to work through the remaining commands up to the pipe.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(p.pid(), SIGKILL);
    EXPECT_EQ(finish(std::move(p)), 128 + SIGKILL);
    EXPECT_EQ(testkit::ReadFile(dir / "OLD.APP"), kEarlierForm);

    // Run to the end, it is replaced.
    Script all;
    all.answer("OLD.APP").line("type Y").answer("New Worm").enters(19).choose(kLeave).key("Enter");
    // Uses the same folder, where the killed run has left its temporary file. The check for none
    // at the end therefore also covers clearing away that leftover.
    Outcome r = run(all, {}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.file("OLD.APP"), kHead + page(kGeneral, {stored("New Worm", 20)}) + kEnd);
    EXPECT_TRUE(temps(dir).empty());
}

TEST(Ormapp, NamesThatWouldReplaceTheWrongThingAreRefused) {
    // Contains zero bytes, so the length is given; the first eight bytes would otherwise shrink to
    // three. The size makes a partly overwritten or shortened file show up in the comparison.
    const std::string exe = std::string("MZ\x90\0\3\0\0\0", 8) + std::string(2000, 'x');
    struct Case {
        const char* what;
        std::vector<std::string> keys;  // at the file-name prompt, up to its Enter
        const char* said;               // on row 9 afterwards ("" for nothing)
    };
    const Case cases[] = {
        {"a file that is no form", {"type BOGLE.EXE"}, "\"BOGLE.EXE\" is no application form"},
        {"a module", {"type PYRE.S3M"}, "\"PYRE.S3M\" is no application form"},
        {"NUL", {"type NUL"}, "\"NUL\" is a device, not a file"},
        {"a device with an extension", {"type nul.txt"}, "\"nul.txt\" is a device"},
        {"LPT1", {"type LPT1"}, "\"LPT1\" is a device"},
        {"a gap left with Right",
         {"type AB", "key Right", "type C.TXT"},
         "\"AB C.TXT\" has a blank in it"},
        {"an earlier form, and N", {"type OLD.APP", "key Enter", "type n"}, ""},
        {"a read-only earlier form", {"type RO.APP"}, "\"RO.APP\" is read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each name, so that a file damaged in one case can't affect the next.
        fs::path dir = fresh_dir();
        std::ofstream(dir / "BOGLE.EXE", std::ios::binary) << exe;
        std::ofstream(dir / "PYRE.S3M", std::ios::binary) << "SCRM module";
        std::ofstream(dir / "OLD.APP", std::ios::binary) << kEarlierForm;
        std::ofstream(dir / "RO.APP", std::ios::binary) << kEarlierForm;
        // Takes away the write permission, which is what makes this otherwise proper earlier form
        // read-only.
        fs::permissions(dir / "RO.APP", fs::perms::owner_read | fs::perms::group_read);
        Script s;
        for (const auto& k : c.keys) s.line(k);
        // The n is itself the whole answer to the question. An Enter after it would go to the
        // prompt that opens again and bring up the message about a missing name on row 9, which
        // must stay empty in this case.
        if (c.keys.back() != "type n") s.key("Enter");
        s.dump("again").answer("GOOD.APP").enters(20).choose(kLeave).key("Enter");
        Outcome r = run(s, {}, dir);
        EXPECT_EQ(r.status, 1);
        if (*c.said) {
            EXPECT_NE(r.row("again", 9).find(c.said), std::string::npos) << r.row("again", 9);
            EXPECT_EQ(r.attr("again", 3, 9), 0x4F);
        } else {
            // The refusals quote the name, so a row without a quotation mark means that saying no
            // to the replacement isn't reported as an error.
            EXPECT_EQ(r.row("again", 9).find("\""), std::string::npos) << r.row("again", 9);
        }
        // Asked again; nothing else in the folder changed.
        EXPECT_EQ(r.file("GOOD.APP"), kHead + page(kGeneral, {}) + kEnd);
        EXPECT_EQ(r.file("BOGLE.EXE"), exe);
        EXPECT_EQ(r.file("PYRE.S3M"), "SCRM module");
        EXPECT_EQ(r.file("OLD.APP"), kEarlierForm);
        EXPECT_EQ(r.file("RO.APP"), kEarlierForm);
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        // Compares the complete listing, so a leftover temporary file or one created under a
        // refused name fails the case. Sorting by byte value puts the names in capitals before
        // those in small letters.
        EXPECT_EQ(names, (std::vector<std::string>{"BOGLE.EXE", "GOOD.APP", "OLD.APP", "PYRE.S3M",
                                                   "RO.APP", "again.atr", "again.txt", "script.txt",
                                                   "stderr.txt", "stdout.txt"}));
    }
}

TEST(Ormapp, EscAtARefusedNameLeavesWithNothingSaved) {
    const std::string kLeft =
        "│ Ormen Application Generator v5.0\n│ Nothing was saved: no file was created or "
        "changed.\n";
    {
        SCOPED_TRACE("a folder's name");
        fs::path dir = fresh_dir();
        fs::create_directory(dir / "SUB");
        Script s;
        s.key("Esc").answer("SUB").key("Esc");  // the first Esc, with nothing refused, does nothing
        Outcome r = run(s, {}, dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, kLeft);
        // Nothing may be created inside the folder whose name was typed, either.
        EXPECT_TRUE(fs::is_empty(dir / "SUB"));
        EXPECT_TRUE(temps(dir).empty());
    }
    {
        SCOPED_TRACE("a full disk");
        Script s;
        s.answer("FULL.APP").line("text dump.txt").key("Esc");
        Outcome r;
        run_on_small_disk(s, 110, r);  // less than the heading, room for the terminal's lines
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, kLeft);
        EXPECT_FALSE(fs::exists(r.dir / "FULL.APP"));
        EXPECT_TRUE(temps(r.dir).empty());
    }
}

TEST(Ormapp, CtrlCAndCtrlBreakEndTheProgramKeepingTheFinishedPages) {
    const std::string ansi = kSections[kAnsi].header + page(kSections[kAnsi].fields, {});
    struct Run {
        const char* what;
        Script s;
        std::string kept;
        const char* said;
    };
    std::vector<Run> runs;
    {
        Script s;
        // Only three of the 20 general questions are answered, so no page is complete and no form
        // may appear.
        s.answer("FORM.APP").enters(3).key("Ctrl+C");
        runs.push_back({"Ctrl+C in the general questions", s, "",
                        "│ Nothing was saved: no file was created or changed."});
    }
    {
        Script s = to_menu();
        // The Ansi page is finished and two VGA fields are filled in. The form must end with the
        // Ansi page, without the VGA heading.
        s.choose(kAnsi).enters(8).choose(kVga).enters(2).key("Ctrl+Break");
        runs.push_back({"Ctrl+Break in the second section", s, kHead + page(kGeneral, {}) + ansi,
                        "│ \"FORM.APP\" holds the pages finished so far."});
    }
    {
        Script s = to_menu();
        s.key("Down").key("Ctrl+C");
        runs.push_back({"Ctrl+C on the menu", s, kHead + page(kGeneral, {}),
                        "│ \"FORM.APP\" holds the pages finished so far."});
    }
    for (const Run& c : runs) {
        SCOPED_TRACE(c.what);
        Outcome r = run(c.s);
        EXPECT_EQ(r.status, 1);
        // Ctrl+Break is echoed as ^C as well, and the usual closing lines are not printed; the
        // line after it says what became of the form.
        EXPECT_EQ(r.out, "^C\n" + std::string(c.said) + "\n");
        if (c.kept.empty()) {
            EXPECT_FALSE(fs::exists(r.dir / "FORM.APP"));
        } else {
            EXPECT_EQ(r.file("FORM.APP"), c.kept);
        }
        EXPECT_TRUE(temps(r.dir).empty());
    }
}

TEST(Ormapp, NamesDosCannotHoldAreRefusedAtThePrompt) {
    struct Case {
        const char* typed;
        const char* said;  // the reason on row 9
    };
    const Case cases[] = {
        {"X.TXT.TXT", "has more than one dot"},
        {"A.B.C", "has more than one dot"},
        {"A+B.APP", "has a character DOS names cannot hold"},
        {"A\"B.APP", "has a character DOS names cannot hold"},
        {"A|B", "has a character DOS names cannot hold"},
        {"A<B", "has a character DOS names cannot hold"},
        {"A[B].AP", "has a character DOS names cannot hold"},
        {"*.APP", "has a character DOS names cannot hold"},
        {".APP", "has no name before the dot"},
        {"LONGNAME9.AP", "has more than 8 characters before the dot"},
        {"FORM.APPS", "has more than 3 characters after the dot"},
        {"FORM.", "ends with a dot"},
        {".", "is a folder, not a file"},
        {"..", "is a folder, not a file"},
        {"SUB\\", "is a folder, not a file"},
        {"SUB", "is a folder: type another name"},
        // Passes the rules, but the disk cannot make it: a link that leads out of the drive.
        {"OUT.APP", "Cannot create \"OUT.APP\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        fs::path dir = fresh_dir();
        fs::create_directory(dir / "SUB");
        // The link's target doesn't exist and lies in another folder. Following the link would
        // create it there, so the check further down that it is still missing shows that nothing
        // was written outside.
        const fs::path outside = fresh_dir() / "TAKEN.APP";
        fs::create_symlink(outside, dir / "OUT.APP");
        Script s;
        s.line(std::string("type ") + c.typed).key("Enter").dump("again");
        // If the bad name had been accepted, GOOD.APP would have been typed into the alias field.
        // Finding "Worm" as the alias of GOOD.APP shows that the name was settled first.
        s.answer("GOOD.APP").answer("Worm").enters(19).choose(kLeave).key("Enter");
        Outcome r = run(s, {}, dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.row("again", 9).find(c.said), std::string::npos) << r.row("again", 9);
        // No answer was asked before the name was one the form can be saved under.
        EXPECT_EQ(r.file("GOOD.APP"), kHead + page(kGeneral, {stored("Worm", 20)}) + kEnd);
        EXPECT_FALSE(fs::exists(outside));
        EXPECT_TRUE(fs::is_empty(dir / "SUB"));
        EXPECT_TRUE(temps(dir).empty());
    }
}

TEST(Ormapp, TemporaryFilesHarmNothing) {
    // A user's files of any name stay; stale temporary forms of an earlier stopped run go.
    fs::path dir = fresh_dir();
    // These files separate the two conditions for clearing up: ORMAPP.$$$ doesn't have the name of
    // a temporary form, and 12345678 has such a name but not the content. 0000ABCD has the name
    // and starts with the form's heading, so it must go.
    std::ofstream(dir / "ORMAPP.$$$", std::ios::binary) << "the user's own";
    std::ofstream(dir / "12345678", std::ios::binary) << "the user's own, a hex name";
    std::ofstream(dir / "0000ABCD", std::ios::binary) << kHead;  // a stopped run's
    fs::create_directory(dir / "SUB");
    // Leftovers are to be cleared in the folder the form is saved to as well as in the one where
    // the program runs.
    std::ofstream(dir / "SUB" / "0000ABCE", std::ios::binary) << kHead;
    // The name is typed with a DOS backslash, doubled here for C++, and must end up as FORM.APP in
    // the folder SUB.
    Script s = to_menu("SUB\\FORM.APP");
    s.choose(kLeave).key("Enter");
    Outcome r = run(s, {}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.file("SUB/FORM.APP"), kHead + page(kGeneral, {}) + kEnd);
    EXPECT_EQ(r.file("ORMAPP.$$$"), "the user's own");
    EXPECT_EQ(r.file("12345678"), "the user's own, a hex name");
    EXPECT_EQ(temps(dir), std::vector<std::string>{"12345678"});
    EXPECT_TRUE(temps(dir / "SUB").empty());

    // Two runs in one folder: the second, started while the first is in its general questions,
    // neither shares nor removes the first one's temporary file, and both forms are whole.
    fs::path both = fresh_dir();
    ASSERT_EQ(mkfifo((both / "hold.txt").c_str(), 0644), 0);
    Script first;
    // The pipe holds the first run after one answer, with its temporary file in use, until the
    // test reads hold.txt.
    first.answer("ONE.APP").answer("First").line("text hold.txt").enters(19).choose(kLeave);
    first.key("Enter");
    Started p = start(both, first);
    for (int i = 0; i < 400 && temps(both).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    // Fatal if it fails, because the later count means something only if exactly the first run's
    // file is there now.
    ASSERT_EQ(temps(both).size(), 1u);
    Script second = to_menu("TWO.APP");
    second.choose(kLeave).key("Enter");
    // Has a script file of its own and is started directly: start() would overwrite script.txt,
    // which belongs to the first run still in progress.
    std::ofstream(both / "two.txt") << second.text;
    testkit::ExeOptions o;
    o.cwd = both;
    testkit::ExeRun two = testkit::RunExe(ORMAPP_EXE, "", {"PC_SCRIPT=two.txt"}, o);
    EXPECT_EQ(two.status, 1);
    // The first run's file looks just like a stale one, with a hex name and a form's content, but
    // it is in use and the second run must leave it alone.
    EXPECT_EQ(temps(both).size(), 1u);     // the first run's is still there
    testkit::ReadFile(both / "hold.txt");  // lets the first run go on
    EXPECT_EQ(finish(std::move(p)), 1);
    EXPECT_EQ(testkit::ReadFile(both / "ONE.APP"),
              kHead + page(kGeneral, {stored("First", 20)}) + kEnd);
    EXPECT_EQ(testkit::ReadFile(both / "TWO.APP"), kHead + page(kGeneral, {}) + kEnd);
    EXPECT_TRUE(temps(both).empty());
}

}  // namespace
