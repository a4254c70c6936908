// CPU: processor generation from the flags the processor lets a program change, coprocessor
// presence from what FNINIT leaves in its status and control words.
#include "form/cpu.h"

#include "pc/cpu.h"

namespace boglenet {

uint8_t Processor = 0;
uint8_t Coprocessor = 0;

void GetCPUType() {
    uint8_t cpu = 1, fpu = 0;
    uint16_t scratch = 0xFFFF;

    // The 8086/8088 (and 80186) keep FLAGS bits 12-15 set.
    if ((cpu_read_flags() & 0xF000) != 0xF000) {
        // The 80286 in real mode keeps them clear.
        cpu_write_flags(cpu_read_flags() | 0xF000);
        cpu = 2;
        if ((cpu_read_flags() & 0xF000) != 0) {
            // An 80386 cannot change the alignment-check flag; an 80486 can. The stack is
            // aligned first so that the flag being set cannot fault a push.
            cpu = 3;
            const uint32_t esp = cpu_read_esp();
            cpu_write_esp(esp & ~3u);
            const uint32_t first = cpu_read_eflags();
            cpu_write_eflags(first ^ 0x40000u);
            if (((cpu_read_eflags() ^ first) & 0x40000u) != 0) {
                cpu = 4;
                cpu_write_eflags(first);
            }
            cpu_write_esp(esp);
        }
    }

    fpu_fninit();
    fpu_fnstsw(&scratch);
    if ((scratch & 0x00FF) == 0) {
        fpu_fnstcw(&scratch);
        if ((scratch & 0x103F) == 0x003F) fpu = cpu;
    }

    Processor = cpu;
    Coprocessor = fpu;
}

}  // namespace boglenet
