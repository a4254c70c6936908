// The processor probes: FLAGS/EFLAGS and the coprocessor's control and status words.
//
// A virtual processor models what each generation does with the probed bits in real mode:
// the 8086 keeps FLAGS bits 12-15 set, the 80286 keeps them clear, the 80386 lets a program
// change bits 12-14 (bit 15 stays clear) but not the alignment-check flag (EFLAGS bit 18), the
// 80486 changes both. On an x86-64 host without a profile the alignment-check flag and the
// coprocessor instructions run on the real processor.
#include "pc/cpu.h"

#include <cctype>
#include <string>

#include "cpu/cpu_state.h"
#include "machine/machine.h"

namespace {

constexpr uint32_t kAlignCheck = 0x40000;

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

}  // namespace

namespace pc {

bool CpuProfile::parse(const std::string& setting, CpuProfile* out) {
    std::string s = setting;
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    CpuProfile p;
    if (s.empty()) {
        *out = p;  // the host's processor
        return true;
    }
    p.host = false;
    std::string base = s, extra;
    size_t plus = s.find('+');
    if (plus != std::string::npos) {
        base = s.substr(0, plus);
        extra = s.substr(plus + 1);
    }
    if (base == "8086" || base == "8088" || base == "186" || base == "188") {
        p.gen = 1, p.fpu = 0;
    } else if (base == "286") {
        p.gen = 2, p.fpu = 0;
    } else if (base == "386" || base == "386sx" || base == "386dx") {
        p.gen = 3, p.fpu = 0;
    } else if (base == "486sx") {
        p.gen = 4, p.fpu = 0;
    } else if (base == "486" || base == "486dx" || base == "586") {
        p.gen = 4, p.fpu = 4;
    } else {
        return false;
    }
    if (extra == "8087") {
        p.fpu = 1;
    } else if (extra == "287") {
        p.fpu = 2;
    } else if (extra == "387") {
        p.fpu = 3;
    } else if (extra == "487") {
        p.fpu = 4;
    } else if (plus != std::string::npos) {
        return false;  // no coprocessor after the '+', or an unknown one
    }
    *out = p;
    return true;
}

void Cpu::select(const CpuProfile& profile) {
    host_ = profile.host && kHostX86;
    gen_ = profile.host ? 4 : profile.gen;
    fpu_ = profile.host ? 4 : profile.fpu;
    flags_ = gen_ == 1 ? 0xF002 : 0x0002;
    eflags_high_ = host_ ? static_cast<uint32_t>(host_read_align_check()) : 0;
    esp_ = 0xFFFE;
    fpu_cw_ = 0x037F;
    fpu_sw_ = 0;
}

void Cpu::write_flags(uint16_t flags) {
    flags |= 0x0002;  // bit 1 always reads 1
    switch (gen_) {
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
    flags_ = flags;
}

void Cpu::write_eflags(uint32_t eflags) {
    write_flags(static_cast<uint16_t>(eflags));
    uint32_t high = eflags & 0x003F0000u;  // the defined flags above bit 15
    if (gen_ < 4) {
        high &= ~kAlignCheck;
    } else if (host_) {
        high = (high & ~kAlignCheck) | host_try_align_check(high);
    }
    eflags_high_ = high;
}

void Cpu::fninit() {
    if (host_) {
        host_fninit();
        return;
    }
    if (fpu_ == 0) return;
    fpu_cw_ = fpu_ == 1 ? 0x03FF : 0x037F;  // the 8087 also sets its interrupt mask bit
    fpu_sw_ = 0;
}

void Cpu::fnstsw(uint16_t* word) const {
    if (host_) {
        host_fnstsw(word);
        return;
    }
    if (fpu_ != 0) *word = fpu_sw_;
}

void Cpu::fnstcw(uint16_t* word) const {
    if (host_) {
        host_fnstcw(word);
        return;
    }
    if (fpu_ != 0) *word = fpu_cw_;
}

}  // namespace pc

// ---- the calls of pc/cpu.h on the current machine's processor --------------------------------

bool cpu_select(const char* profile) {
    pc::Machine& m = pc::M();
    pc::CpuProfile p = m.config().cpu;
    if (profile && !pc::CpuProfile::parse(profile, &p)) return false;
    m.cpu.select(p);
    return true;
}

uint16_t cpu_read_flags() {
    return pc::M().cpu.flags();
}
void cpu_write_flags(uint16_t flags) {
    pc::M().cpu.write_flags(flags);
}
uint32_t cpu_read_eflags() {
    return pc::M().cpu.eflags();
}
void cpu_write_eflags(uint32_t eflags) {
    pc::M().cpu.write_eflags(eflags);
}
uint32_t cpu_read_esp() {
    return pc::M().cpu.esp();
}
void cpu_write_esp(uint32_t esp) {
    pc::M().cpu.set_esp(esp);
}
void fpu_fninit() {
    pc::M().cpu.fninit();
}
void fpu_fnstsw(uint16_t* word) {
    pc::M().cpu.fnstsw(word);
}
void fpu_fnstcw(uint16_t* word) {
    pc::M().cpu.fnstcw(word);
}
