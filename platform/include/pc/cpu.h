// The processor and its numeric coprocessor as a real-mode program probes them.
//
// FLAGS and EFLAGS are the processor's flag registers as PUSHF/POPF (PUSHFD/POPFD) see them; the
// coprocessor calls are FNINIT, FNSTSW and FNSTCW, which store into the caller's word only when a
// coprocessor answers (with none, the memory operand keeps its value, as on a bare board).
//
// PC_CPU selects a virtual processor: 8086, 286, 386, 486sx or 486, optionally followed by
// "+8087", "+287", "+387" or "+487" for a separate coprocessor ("486" has its own built-in unit;
// "386+387" is an 80386 with an 80387). Without PC_CPU on an x86-64 host, the alignment-check
// flag and the coprocessor words come from the real processor and the rest behaves as an 80486.
#pragma once

#include <cstdint>

// PUSHF / POP: the 16-bit FLAGS register.
uint16_t cpu_read_flags();
// PUSH / POPF: writes FLAGS; bits the processor does not let a program change keep their value.
void cpu_write_flags(uint16_t flags);
// PUSHFD / POPFD: the 32-bit EFLAGS register (80386 and later only).
uint32_t cpu_read_eflags();
void cpu_write_eflags(uint32_t eflags);
// The 32-bit stack pointer ESP (80386 and later only).
uint32_t cpu_read_esp();
void cpu_write_esp(uint32_t esp);

// FNINIT: initialises the coprocessor without waiting.
void fpu_fninit();
// FNSTSW / FNSTCW to memory: stores the status or control word into *word when a coprocessor
// is present; leaves *word unchanged when there is none.
void fpu_fnstsw(uint16_t* word);
void fpu_fnstcw(uint16_t* word);

// Gives the current machine a new processor, its registers as after reset: `profile` is a
// PC_CPU value (nullptr: the machine's own, from PC_CPU or the host's processor when it is
// unset). Returns false and keeps the previous choice for an unknown name.
bool cpu_select(const char* profile);
