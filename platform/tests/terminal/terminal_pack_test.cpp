// The pack's programs in a pseudo-terminal under key scripts: the emulated terminal's cells are
// compared with the machine's own dumps of the same moment -- text and attributes of the text
// modes, the screenshot of a graphics mode reduced to the half-block cells -- and the terminal
// is checked to be given back, also around a child program started from ORMVIEW. And the pack
// used as a terminal user uses it: on the real clock, typed as terminals type (no releases).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dos/dos_state.h"
#include "testkit/testkit.h"
#include "vt.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream ss(s);
    for (std::string l; std::getline(ss, l);) out.push_back(l);
    return out;
}

struct Outcome {
    fs::path dir;
    int status = -1;
    std::string out;
    std::string file(const std::string& name) const { return testkit::ReadFile(dir / name); }
};

class PackTerminal : public testing::Test {
  protected:
    void SetUp() override { fs::create_directory(dir_); }
    void copy(const std::string& name, const std::string& as = "") {
        fs::copy_file(fs::path(PACK) / name, dir_ / (as.empty() ? name : as));
    }
    // A pack of ORMVIEW and the platform's demo, whose list names the demo as one of its
    // programs (only those run from the browser); the demo is on the drive too. Its ORMVIEW.
    std::string pack_with_demo() {
        const fs::path pack = root_ / "pack";
        fs::create_directory(pack);
        for (const fs::directory_entry& e : fs::directory_iterator(PACK))
            if (e.path().extension() != ".EXE" || e.path().filename() == "ORMVIEW.EXE")
                fs::copy_file(e.path(), pack / e.path().filename());
        fs::copy_file(PCDEMO_EXE, pack / "PCDEMO.EXE");
        fs::copy_file(PCDEMO_EXE, dir_ / "PCDEMO.EXE");
        int fd = ::open((pack / "PCDEMO.EXE").c_str(), O_RDONLY | O_CLOEXEC);
        std::ofstream(pack / ".programs.sha256") << pc::dos::file_digest(fd) << "  PCDEMO.EXE\n";
        ::close(fd);
        return (pack / "ORMVIEW.EXE").string();
    }
    // Runs a pack program in a cols x rows terminal under the script.
    Outcome run(const std::string& exe, const std::string& script, int cols, int rows,
                std::vector<std::string> env = {}) {
        scratch_.write("run.script", script);
        env.insert(env.end(), {"PC_DISPLAY=terminal", "TERM=xterm-256color", "COLORTERM=truecolor",
                               "PC_SCRIPT=" + (root_ / "run.script").string(), "PC_EMS=0"});
        vt::Pty pty(cols, rows);
        Outcome r;
        r.dir = root_;
        if (!pty.start({exe}, dir_.string(), env)) return r;
        r.status = pty.finish();
        r.out = pty.output();
        // The terminal is as it was.
        const termios a = pty.initial_modes(), b = pty.modes();
        EXPECT_EQ(a.c_lflag & (ECHO | ICANON | ISIG), b.c_lflag & (ECHO | ICANON | ISIG));
        EXPECT_EQ(a.c_oflag & OPOST, b.c_oflag & OPOST);
        EXPECT_FALSE(pty.screen.altscreen);
        EXPECT_TRUE(pty.screen.cursor_visible);
        return r;
    }

    // The terminal's cells of the program's last frame against the text and attribute dumps:
    // the same characters, the VGA's colours (blinking cells in either phase, or with a bright
    // background).
    // A terminal of fewer rows (term_rows) shows the dumps' rows from `top` on.
    void expect_screen(const Outcome& r, const std::string& text, const std::string& attrs,
                       int cols, int rows, int n_leave = -1, int top = 0, int term_rows = -1) {
        if (term_rows < 0) term_rows = rows;
        vt::Screen s(cols, term_rows);
        if (n_leave < 0) {
            vt::replay_until_last_leave(r.out, &s);
        } else {
            size_t p = 0;
            for (int i = 0; i <= n_leave; ++i) p = r.out.find("\x1b[?1049l", i ? p + 1 : 0);
            ASSERT_NE(p, std::string::npos);
            s.feed(std::string_view(r.out).substr(0, p));
        }
        auto t = testkit::TextRows(r.file(text));
        auto a = lines(r.file(attrs));
        ASSERT_EQ(static_cast<int>(t.size()), rows);
        ASSERT_EQ(static_cast<int>(a.size()), rows);
        int bad = 0;
        for (int row = top; row < top + term_rows; ++row) {
            ASSERT_EQ(static_cast<int>(t[row].size()), cols);
            for (int col = 0; col < cols; ++col) {
                int attr = std::stoi(a[row].substr(col * 2, 2), nullptr, 16);
                vt::Cell c = s.cell(row - top, col);
                uint32_t fg = vt::kVga[attr & 15], bg = vt::kVga[attr >> 4];
                bool colours = c.fg == fg && c.bg == bg;
                if (!colours && (attr & 0x80)) {
                    uint32_t dim = vt::kVga[(attr >> 4) & 7];
                    colours = c.bg == dim && (c.fg == fg || c.fg == dim);
                }
                if ((c.ch != t[row][col] || !colours) && ++bad <= 5)
                    ADD_FAILURE() << text << " cell " << row << "," << col << ": U+" << std::hex
                                  << static_cast<uint32_t>(c.ch) << " " << c.fg << "/" << c.bg
                                  << ", machine U+" << static_cast<uint32_t>(t[row][col])
                                  << " attribute " << attr;
            }
        }
        EXPECT_EQ(bad, 0);
    }

    testkit::Scratch scratch_;
    fs::path root_ = scratch_.path();  // the scripts and the dumps
    fs::path dir_ = root_ / "c";       // the program's folder
};

TEST_F(PackTerminal, OrmviewBrowser) {
    for (const char* f : {"ORMEN.ANS", "PYRE.ANS", "SERPENT.AGS", "ORMEN.MOD"}) copy(f);
    fs::create_directory(dir_ / "ART");
    Outcome r = run(PACK "/ORMVIEW.EXE", "key Space\nwait 100\ntext t.txt\nattr a.txt\n", 80, 25);
    EXPECT_EQ(r.status, 124);  // the script ends while the browser waits for a key
    expect_screen(r, "t.txt", "a.txt", 80, 25);
    // The scripted run reads no keys from the terminal, but asks it what it has.
    EXPECT_NE(r.out.find("\x1b[c"), std::string::npos);
}

TEST_F(PackTerminal, AnsiPictureIn25And50Rows) {
    copy("SERPENT.ANS");
    // Each size's own dumps, so that one run's cannot stand in for the other's.
    const std::pair<int, const char*> cases[] = {
        {25, "key Space\nkey Enter\nwait 200\n"},
        {50, "key Space\nkey F5\nkey Enter\nwait 200\nhold Down 20\nwait 100\n"}};
    for (const auto& [rows, keys] : cases) {
        SCOPED_TRACE(rows);
        const std::string text = "t" + std::to_string(rows) + ".txt",
                          attrs = "a" + std::to_string(rows) + ".txt";
        Outcome r = run(PACK "/ORMVIEW.EXE",
                        std::string(keys) + "text " + text + "\nattr " + attrs + "\n", 80, rows);
        EXPECT_EQ(r.status, 124);
        expect_screen(r, text, attrs, 80, rows);
    }
}

// xterm's default 80x24: the rows that matter of each screen, the note in the title.
TEST_F(PackTerminal, RowsThatMatterIn80x24) {
    copy("SERPENT.ANS");
    struct Case {
        const char* name;
        const char* exe;
        const char* keys;
        int top;  // the first of the screen's rows the terminal shows
    } cases[] = {
        {"the browser with both status rows", PACK "/ORMVIEW.EXE", "key Space\nwait 100\n", 0},
        {"a picture at its top", PACK "/ORMVIEW.EXE", "key Space\nkey Enter\nwait 200\n", 0},
        {"a picture scrolled down", PACK "/ORMVIEW.EXE",
         "key Space\nkey Enter\nwait 200\nhold Down 20\nwait 100\n", 1},
        {"ORMAPP", PACK "/ORMAPP.EXE", "wait 100\ntype FORM.APP\nkey Enter\nwait 100\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome r = run(c.exe, std::string(c.keys) + "text t.txt\nattr a.txt\n", 80, 24);
        EXPECT_EQ(r.status, 124);
        expect_screen(r, "t.txt", "a.txt", 80, 25, -1, c.top, 24);
        vt::Screen s(80, 24);
        vt::replay_until_last_leave(r.out, &s);
        EXPECT_EQ(s.title, "terminal 80x24 is smaller than 80x25");
    }
}

TEST_F(PackTerminal, Ormapp) {
    Outcome r = run(PACK "/ORMAPP.EXE",
                    "wait 100\ntext t.txt\nattr a.txt\ntype FORM.APP\n"
                    "key Enter\nwait 100\ntext u.txt\nattr b.txt\n",
                    80, 25);
    EXPECT_EQ(r.status, 124);
    expect_screen(r, "u.txt", "b.txt", 80, 25);
}

// Typed in the terminal on the real clock, Ctrl+C ends ORMAPP as on the PC, and the terminal is
// given back.
TEST_F(PackTerminal, OrmappEndsOnCtrlCTypedInTheTerminal) {
    vt::Pty pty(80, 25);
    ASSERT_TRUE(pty.start({PACK "/ORMAPP.EXE"}, dir_.string(),
                          {"PC_DISPLAY=terminal", "TERM=xterm-256color", "COLORTERM=truecolor"}));
    auto drawn = [&] {
        if (!pty.screen.altscreen) return false;
        for (int r = 0; r < 25; ++r)
            if (pty.screen.row_ascii(r).find_first_not_of(' ') != std::string::npos) return true;
        return false;
    };
    ASSERT_TRUE(pty.wait_for(drawn, 10000));
    pty.pump(200);
    pty.type("\x03");
    EXPECT_NE(pty.finish(10000), -SIGKILL);  // it ended by itself
    const termios a = pty.initial_modes(), b = pty.modes();
    EXPECT_EQ(a.c_lflag & (ECHO | ICANON | ISIG), b.c_lflag & (ECHO | ICANON | ISIG));
    EXPECT_FALSE(pty.screen.altscreen);
    EXPECT_TRUE(pty.screen.cursor_visible);
    EXPECT_TRUE(pty.screen.pen_default());
}

// The screenshot reduced to w x h by area means.
std::vector<uint32_t> png_scaled(const fs::path& png, int w, int h) {
    testkit::Image img;
    if (!testkit::ReadPng(png, &img)) return {};
    const int sw = img.width, sh = img.height;
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double x0 = x * double(sw) / w, x1 = (x + 1) * double(sw) / w;
            double y0 = y * double(sh) / h, y1 = (y + 1) * double(sh) / h;
            double sum[3] = {0, 0, 0}, area = 0;
            for (int sy = int(y0); sy < std::ceil(y1) && sy < sh; ++sy)
                for (int sx = int(x0); sx < std::ceil(x1) && sx < sw; ++sx) {
                    double a = (std::min(x1, sx + 1.0) - std::max(x0, double(sx))) *
                               (std::min(y1, sy + 1.0) - std::max(y0, double(sy)));
                    for (int k = 0; k < 3; ++k)
                        sum[k] += a * (img.at(sx, sy) >> (16 - 8 * k) & 255);
                    area += a;
                }
            uint32_t v = 0;
            for (int k = 0; k < 3; ++k)
                v = v << 8 | static_cast<uint32_t>(std::lround(sum[k] / area));
            out[static_cast<size_t>(y) * w + x] = v;
        }
    return out;
}

// BOGLENET's form in an 80x25 terminal in each kind of cell graphics: its 8-pixel text is
// shown as characters (the video card's text layer), which read back as the labels and the
// name typed; the other cells are the picture, and in half blocks they are the screenshot
// reduced to them.
TEST_F(PackTerminal, BoglenetFormReadableAt80x25) {
    for (const char* f : {"FONTLOW.DAT", "PALETTE.DAT", "NAME.3D", "BAR.3D"}) copy(f);
    const char* const texts[] = {
        "SYSOP INFORMATION",
        "SYSTEM INFORMATION",
        "ESC exits",
        "F10 saves",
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
    for (const char* graphics : {"blocks", "sextants", "octants"}) {
        SCOPED_TRACE(graphics);
        Outcome r = run(PACK "/BOGLENET.EXE",
                        "key Space\nwait 100\nkey Space\nwait 300\ntype Lindorm\nwait 100\n"
                        "shot s.png\n",
                        80, 25, {std::string("PC_TERM_GRAPHICS=") + graphics});
        EXPECT_EQ(r.status, 124);
        vt::Screen s(80, 25);
        vt::replay_until_last_leave(r.out, &s);
        std::string screen;
        for (int row = 0; row < 25; ++row) screen += s.row_ascii(row) + "\n";
        for (const char* t : texts)
            EXPECT_NE(screen.find(t), std::string::npos) << t << " in\n" << screen;
        // The name typed, after its label on the same row, bright on the form's black.
        size_t at = screen.find("Handle:");
        ASSERT_NE(at, std::string::npos) << screen;
        const int row = static_cast<int>(at / 81);
        const size_t name = s.row_ascii(row).find("Lindorm");
        ASSERT_NE(name, std::string::npos) << screen;
        EXPECT_GT(name, at % 81 + 7) << screen;
        const vt::Cell c = s.cell(row, static_cast<int>(name));
        EXPECT_EQ(c.bg, 0x000000u);
        EXPECT_GT((c.fg >> 16 & 255) + (c.fg >> 8 & 255) + (c.fg & 255), 3 * 128u);
        // The picture: 4:3, centred.
        int x0 = 80, x1 = -1;
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 80; ++x)
                if (s.cell(y, x).ch != U' ' || s.cell(y, x).bg != 0) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x);
                }
        EXPECT_EQ(x0, 6);
        EXPECT_EQ(x1, 72);
        if (std::string(graphics) != "blocks") continue;
        // The cells that are no text show the screenshot reduced to them, but for those that
        // held parts of the text's pixels (cleared to its background).
        const int w = 67, h = 50;
        std::vector<uint32_t> want = png_scaled(r.dir / "s.png", w, h);
        ASSERT_EQ(want.size(), static_cast<size_t>(w) * h);
        int halves = 0, same = 0;
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < w; ++x) {
                const vt::Cell cell = s.cell(y, x0 + x);
                if (cell.ch != U'\u2580') continue;
                ++halves;
                int worst = 0;
                for (int half = 0; half < 2; ++half) {
                    const uint32_t got = half ? cell.bg : cell.fg;
                    const uint32_t exp = want[static_cast<size_t>(2 * y + half) * w + x];
                    for (int k = 0; k < 3; ++k)
                        worst = std::max(worst, std::abs(static_cast<int>((got >> (8 * k)) & 255) -
                                                         static_cast<int>((exp >> (8 * k)) & 255)));
                }
                same += worst <= 1;
            }
        EXPECT_GT(halves, 67 * 25 * 3 / 4);
        EXPECT_GT(same, halves * 85 / 100) << same << " of " << halves;
    }
}

// ---- typed as terminals type ----------------------------------------------------------------

// Something a user does and what the screen then shows.
struct Step {
    const char* type;  // the bytes a terminal sends (xterm: no kitty protocol, no releases)
    enum Until { Nothing, Shows, Gone, Scrolls, Changes } until = Nothing;
    const char* text = "";  // for Shows and Gone: on some row
};

std::vector<std::u32string> screen_rows(const vt::Screen& s) {
    std::vector<std::u32string> rows;
    for (int r = 0; r < s.rows(); ++r) rows.push_back(s.row_text(r));
    return rows;
}

// Characters and colours of every cell.
std::vector<uint32_t> screen_cells(const vt::Screen& s) {
    std::vector<uint32_t> cells;
    for (int r = 0; r < s.rows(); ++r)
        for (int c = 0; c < s.cols(); ++c) {
            const vt::Cell cell = s.cell(r, c);
            cells.insert(cells.end(), {static_cast<uint32_t>(cell.ch), cell.fg, cell.bg});
        }
    return cells;
}

bool shows(const vt::Screen& s, const char* text) {
    for (int r = 0; r < s.rows(); ++r)
        if (s.row_ascii(r).find(text) != std::string::npos) return true;
    return false;
}

// The rows moved up (the picture scrolled down) by 1 to 15 rows since `before`.
bool scrolled_down(const std::vector<std::u32string>& before, const vt::Screen& s) {
    const std::vector<std::u32string> now = screen_rows(s);
    const int n = static_cast<int>(now.size());
    for (int k = 1; k <= 15 && k + 5 <= n; ++k)
        if (std::equal(now.begin(), now.begin() + (n - k - 5), before.begin() + k)) return true;
    return false;
}

// Every view of the pack driven by the bytes a terminal sends, read back through the terminal.
TEST_F(PackTerminal, UsedAsTerminalsType) {
    const char *kDown = "\x1b[B", *kPgDn = "\x1b[6~", *kEsc = "\x1b", *kF1 = "\x1bOP",
               *kF2 = "\x1bOQ", *kF3 = "\x1bOR", *kF6 = "\x1b[17~";
    const char* kBrowser = "pick a file";
    struct Row {
        const char* name;
        const char* exe;
        std::vector<const char*> files;
        std::vector<Step> steps;
        const char* saved = nullptr;  // a file the program writes, and a line it holds
        const char* saved_line = nullptr;
        int status = 0;
    } rows[] = {
        {"ORMVIEW: an ANSI picture scrolls and is left",
         PACK "/ORMVIEW.EXE",
         {"SERPENT.ANS"},
         {{" ", Step::Shows, kBrowser},
          {"\r", Step::Gone, kBrowser},
          {kDown, Step::Scrolls},
          {kPgDn, Step::Scrolls},
          {kEsc, Step::Shows, kBrowser},
          {kEsc}}},
        {"ORMVIEW: the help scrolls and is left",
         PACK "/ORMVIEW.EXE",
         {},
         {{" ", Step::Shows, kBrowser},
          {kF1, Step::Gone, kBrowser},
          {kDown, Step::Scrolls},
          {kEsc, Step::Shows, kBrowser},
          {kEsc}}},
        {"ORMVIEW: the compacted view",
         PACK "/ORMVIEW.EXE",
         {"SERPENT.ANS"},
         {{" ", Step::Shows, kBrowser},
          {kF6, Step::Shows, "View: Compacted"},
          {"\r", Step::Gone, kBrowser},
          {kPgDn, Step::Changes},
          {kEsc, Step::Shows, kBrowser},
          {kEsc}}},
        {"ORMVIEW: the full-screen graphics view",
         PACK "/ORMVIEW.EXE",
         {"SERPENT.ANS"},
         {{" ", Step::Shows, kBrowser},
          {kF3, Step::Shows, "640x400x256"},
          {"\r", Step::Gone, kBrowser},
          {kPgDn, Step::Changes},
          {kEsc, Step::Shows, kBrowser},
          {kEsc}}},
        {"ORMVIEW: the 32k view",
         PACK "/ORMVIEW.EXE",
         {"SERPENT.ANS"},
         {{" ", Step::Shows, kBrowser},
          {kF6, Step::Shows, "View: Compacted"},
          {kF2, Step::Shows, "32k"},
          {"\r", Step::Gone, kBrowser},
          {kEsc, Step::Shows, kBrowser},
          {kEsc}}},
        {"ORMVIEW: an AGSE picture",
         PACK "/ORMVIEW.EXE",
         {"SERPENT.AGS"},
         {{" ", Step::Shows, kBrowser},
          {"\r", Step::Gone, kBrowser},
          {kEsc, Step::Shows, kBrowser},
          {kEsc}}},
        {"PYRE2: the intro to its end", PACK "/PYRE2.EXE", {}, {{" "}, {" "}}},
        {"BOGLENET: the form filled and saved",
         PACK "/BOGLENET.EXE",
         {"FONTLOW.DAT", "PALETTE.DAT", "NAME.3D", "BAR.3D"},
         // The form's labels and the name typed read back from the cells.
         {{" ", Step::Changes},
          {" ", Step::Shows, "Two-letter Abbreviation:"},
          {"Lindorm", Step::Shows, "Handle: Lindorm"},
          {"\x1b[21~"}},
         "BN-APP.TXT",
         "Lindorm"},
        {"ORMAPP: a questionnaire begun, then Ctrl+C",
         PACK "/ORMAPP.EXE",
         {},
         {{"", Step::Shows, "Application file name"},
          {"FORM.APP\r", Step::Shows, "About You"},
          {"Lindorm", Step::Shows, "Alias: Lindorm"},
          {"\x03"}},
         nullptr,
         nullptr,
         1},
    };
    // A row that fails stops there (its program is killed); the next row runs.
    auto run_row = [&](const Row& row) {
        testkit::Scratch folder;
        for (const char* f : row.files) fs::copy_file(fs::path(PACK) / f, folder.path() / f);
        vt::Pty pty(80, 25);
        ASSERT_TRUE(pty.start({row.exe}, folder.path().string(),
                              {"PC_DISPLAY=terminal", "TERM=xterm", "PC_EMS=0", "PC_AUDIO",
                               "PC_SCRIPT", "COLORTERM", "PC_TERM_GRAPHICS", "VTE_VERSION"}));
        // Something drawn.
        ASSERT_TRUE(pty.wait_for(
            [&] {
                for (const std::u32string& r : screen_rows(pty.screen))
                    if (r.find_first_not_of(U' ') != std::u32string::npos) return true;
                return false;
            },
            10000));
        for (const Step& step : row.steps) {
            SCOPED_TRACE(step.type);
            pty.pump(400);  // the program is ready for the key, as a user waits for the screen
            const std::vector<std::u32string> before = screen_rows(pty.screen);
            const std::vector<uint32_t> cells_before = screen_cells(pty.screen);
            pty.type(step.type);
            bool ok = true;
            switch (step.until) {
                case Step::Nothing:
                    break;
                case Step::Shows:
                    ok = pty.wait_for([&] { return shows(pty.screen, step.text); }, 10000);
                    break;
                case Step::Gone:
                    ok = pty.wait_for([&] { return !shows(pty.screen, step.text); }, 10000);
                    break;
                case Step::Scrolls:
                    ok = pty.wait_for([&] { return scrolled_down(before, pty.screen); }, 5000);
                    break;
                case Step::Changes:
                    ok = pty.wait_for([&] { return screen_cells(pty.screen) != cells_before; },
                                      10000);
                    break;
            }
            ASSERT_TRUE(ok) << step.text;
        }
        EXPECT_EQ(pty.finish(20000), row.status);
        EXPECT_FALSE(pty.screen.altscreen);
        if (row.saved) {
            EXPECT_NE(testkit::ReadFile(folder.path() / row.saved).find(row.saved_line),
                      std::string::npos);
        }
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        run_row(row);
    }
}

// The same in tmux, as a user of it meets it: keys from send-keys, the screen from
// capture-pane.
class Tmux {
  public:
    explicit Tmux(const fs::path& socket) : socket_(socket) {}
    ~Tmux() { run({"kill-server"}); }
    std::string run(const std::vector<std::string>& args) const {
        std::string cmd = "tmux -f /dev/null -S '" + socket_.string() + "'";
        for (const std::string& a : args) cmd += " '" + a + "'";
        cmd += " 2>/dev/null";
        std::string out;
        if (FILE* p = ::popen(cmd.c_str(), "r")) {
            char buf[4096];
            for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
            ::pclose(p);
        }
        return out;
    }
    // Waits until the pane shows `text` (up to ms milliseconds).
    bool wait_for(const std::string& text, int ms, bool gone = false) const {
        for (int waited = 0; waited < ms; waited += 50) {
            const bool there =
                run({"capture-pane", "-p", "-t", "pack"}).find(text) != std::string::npos;
            if (there != gone) return true;
            ::usleep(50000);
        }
        return false;
    }

  private:
    fs::path socket_;
};

TEST_F(PackTerminal, OrmviewInTmux) {
    if (std::system("tmux -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "no tmux";
    copy("SERPENT.ANS");
    Tmux tmux(root_ / "tmux.socket");
    const fs::path status = root_ / "status";
    tmux.run({"new-session", "-d", "-x", "80", "-y", "25", "-s", "pack", "-c", dir_.string(),
              "env -u DISPLAY -u WAYLAND_DISPLAY -u PC_SCRIPT PC_DISPLAY=terminal PC_EMS=0 '" +
                  std::string(PACK) + "/ORMVIEW.EXE'; echo $? > '" + status.string() +
                  "'; sleep 60"});
    ASSERT_TRUE(tmux.wait_for("EMS not detected", 10000));
    auto keys = [&](const char* k) {
        ::usleep(400000);  // as a user waits for the screen
        tmux.run({"send-keys", "-t", "pack", k});
    };
    const char* kBrowser = "pick a file";
    keys("Space");
    ASSERT_TRUE(tmux.wait_for(kBrowser, 10000));
    keys("Enter");
    ASSERT_TRUE(tmux.wait_for(kBrowser, 10000, true));
    const std::string top = tmux.run({"capture-pane", "-p", "-t", "pack"});
    const std::string first_row = top.substr(0, top.find('\n'));
    keys("Down");
    keys("PageDown");
    ::usleep(400000);
    const std::string scrolled = tmux.run({"capture-pane", "-p", "-t", "pack"});
    // The first row went up out of sight, the picture's rows followed it.
    EXPECT_NE(scrolled.substr(0, scrolled.find('\n')), first_row);
    EXPECT_NE(top.find(scrolled.substr(0, scrolled.find('\n'))), std::string::npos);
    keys("Escape");
    ASSERT_TRUE(tmux.wait_for(kBrowser, 10000));
    keys("F1");
    ASSERT_TRUE(tmux.wait_for(kBrowser, 10000, true));
    keys("Escape");
    ASSERT_TRUE(tmux.wait_for(kBrowser, 10000));
    keys("Escape");
    for (int i = 0; i < 200 && !fs::exists(status); ++i) ::usleep(50000);
    EXPECT_EQ(testkit::ReadFile(status), "0\n");
}

// A program started from ORMVIEW runs on ORMVIEW's screen: under a script the one script drives
// both and the terminal stays taken throughout; the program's last screen stays with the key
// prompt after it.
TEST_F(PackTerminal, ChildFromOrmviewUnderOneScript) {
    Outcome r = run(pack_with_demo(),
                    "key Space\nkey Enter\nwait 100\nkey b\nwait 100\nkey Esc\nwait 100\n"
                    "text t.txt\nattr a.txt\n",
                    80, 25);
    EXPECT_EQ(r.status, 124);
    std::vector<char> order;
    for (size_t p = 0; (p = r.out.find("\x1b[?1049", p)) != std::string::npos; p += 8)
        order.push_back(r.out[p + 7]);
    EXPECT_EQ(std::string(order.begin(), order.end()), "hl");
    expect_screen(r, "t.txt", "a.txt", 80, 25);
    EXPECT_NE(r.file("t.txt").find("Press any key to return"), std::string::npos);
}

// On the real clock the program's frames come to ORMVIEW's terminal as they are drawn, as text,
// and the keys typed there go to the program.
TEST_F(PackTerminal, ChildFromOrmviewInTheTerminal) {
    const std::string ormview = pack_with_demo();
    vt::Pty pty(80, 25);
    ASSERT_TRUE(pty.start(
        {ormview}, dir_.string(),
        {"PC_DISPLAY=terminal", "TERM=xterm-256color", "COLORTERM=truecolor", "PC_EMS=0"}));
    auto row_has = [&](int row, const std::string& text) {
        return pty.screen.row_ascii(row).find(text) != std::string::npos;
    };
    auto any_row_has = [&](const std::string& text) {
        for (int r = 0; r < 25; ++r)
            if (row_has(r, text)) return true;
        return false;
    };
    ASSERT_TRUE(pty.wait_for([&] { return any_row_has("EMS not detected"); }, 10000));
    pty.type(" ");
    ASSERT_TRUE(pty.wait_for([&] { return any_row_has("PCDEMO.EXE"); }, 10000));
    pty.type("\r");
    // The demo's screen, drawn as text by ORMVIEW's terminal.
    ASSERT_TRUE(pty.wait_for([&] { return row_has(24, "0 keys"); }, 10000));
    EXPECT_TRUE(row_has(1, "PCDEMO - the virtual PC, 80 x 25 text"));
    pty.type("b");
    ASSERT_TRUE(pty.wait_for([&] { return row_has(24, "1 keys"); }, 10000));
    EXPECT_TRUE(row_has(22, "30:62"));
    pty.type("\x1b");
    ASSERT_TRUE(pty.wait_for([&] { return any_row_has("Press any key to return"); }, 10000));
    pty.type(" ");
    ASSERT_TRUE(pty.wait_for([&] { return any_row_has("PCDEMO.EXE"); }, 10000));
    pty.type("\x1b");
    EXPECT_EQ(pty.finish(10000), 0);
    // Nothing after the screen is given back: no sound library's complaint about a missing
    // device, no message of the machine's.
    const std::string& out = pty.output();
    std::string after = out.substr(out.rfind("\x1b[?1049l") + 8);
    EXPECT_EQ(after.find_first_not_of(" \r\n"), std::string::npos) << after;
    EXPECT_FALSE(pty.screen.altscreen);
    EXPECT_TRUE(pty.screen.cursor_visible);
    const termios a = pty.initial_modes(), b = pty.modes();
    EXPECT_EQ(a.c_lflag & (ECHO | ICANON | ISIG), b.c_lflag & (ECHO | ICANON | ISIG));
}

// A DOS program handed to a DOS emulator: the emulator runs without the terminal (no
// descriptor of it, no controlling terminal), its output is shown on the main screen, and
// ORMVIEW takes the terminal back afterwards.
TEST_F(PackTerminal, DosEmulatorRunsWithoutTheTerminal) {
    std::ofstream(dir_ / "GAME.COM", std::ios::binary) << "\xB4\x4C\xCD\x21";
    std::ofstream(root_ / "emu.sh")
        << "for fd in 0 1 2; do [ -t $fd ] && echo $fd; done > '" << (root_ / "ttys.txt").string()
        << "'\n"
        << "(: < /dev/tty) 2>/dev/null && echo tty >> '" << (root_ / "ttys.txt").string() << "'\n"
        << "printf 'EMULATOR RAN\\n'\n";
    Outcome r = run(PACK "/ORMVIEW.EXE", "key Space\nkey Enter\nwait 100\ntext t.txt\n", 80, 25,
                    {"PC_DOSEMU=/bin/sh " + (root_ / "emu.sh").string()});
    EXPECT_EQ(r.status, 124);
    ASSERT_TRUE(fs::exists(root_ / "ttys.txt"));
    EXPECT_EQ(r.file("ttys.txt"), "");
    std::vector<char> order;
    for (size_t p = 0; (p = r.out.find("\x1b[?1049", p)) != std::string::npos; p += 8)
        order.push_back(r.out[p + 7]);
    EXPECT_EQ(std::string(order.begin(), order.end()), "hlhl");
    const size_t ran = r.out.find("EMULATOR RAN");
    ASSERT_NE(ran, std::string::npos);
    size_t first_leave = r.out.find("\x1b[?1049l");
    EXPECT_GT(ran, first_leave);
    EXPECT_LT(ran, r.out.find("\x1b[?1049h", first_leave));
}

// The brightest colour (percent) of each sixel image in `out`, in order.
std::vector<int> sixel_brightness(const std::string& out) {
    std::vector<int> levels;
    for (size_t p = 0; (p = out.find("\x1bP", p)) != std::string::npos;) {
        const size_t end = out.find("\x1b\\", p);
        if (end == std::string::npos) break;
        const std::string image = out.substr(p, end - p);
        int brightest = 0;
        // The palette: "#index;2;red;green;blue", each in percent.
        for (size_t q = 0; (q = image.find(";2;", q)) != std::string::npos; q += 3) {
            int r = 0, g = 0, b = 0;
            if (std::sscanf(image.c_str() + q, ";2;%d;%d;%d", &r, &g, &b) == 3)
                brightest = std::max({brightest, r, g, b});
        }
        levels.push_back(brightest);
        p = end;
    }
    return levels;
}

// On the real clock PYRE2's first title fades in over its 30 steps in the terminal too: images
// are sent at most every 40 ms, so about ten of them show it growing brighter, not one.
TEST_F(PackTerminal, PyreFadesInStepByStepAsSixels) {
    vt::Pty pty(80, 25);
    ASSERT_TRUE(pty.start({PACK "/PYRE2.EXE"}, dir_.string(),
                          {"PC_DISPLAY=terminal", "TERM=xterm-256color", "COLORTERM=truecolor",
                           "PC_TERM_GRAPHICS=sixel"}));
    // The images up to the first that is darker than the one before: the fade-in and its hold.
    auto faded_in = [&] {
        const std::vector<int> l = sixel_brightness(pty.output());
        for (size_t i = 1; i < l.size(); ++i)
            if (l[i] < l[i - 1]) return true;
        return false;
    };
    ASSERT_TRUE(pty.wait_for(faded_in, 20000));
    pty.signal(SIGTERM);
    pty.finish(10000);
    EXPECT_FALSE(pty.screen.altscreen);
    const std::vector<int> l = sixel_brightness(pty.output());
    size_t first_lit = 0;
    while (first_lit < l.size() && l[first_lit] == 0) ++first_lit;
    int steps = 0;
    for (size_t i = first_lit; i < l.size() && (i == first_lit || l[i] > l[i - 1]); ++i) ++steps;
    EXPECT_GE(steps, 8) << "the first title reached its full brightness in " << steps << " images";
}

}  // namespace

namespace {

// In a terminal without a display DOSBox has nowhere to show a DOS program: one clear line and
// the key prompt, and the program does not run.
TEST_F(PackTerminal, DosProgramWithoutADisplaySaysWhatIsMissing) {
    if (::access("/usr/bin/dosbox", X_OK) != 0) GTEST_SKIP() << "dosbox is not installed";
    // Creates RAN.TXT when it runs.
    std::ofstream(dir_ / "GAME.COM", std::ios::binary)
        << std::string("\xB4\x3C\x31\xC9\xBA\x0D\x01\xCD\x21\xB4\x4C\xCD\x21RAN.TXT\0", 21);
    vt::Pty pty(80, 25);
    ASSERT_TRUE(pty.start({PACK "/ORMVIEW.EXE"}, dir_.string(),
                          {"PC_DISPLAY=terminal", "TERM=xterm-256color", "PC_EMS=0",
                           "DISPLAY=", "WAYLAND_DISPLAY=", "PATH=/usr/bin:/bin"}));
    auto any_row_has = [&](const std::string& text) {
        for (int r = 0; r < 25; ++r)
            if (pty.screen.row_ascii(r).find(text) != std::string::npos) return true;
        return false;
    };
    ASSERT_TRUE(pty.wait_for([&] { return any_row_has("EMS not detected"); }, 10000));
    pty.type(" ");
    ASSERT_TRUE(pty.wait_for([&] { return any_row_has("GAME.COM"); }, 10000));
    pty.type("\r");
    ASSERT_TRUE(pty.wait_for([&] { return any_row_has("Press any key to return"); }, 10000));
    EXPECT_TRUE(any_row_has("GAME.COM is a DOS program: DOSBox shows it in a window"));
    EXPECT_FALSE(fs::exists(dir_ / "RAN.TXT"));
    pty.type(" ");
    ASSERT_TRUE(pty.wait_for([&] { return any_row_has("GAME.COM"); }, 10000));
    pty.type("\x1b");
    EXPECT_EQ(pty.finish(10000), 0);
}

}  // namespace
