// The DOS of a whole machine: its far heap in conventional memory, far pointers, the drive
// from the configuration, INT 21h and the flush at shutdown.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "dos/dos_state.h"
#include "machine/machine.h"
#include "testkit/testkit.h"

namespace fs = std::filesystem;

namespace {

// A headless machine on a drive folder of the test's own.
pc::MachineConfig on_drive(const testkit::Scratch& drive, unsigned convmem_kib = 0) {
    // A convmem_kib of 0 sets no limit: the far heap then runs up to A0000h, as the first test
    // checks. Another value is the heap's size in KiB.
    pc::MachineConfig cfg = testkit::HeadlessConfig(drive);
    cfg.convmem_kib = convmem_kib;
    cfg.print_screen_at_exit = false;
    return cfg;
}

}  // namespace

TEST(DosMachine, FarHeapSizeAndFarPointers) {
    testkit::Scratch drive;
    testkit::RunInMachine(on_drive(drive), [] {
        pc::Machine* m = pc::Machine::current();
        EXPECT_EQ(farcoreleft(), 0xA0000ul - 0x800 - 64 * 1024);
        EXPECT_EQ(farmalloc(0), nullptr);
        void* p = farmalloc(64050);
        ASSERT_NE(p, nullptr);
        // Blocks start on a paragraph, so the far pointer needs no offset and the segment alone
        // gives the address: 1081h for linear 10810h.
        EXPECT_EQ(FP_OFF(p), 0);
        EXPECT_EQ(FP_SEG(p) * 16u, 0x800u + 64 * 1024 + 16);  // after the block's header
        EXPECT_EQ(MK_FP(FP_SEG(p), FP_OFF(p)), p);
        // One segment lower is 16 bytes back, so offset 17 ends up one byte past p.
        EXPECT_EQ(MK_FP(FP_SEG(p) - 1, 17), static_cast<uint8_t*>(p) + 1);
        uint8_t* b = static_cast<uint8_t*>(p);
        b[5] = 0x5A;
        EXPECT_EQ(peekb(FP_SEG(p), 5), 0x5A);
        farfree(p);
        EXPECT_EQ(farcoreleft(), 0xA0000ul - 0x800 - 64 * 1024);

        EXPECT_EQ(MK_FP(0xA000, 10), m->vga.vram() + 10);
        // FP_SEG and FP_OFF normalise: linear A0123h becomes A012:0003, with an offset below 16.
        EXPECT_EQ(FP_SEG(m->vga.vram() + 0x123), 0xA012);
        EXPECT_EQ(FP_OFF(m->vga.vram() + 0x123), 3);
        EXPECT_EQ(MK_FP(0xB800, 0), nullptr);
        int local = 0;
        // A host address outside the machine's memory has no segment, and FP_SEG answers 0.
        EXPECT_EQ(FP_SEG(&local), 0);
    });
    testkit::RunInMachine(on_drive(drive, 100), [] {  // PC_CONVMEM=100
        EXPECT_EQ(farcoreleft(), 100ul * 1024);
        int blocks = 0;
        while (farmalloc(16000)) blocks++;
        EXPECT_EQ(blocks, 6);  // 1001 paragraphs each out of 6400
    });
}

TEST(DosMachine, DriveFromTheConfigurationAndFlushAtShutdown) {
    testkit::Scratch drive;
    testkit::RunInMachine(on_drive(drive), [] {
        char cwd[80];
        ASSERT_EQ(dos_getcwd(cwd, sizeof cwd), 0);
        EXPECT_STREQ(cwd, "C:\\");
        DFILE* f = dfopen("c:\\bn-app.txt", "w");
        ASSERT_NE(f, nullptr);
        dfputs("answer\n", f);  // left open: the machine's end writes it out
        ffblk blk;
        // The open file is already in the directory, although its text is checked only after
        // shutdown.
        ASSERT_EQ(findfirst("*.TXT", &blk, 0), 0);
        EXPECT_STREQ(blk.ff_name, "BN-APP.TXT");
    });
    // This must wait until the machine has ended, since nothing closes the file before. Text mode
    // turned the newline into CR LF, and the name reached the host in upper case.
    EXPECT_EQ(drive.read("BN-APP.TXT"), "answer\r\n");
}

TEST(DosMachine, Int21DateVersionMemoryAndExit) {
    testkit::Scratch drive;
    testkit::RunInMachine(on_drive(drive), [] {
        REGS r{};
        r.h.ah = 0x2A;
        int86(0x21, &r, &r);
        // The machine's date is fixed at 1 January 1996, so the result doesn't depend on the
        // host's clock.
        EXPECT_EQ(r.x.cx, 1996);
        EXPECT_EQ(r.h.dh, 1);
        EXPECT_EQ(r.h.dl, 1);
        r = {};
        r.h.ah = 0x30;
        int86(0x21, &r, &r);
        EXPECT_EQ(r.h.al, 5);

        unsigned long before = farcoreleft();
        r = {};
        r.h.ah = 0x48;
        r.x.bx = 0x100;
        int86(0x21, &r, &r);
        EXPECT_EQ(r.x.cflag, 0);
        uint16_t seg = r.x.ax;
        // INT 21h allocates from the same far heap: 100h paragraphs and a header are 101h, or
        // 1010h bytes.
        EXPECT_EQ(farcoreleft(), before - 0x1010);
        r = {};
        // FFFFh paragraphs can't fit. The call sets carry, returns error 8 in AX and puts the
        // largest possible request in BX, which is the free paragraphs less one for the header.
        r.h.ah = 0x48;
        r.x.bx = 0xFFFF;
        int86(0x21, &r, &r);
        EXPECT_EQ(r.x.cflag, 1);
        EXPECT_EQ(r.x.ax, 8);
        EXPECT_EQ(r.x.bx, (before - 0x1010) / 16 - 1);
        REGS f{};
        SREGS s{};
        f.h.ah = 0x49;
        // Function 49h takes the block's segment in ES, which only int86x can pass.
        s.es = seg;
        int86x(0x21, &f, &f, &s);
        EXPECT_EQ(f.x.cflag, 0);
        EXPECT_EQ(farcoreleft(), before);

        r = {};
        r.x.ax = 0x4C07;
        // Exit is an exception that carries AL as the status. It is caught here so that the test
        // can check it; reaching the line after int86 is a failure.
        try {
            int86(0x21, &r, &r);
            ADD_FAILURE() << "4Ch returned";
        } catch (const pc::ProgramExit& e) {
            EXPECT_EQ(e.status, 7);
        }
    });
}

TEST(DosMachine, StartsInTheStartFolderWhenItLiesOnTheDrive) {
    testkit::Scratch drive;
    const std::string root = drive.path().string();
    fs::create_directories(root + "/Art/old pics");
    // The working folder belongs to the whole test process, so it is saved here and restored after
    // the last case.
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // A host folder to start from and the DOS folder expected for it. "old pics" loses its space
    // and is cut to six characters plus ~1 to fit 8.3.
    struct Case {
        std::string start;
        const char* cwd;
    } cases[] = {
        {root, "C:\\"},
        {root + "/Art", "C:\\ART"},
        {root + "/Art/old pics", "C:\\ART\\OLDPIC~1"},
        {"/tmp", "C:\\"},  // outside the drive: its root
    };
    for (const Case& c : cases) {
        // The machine takes its start folder from the host's working folder, so the change must
        // come before the run.
        ASSERT_EQ(chdir(c.start.c_str()), 0);
        testkit::RunInMachine(on_drive(drive), [&] {
            char buf[80] = {};
            EXPECT_EQ(dos_getcwd(buf, sizeof buf), 0);
            EXPECT_STREQ(buf, c.cwd) << c.start;
            ffblk f;
            if (c.start == root + "/Art") {
                EXPECT_EQ(findfirst("*.*", &f, FA_DIREC), 0);
                EXPECT_STREQ(f.ff_name, ".");  // a subdirectory lists . and ..
            }
        });
    }
    ASSERT_EQ(chdir(here), 0);
}
