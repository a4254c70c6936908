// CPU: which processor and numeric coprocessor the machine has.
#pragma once

#include <cstdint>

namespace boglenet {

extern uint8_t Processor;    // 1 = 8086/8088, 2 = 80286, 3 = 80386, 4 = 80486 or later
extern uint8_t Coprocessor;  // 0 = none, else the coprocessor's generation 1 to 4

// Probes the processor flags and the coprocessor's words; sets Processor and Coprocessor.
void GetCPUType();

}  // namespace boglenet
