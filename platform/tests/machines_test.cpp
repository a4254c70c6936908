// Machines in one process: each keeps its own devices, side by side or one after another, and
// the timing the VGA reports is the timing the machine runs on.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "dos/dos_state.h"
#include "machine/machine.h"
#include "pc/cpu.h"
#include "pc/midas.h"
#include "pc/pc.h"
#include "testkit/testkit.h"

namespace fs = std::filesystem;

namespace {

std::string row_text(pc::Machine& m, int row, int n) {
    pc::TextScreen ts = m.vga.text_screen();
    return std::string(ts.chars.begin() + row * ts.cols, ts.chars.begin() + row * ts.cols + n);
}

int64_t wav_bytes(const std::string& path) {
    std::error_code ec;
    auto n = fs::file_size(path, ec);
    return ec ? -1 : static_cast<int64_t>(n) - 44;  // after the header
}

struct TwoMachines {
    testkit::Scratch scratch;
    std::string dir = scratch.path().string();
    std::unique_ptr<pc::Machine> a, b;
    TwoMachines() {
        for (auto [m, name] : {std::pair{&a, "a"}, std::pair{&b, "b"}}) {
            pc::MachineConfig cfg;
            cfg.display = "headless";
            cfg.drive = dir;
            cfg.print_screen_at_exit = false;
            cfg.audio.kind = pc::AudioSetting::Kind::Wav;
            cfg.audio.wav_path = dir + "/" + name + ".wav";
            cfg.cpu.host = false;
            cfg.cpu.gen = *name == 'a' ? 2 : 3;
            cfg.cpu.fpu = 0;
            *m = std::make_unique<pc::Machine>(cfg, pc::make_headless_host());
        }
    }
    ~TwoMachines() {  // before the folder goes
        a.reset();
        b.reset();
    }
};

}  // namespace

TEST(Machines, SideBySideKeepTheirOwnScreensKeysSoundAndProcessor) {
    TwoMachines t;
    t.a->make_current();
    dos_puts("machine one");
    midasInit();
    t.b->make_current();
    dos_puts("machine two");
    midasInit();
    EXPECT_EQ(row_text(*t.a, 0, 11), "machine one");
    EXPECT_EQ(row_text(*t.b, 0, 11), "machine two");

    // A key pressed on the first is typed there only.
    t.a->kbd.press(0x1E, false, t.a->now_ns());
    t.a->kbd.release(0x1E, false, t.a->now_ns());
    t.b->make_current();
    EXPECT_EQ(kbhit(), 0);
    t.a->make_current();
    ASSERT_NE(kbhit(), 0);
    EXPECT_EQ(getch(), 'a');

    // Each sound kit writes on its own machine's clock.
    const int64_t a0 = t.a->now_ns(), b0 = t.b->now_ns();
    t.a->make_current();
    delay(1000);
    EXPECT_EQ(t.b->now_ns(), b0);
    t.b->make_current();
    delay(500);
    EXPECT_EQ(wav_bytes(t.dir + "/a.wav"), 44100 * 4);
    EXPECT_EQ(wav_bytes(t.dir + "/b.wav"), 22050 * 4);
    EXPECT_EQ(t.a->now_ns() - a0, 1000'000'000);
    EXPECT_EQ(t.b->now_ns() - b0, 500'000'000);

    // Processors: an 80286 and an 80386 tell their FLAGS apart.
    cpu_write_flags(0x7000);
    EXPECT_EQ(cpu_read_flags() & 0x7000, 0x7000);
    t.a->make_current();
    cpu_write_flags(0x7000);
    EXPECT_EQ(cpu_read_flags() & 0x7000, 0);

    t.a->shutdown();
    t.b->shutdown();
    EXPECT_EQ(wav_bytes(t.dir + "/a.wav"), 44100 * 4);
}

TEST(Machines, OneAfterAnotherStartFresh) {
    for (int i = 0; i < 2; i++) {
        TwoMachines t;
        t.a->make_current();
        EXPECT_STREQ(SD == nullptr ? "none" : SD->ID, "none");
        midasInit();
        EXPECT_STREQ(SD->ID, "WAV File Writer");
        EXPECT_EQ(row_text(*t.a, 0, 3), "   ");
        dos_puts("run");
        EXPECT_EQ(dos_errno, 0);
        EXPECT_EQ(dos_open("NOSUCH.TXT", O_RDONLY_), -1);
        EXPECT_EQ(dos_errno, pc::kErrFileNotFound);
        t.b->make_current();
        EXPECT_EQ(dos_errno, 0);
    }
}

TEST(Machines, CrtcWritesThroughTheOtherAdaptersPortChangeNothing) {
    pc::MachineConfig cfg;
    cfg.display = "headless";
    cfg.print_screen_at_exit = false;
    pc::Machine m(cfg, pc::make_headless_host());
    auto period = [&] {
        int64_t r1 = m.next_retrace_ns();
        return m.retrace_at_or_after(r1 + 1) - r1;
    };
    const int64_t mode3 = m.vga.timing().frame_ns;
    ASSERT_EQ(period(), mode3);
    outp(0x3D4, 0x11);  // open CRTC 00h-07h
    outp(0x3D5, inp(0x3D5) & 0x7F);

    // In colour mode the mono index port is not decoded: the write goes to the register the
    // colour index port selected (the vertical total), and the beam follows the new total.
    outp(0x3D4, 0x06);
    outp(0x3B4, 0x0C);
    outp(0x3D5, 0x80);
    EXPECT_LT(m.vga.timing().frame_ns, mode3);
    EXPECT_EQ(period(), m.vga.timing().frame_ns);

    // A data write through the mono port in colour mode reaches no register at all.
    const int64_t now = m.vga.timing().frame_ns;
    outp(0x3B5, 0x20);
    EXPECT_EQ(m.vga.timing().frame_ns, now);
    EXPECT_EQ(period(), now);
}
