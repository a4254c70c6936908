// Processor detection on every virtual processor, and on the host.
#include "form/cpu.h"

#include <gtest/gtest.h>

#include <functional>

#include "pc/cpu.h"
#include "testmachine.h"

namespace {

// Runs body on a machine with the processor of PC_CPU=profile.
void OnCpu(const char* profile, const std::function<void()>& body) {
    // A profile that does not parse ends the helper before any machine is started, so body does
    // not run on the wrong processor.
    pc::MachineConfig cfg;
    ASSERT_TRUE(pc::CpuProfile::parse(profile, &cfg.cpu)) << profile;
    EXPECT_EQ(RunOnMachine(FreshDir("cpu"), "", body, cfg), 0);
}

TEST(GetCPUType, EveryProcessorProfile) {
    struct Case {
        const char* profile;
        int processor, coprocessor;
    };
    // Processor is 1 for the 8086 and 186, then 2, 3, and 4 for the 486 and above. Coprocessor is
    // 0 when there is none and otherwise equals the processor's number, even for the 386 with a
    // 287.
    const Case cases[] = {
        {"8086", 1, 0},
        {"8086+8087", 1, 1},
        {"186", 1, 0},
        {"286", 2, 0},
        {"286+287", 2, 2},
        {"386", 3, 0},
        {"386+387", 3, 3},
        {"386+287", 3, 3},  // an 80287 on an 80386 cannot be
                            // told from an 80387
        {"486sx", 4, 0},
        {"486sx+487", 4, 4},
        {"486", 4, 4},
        {"586", 4, 4},
    };
    for (const auto& c : cases) {
        OnCpu(c.profile, [&] {
            // 99 is no valid answer, so a result that was not stored cannot pass for one left by
            // the previous profile.
            boglenet::Processor = boglenet::Coprocessor = 99;
            boglenet::GetCPUType();
            EXPECT_EQ(boglenet::Processor, c.processor) << c.profile;
            EXPECT_EQ(boglenet::Coprocessor, c.coprocessor) << c.profile;
        });
    }
    pc::CpuProfile p;
    // Both an unknown name and a plus sign with no coprocessor after it are refused.
    EXPECT_FALSE(pc::CpuProfile::parse("Z80", &p));
    EXPECT_FALSE(pc::CpuProfile::parse("386+", &p));
}

TEST(GetCPUType, SelectingAProcessorAndBackToTheMachinesOwn) {
    OnCpu("286", [] {
        boglenet::GetCPUType();
        EXPECT_EQ(boglenet::Processor, 2);
        EXPECT_FALSE(cpu_select("Z80"));  // an unknown name keeps the processor
        boglenet::GetCPUType();
        EXPECT_EQ(boglenet::Processor, 2);
        ASSERT_TRUE(cpu_select("8086"));
        boglenet::GetCPUType();
        EXPECT_EQ(boglenet::Processor, 1);
        // A null name drops the selection, and the 286 the machine was configured with answers
        // again.
        ASSERT_TRUE(cpu_select(nullptr));
        boglenet::GetCPUType();
        EXPECT_EQ(boglenet::Processor, 2);
    });
}

TEST(GetCPUType, HostProcessorAnswersForItself) {
    OnCpu("", [] {
        boglenet::GetCPUType();
#if defined(__x86_64__)
        // Every x86-64 processor can change the alignment-check flag and has its coprocessor.
        EXPECT_EQ(boglenet::Processor, 4);
        EXPECT_EQ(boglenet::Coprocessor, 4);
        // The probe leaves the alignment check off: an unaligned access does not fault.
        alignas(8) unsigned char bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        uint32_t got;
        // Reads four bytes from address 1 of an array aligned to 8, so the access is certainly
        // unaligned; its low byte is bytes[1], which is 2. With the alignment check left on, this
        // could raise a signal.
        asm volatile("movl 1(%1), %0" : "=r"(got) : "r"(bytes) : "memory");
        EXPECT_EQ(got & 0xFF, 2u);
#endif
    });
}

TEST(CpuProbes, FlagsBehavePerGeneration) {
    OnCpu("", [] {
        // Each write asks for the opposite of what the processor gives back. In the top four flag
        // bits an 8086 reads ones after zeros were written, a 286 reads zeros after ones, and a
        // 386 keeps bits 12 to 14 but not 15, giving 0x7000.
        cpu_select("8086");
        cpu_write_flags(0x0000);
        EXPECT_EQ(cpu_read_flags() & 0xF000, 0xF000);
        cpu_select("286");
        cpu_write_flags(0xF000);
        EXPECT_EQ(cpu_read_flags() & 0xF000, 0);
        cpu_select("386");
        cpu_write_flags(0xF000);
        EXPECT_EQ(cpu_read_flags() & 0xF000, 0x7000);
        // Bit 18 is the alignment-check flag: a 386 drops it and a 486 keeps it, which tells the
        // two apart.
        cpu_write_eflags(cpu_read_eflags() | 0x40000);
        EXPECT_EQ(cpu_read_eflags() & 0x40000, 0u);
        cpu_select("486");
        cpu_write_eflags(cpu_read_eflags() | 0x40000);
        EXPECT_EQ(cpu_read_eflags() & 0x40000, 0x40000u);
        // The status word is preset to a value that an initialised coprocessor does not store, so
        // a 0 afterwards proves that one answered.
        uint16_t w = 0xFFFF;
        cpu_select("386");
        fpu_fninit();
        fpu_fnstsw(&w);
        EXPECT_EQ(w, 0xFFFF);  // no coprocessor: nothing stored
        cpu_select("386+387");
        fpu_fninit();
        fpu_fnstsw(&w);
        EXPECT_EQ(w, 0);
        fpu_fnstcw(&w);
        // The control word that FNINIT sets: all exceptions masked, extended precision, rounding
        // to nearest.
        EXPECT_EQ(w, 0x037F);
    });
}

}  // namespace
