// The machine's clock, keyboard path and script harness, seen from a program.
#include "machine/machine.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "input/script.h"
#include "pc/pc.h"
#include "testkit/testkit.h"

namespace {

using testkit::ReadFile;

// Runs `prog` on a fresh headless machine with the given script, on a drive folder of the test's
// own; returns its exit status.
int run_with_script(const std::string& script, int (*prog)(int, char**),
                    std::string* dir_out = nullptr) {
    const std::string dir = testkit::TestFolder("machine").string();
    pc::MachineConfig cfg;
    cfg.display = "headless";
    cfg.drive = dir;
    cfg.script_path = dir + "/test.pcs";
    std::ofstream(cfg.script_path) << script;
    const int status = testkit::RunInMachine(cfg, [prog] {
        char name[] = "TEST.EXE";
        char* argv[] = {name, nullptr};
        return prog(1, argv);
    });
    if (dir_out) *dir_out = dir;
    return status;
}

std::vector<uint8_t> g_bytes;
int g_interrupts = 0;

void recording_handler() {
    g_bytes.push_back(inp(0x60));
    g_interrupts++;
    outp(0x20, 0x20);
}

int record_until_esc_break(int, char**) {
    g_bytes.clear();
    isr_t old = getvect(9);
    setvect(9, recording_handler);
    while (g_bytes.empty() || g_bytes.back() != 0x81) idle();
    setvect(9, old);
    return 0;
}

TEST(Keyboard, HandlerSeesMakeBreakPrefixAndTypematic) {
    // Up is a grey key (E0h prefix). Holding "a" for 70 frames of 14.27 ms (999 ms) gives the
    // make code, repeats from 500 ms on at 10.9 per second (6 of them), then the break code.
    int status = run_with_script("key Up\nhold a 70\nkey Esc\n", record_until_esc_break);
    EXPECT_EQ(status, 0);
    std::vector<uint8_t> want = {0xE0, 0x48, 0xE0, 0xC8, 0x1E, 0x1E, 0x1E,
                                 0x1E, 0x1E, 0x1E, 0x1E, 0x9E, 0x01, 0x81};
    EXPECT_EQ(g_bytes, want);
}

TEST(Keyboard, KeyAfterAPauseIsReleasedAfterOneFrame) {
    // The break code follows one frame after the make code, also when a pause came before.
    EXPECT_EQ(run_with_script("wait 200\nkey Esc\n", record_until_esc_break), 0);
    EXPECT_EQ(g_bytes, (std::vector<uint8_t>{0x01, 0x81}));
}

std::vector<int> g_keys;

int read_keys(int, char**) {
    g_keys.clear();
    for (;;) {
        int c = getch();
        g_keys.push_back(c);
        if (c == 27) return 3;
    }
}

TEST(Keyboard, DefaultHandlerFeedsGetch) {
    int status = run_with_script(
        "key a F1 Shift+b Up\ntype x;\nkey Ctrl+C Ctrl+6 Ctrl+- Ctrl+2 Esc\n", read_keys);
    EXPECT_EQ(status, 3);
    std::vector<int> want = {'a', 0, 0x3B, 'B', 0, 0x48, 'x', ';', 3, 0x1E, 0x1F, 0, 3, 27};
    EXPECT_EQ(g_keys, want);
}

TEST(Script, LongHoldsAndPausesAreNoStall) {
    // 80 s of a held key and a 70 s pause: the program reads every key meanwhile.
    EXPECT_EQ(run_with_script("hold a 5600\nwait 70000\nkey Esc\n", read_keys), 3);
    EXPECT_GT(g_keys.size(), 800u);
    EXPECT_EQ(g_keys.back(), 27);
}

TEST(Script, WaitsAndHoldsAreBoundedToADay) {
    struct Case {
        const char* text;
        const char* error;  // "" when the script is good
    };
    const Case cases[] = {
        {"wait 86400000\n", ""},
        {"hold Space 6048000\n", ""},
        {"key a\nwait 86400001\n", "script line 2: wait needs milliseconds, 0 to 86400000 (a day)"},
        {"wait 9300000000000\n", "script line 1: wait needs milliseconds, 0 to 86400000 (a day)"},
        {"wait 99999999999999999999999\n",
         "script line 1: wait needs milliseconds, 0 to 86400000 (a day)"},
        {"wait -1\n", "script line 1: wait needs milliseconds, 0 to 86400000 (a day)"},
        {"hold Space 6048001\n",
         "script line 1: hold needs NAME FRAMES, 1 to 6048000 frames (a day)"},
        {"hold Space 0\n", "script line 1: hold needs NAME FRAMES, 1 to 6048000 frames (a day)"},
        {"hold Space 99999999999999999999999\n",
         "script line 1: hold needs NAME FRAMES, 1 to 6048000 frames (a day)"},
    };
    for (const Case& c : cases) {
        std::string err;
        auto s = pc::Script::parse(c.text, "/tmp", &err);
        EXPECT_EQ(s == nullptr, *c.error != 0) << c.text;
        EXPECT_EQ(err, c.error) << c.text;
    }
}

int wait_forever(int, char**) {
    getch();
    getch();
    return 0;
}

TEST(Script, EndingWhileTheProgramWaitsExits124) {
    EXPECT_EQ(run_with_script("key Enter\n", wait_forever), 124);
    EXPECT_EQ(run_with_script("", wait_forever), 124);
}

int64_t g_elapsed_ms = 0;

int poll_ten_times(int, char**) {
    uint32_t t0 = pc_millis();
    for (int i = 0; i < 10; i++) kbhit();
    g_elapsed_ms = pc_millis() - t0;
    // Waiting in between keeps the poll from adding frames of its own.
    t0 = pc_millis();
    for (int i = 0; i < 10; i++) {
        delay(1);
        kbhit();
    }
    return static_cast<int>(pc_millis() - t0);
}

TEST(Clock, KeyPollsAreTakenOncePerFrame) {
    int second = run_with_script("", poll_ten_times);
    // 9 of the 10 back-to-back polls wait for the next frame (14.27 ms each at 70 Hz).
    EXPECT_GE(g_elapsed_ms, 9 * 14 - 14);
    EXPECT_LE(g_elapsed_ms, 9 * 15);
    EXPECT_EQ(second, 10);
}

int count_retraces(int, char**) {
    uint32_t t0 = pc_millis();
    for (int i = 0; i < 70; i++) {
        while (inp(0x3DA) & 8) {
        }
        while (!(inp(0x3DA) & 8)) {
        }
    }
    return static_cast<int>(pc_millis() - t0);
}

TEST(Clock, RetraceWaitsFollowTheRefresh) {
    // 70 retraces of mode 3 take one second of machine time.
    int ms = run_with_script("", count_retraces);
    EXPECT_GE(ms, 985);
    EXPECT_LE(ms, 1005);
}

int draw_and_wait(int, char**) {
    REGS r{};
    r.x.ax = 0x0013;
    int86(0x10, &r, &r);
    uint8_t* screen = static_cast<uint8_t*>(MK_FP(0xA000, 0));
    for (int i = 0; i < 64000; i++) screen[i] = static_cast<uint8_t>(i * 7 + i / 320);
    getch();
    r.x.ax = 0x0003;
    int86(0x10, &r, &r);
    cputs("bye");
    getch();
    return 0;
}

TEST(Script, DumpsAreRepeatable) {
    const char* script =
        "shot a.png\ntext a.txt\nkey Space\nshot b.png\ntext b.txt\nattr b.hex\n"
        "key Esc\n";
    std::string d1, d2;
    EXPECT_EQ(run_with_script(script, draw_and_wait, &d1), 0);
    EXPECT_EQ(run_with_script(script, draw_and_wait, &d2), 0);
    for (const char* f : {"a.png", "b.png", "a.txt", "b.txt", "b.hex"}) {
        std::string one = ReadFile(d1 + "/" + f), two = ReadFile(d2 + "/" + f);
        EXPECT_FALSE(one.empty()) << f;
        EXPECT_EQ(one, two) << f;
    }
    EXPECT_EQ(ReadFile(d1 + "/a.txt"), "graphics mode 13h\n");
    std::string text = ReadFile(d1 + "/b.txt");
    EXPECT_EQ(text.substr(0, 4), "bye ");
    std::string hex = ReadFile(d1 + "/b.hex");
    EXPECT_EQ(hex.substr(0, 6), "070707");
    EXPECT_EQ(std::count(hex.begin(), hex.end(), '\n'), 25);
}

int scroll_one_row(int, char**) {
    for (int row = 0; row < 50; row++) {
        char label[8];
        std::snprintf(label, sizeof label, "row%02d", row);
        for (int c = 0; label[c]; c++)
            pokeb(0xB800, static_cast<uint16_t>(row * 160 + c * 2), label[c]);
    }
    // The start address moves one row while the display is active; the frame being shown
    // keeps the old one until the next vertical retrace.
    while (inp(0x3DA) & 1) {
    }
    outpw(0x3D4, 0x000C);
    outpw(0x3D4, 0x500D);
    getch();
    return 0;
}

TEST(Clock, StartAddressTakesEffectAtTheNextRetrace) {
    std::string dir;
    ASSERT_EQ(run_with_script("text a.txt\nwait 30\ntext b.txt\nkey Esc\n", scroll_one_row, &dir),
              0);
    EXPECT_EQ(ReadFile(dir + "/a.txt").substr(0, 5), "row00");
    EXPECT_EQ(ReadFile(dir + "/b.txt").substr(0, 5), "row01");
}

}  // namespace
