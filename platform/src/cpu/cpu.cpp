// The processor probes: FLAGS/EFLAGS and the coprocessor's control and status words.
//
// A virtual processor models what each generation does with the probed bits in real mode:
// the 8086 keeps FLAGS bits 12-15 set, the 80286 keeps them clear, the 80386 lets a program
// change bits 12-14 (bit 15 stays clear) but not the alignment-check flag (EFLAGS bit 18), the
// 80486 changes both. On an x86-64 host without PC_CPU the alignment-check flag and the
// coprocessor instructions run on the real processor.
#include "pc/cpu.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kAlignCheck = 0x40000;

struct CpuState {
    bool ready = false;
    bool host = false;  // alignment check and coprocessor answered by the host processor
    int gen = 4;        // 1 = 8086/8088, 2 = 80286, 3 = 80386, 4 = 80486
    int fpu = 4;        // 0 = none, 1 = 8087, 2 = 80287, 3 = 80387, 4 = 80487/built-in
    uint16_t flags = 0x0002;
    uint32_t eflags_high = 0;  // EFLAGS bits 16-31
    uint32_t esp = 0xFFFE;
    uint16_t fpu_cw = 0x037F;
    uint16_t fpu_sw = 0;
};

CpuState cpu;

#if defined(__x86_64__)
constexpr bool kHostX86 = true;

// Sets the real alignment-check flag to `want`, reads it back and restores the flags at once,
// so that no code runs with alignment checking switched on. Skips the stack's red zone.
uint32_t host_try_align_check(uint32_t want) {
    uint64_t orig, after;
    uint64_t want64 = want & kAlignCheck;
    asm volatile(
        "subq $128, %%rsp\n\t"
        "pushfq\n\t"
        "popq %0\n\t"
        "movq %0, %1\n\t"
        "andq $~0x40000, %1\n\t"
        "orq %2, %1\n\t"
        "pushq %1\n\t"
        "popfq\n\t"
        "pushfq\n\t"
        "popq %1\n\t"
        "pushq %0\n\t"
        "popfq\n\t"
        "addq $128, %%rsp\n\t"
        : "=&r"(orig), "=&r"(after)
        : "r"(want64)
        : "cc", "memory");
    return static_cast<uint32_t>(after) & kAlignCheck;
}
uint64_t host_read_align_check() {
    uint64_t f;
    asm volatile(
        "subq $128, %%rsp\n\t"
        "pushfq\n\t"
        "popq %0\n\t"
        "addq $128, %%rsp\n\t"
        : "=r"(f)
        :
        : "memory");
    return f & kAlignCheck;
}
void host_fninit() {
    asm volatile("fninit" ::: "memory");
}
void host_fnstsw(uint16_t* w) {
    asm volatile("fnstsw %0" : "=m"(*w));
}
void host_fnstcw(uint16_t* w) {
    asm volatile("fnstcw %0" : "=m"(*w));
}
#else
constexpr bool kHostX86 = false;
uint32_t host_try_align_check(uint32_t want) {
    return want & kAlignCheck;
}
uint64_t host_read_align_check() {
    return 0;
}
void host_fninit() {}
void host_fnstsw(uint16_t*) {}
void host_fnstcw(uint16_t*) {}
#endif

void reset_registers() {
    cpu.flags = cpu.gen == 1 ? 0xF002 : 0x0002;
    cpu.eflags_high = 0;
    cpu.esp = 0xFFFE;
    cpu.fpu_cw = 0x037F;
    cpu.fpu_sw = 0;
}

bool parse_profile(const std::string& s, int* gen, int* fpu) {
    std::string base = s, extra;
    if (auto plus = s.find('+'); plus != std::string::npos) {
        base = s.substr(0, plus);
        extra = s.substr(plus + 1);
    }
    if (base == "8086" || base == "8088" || base == "186" || base == "188") {
        *gen = 1, *fpu = 0;
    } else if (base == "286") {
        *gen = 2, *fpu = 0;
    } else if (base == "386" || base == "386sx" || base == "386dx") {
        *gen = 3, *fpu = 0;
    } else if (base == "486sx") {
        *gen = 4, *fpu = 0;
    } else if (base == "486" || base == "486dx" || base == "586") {
        *gen = 4, *fpu = 4;
    } else {
        return false;
    }
    if (extra.empty()) return true;
    if (extra == "8087") {
        *fpu = 1;
    } else if (extra == "287") {
        *fpu = 2;
    } else if (extra == "387") {
        *fpu = 3;
    } else if (extra == "487") {
        *fpu = 4;
    } else {
        return false;
    }
    return true;
}

void ensure_ready() {
    if (!cpu.ready) cpu_select(nullptr);
}

}  // namespace

bool cpu_select(const char* profile) {
    std::string name;
    if (profile) {
        name = profile;
    } else if (const char* env = std::getenv("PC_CPU"); env && *env) {
        name = env;
    }
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    int gen = 4, fpu = 4;
    bool host = false;
    if (name.empty()) {
        host = kHostX86;
    } else if (!parse_profile(name, &gen, &fpu)) {
        std::fprintf(stderr, "PC_CPU: unknown processor \"%s\"\n", name.c_str());
        if (!cpu.ready) {
            cpu.ready = true;
            cpu.host = kHostX86;
            reset_registers();
        }
        return false;
    }
    cpu.ready = true;
    cpu.host = host;
    cpu.gen = gen;
    cpu.fpu = fpu;
    reset_registers();
    if (host) cpu.eflags_high = static_cast<uint32_t>(host_read_align_check());
    return true;
}

uint16_t cpu_read_flags() {
    ensure_ready();
    return cpu.flags;
}

void cpu_write_flags(uint16_t flags) {
    ensure_ready();
    flags |= 0x0002;  // bit 1 always reads 1
    switch (cpu.gen) {
        case 1:
            flags |= 0xF000;
            break;
        case 2:
            flags &= 0x0FFF;  // real mode: IOPL and NT cannot be set
            break;
        default:
            flags &= 0x7FFF;
            break;
    }
    cpu.flags = flags;
}

uint32_t cpu_read_eflags() {
    ensure_ready();
    return (cpu.eflags_high & 0xFFFF0000u) | cpu.flags;
}

void cpu_write_eflags(uint32_t eflags) {
    ensure_ready();
    cpu_write_flags(static_cast<uint16_t>(eflags));
    uint32_t high = eflags & 0x003F0000u;  // the defined flags above bit 15
    if (cpu.gen < 4) {
        high &= ~kAlignCheck;
    } else if (cpu.host) {
        high = (high & ~kAlignCheck) | host_try_align_check(high);
    }
    cpu.eflags_high = high;
}

uint32_t cpu_read_esp() {
    ensure_ready();
    return cpu.esp;
}

void cpu_write_esp(uint32_t esp) {
    ensure_ready();
    cpu.esp = esp;
}

void fpu_fninit() {
    ensure_ready();
    if (cpu.host) {
        host_fninit();
        return;
    }
    if (cpu.fpu == 0) return;
    cpu.fpu_cw = cpu.fpu == 1 ? 0x03FF : 0x037F;  // the 8087 also sets its interrupt mask bit
    cpu.fpu_sw = 0;
}

void fpu_fnstsw(uint16_t* word) {
    ensure_ready();
    if (cpu.host) {
        host_fnstsw(word);
        return;
    }
    if (cpu.fpu != 0) *word = cpu.fpu_sw;
}

void fpu_fnstcw(uint16_t* word) {
    ensure_ready();
    if (cpu.host) {
        host_fnstcw(word);
        return;
    }
    if (cpu.fpu != 0) *word = cpu.fpu_cw;
}
