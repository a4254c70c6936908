// The processor of a machine as a real-mode program probes it: FLAGS/EFLAGS, ESP and the
// coprocessor's control and status words, following the machine's processor profile.
#pragma once

#include <cstdint>

#include "machine/config.h"

namespace pc {

class Cpu {
  public:
    explicit Cpu(const CpuProfile& profile) { select(profile); }
    // A new processor, its registers as after reset.
    void select(const CpuProfile& profile);

    uint16_t flags() const { return flags_; }
    void write_flags(uint16_t flags);
    uint32_t eflags() const { return (eflags_high_ & 0xFFFF0000u) | flags_; }
    void write_eflags(uint32_t eflags);
    uint32_t esp() const { return esp_; }
    void set_esp(uint32_t esp) { esp_ = esp; }
    void fninit();
    void fnstsw(uint16_t* word) const;
    void fnstcw(uint16_t* word) const;

  private:
    bool host_ = false;  // alignment check and coprocessor answered by the host processor
    int gen_ = 4;
    int fpu_ = 4;
    uint16_t flags_ = 0x0002;
    uint32_t eflags_high_ = 0;  // EFLAGS bits 16-31
    uint32_t esp_ = 0xFFFE;
    uint16_t fpu_cw_ = 0x037F;
    uint16_t fpu_sw_ = 0;
};

}  // namespace pc
