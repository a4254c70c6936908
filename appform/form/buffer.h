// BUFFER: numbered growable lists of fixed-size values kept in far-heap blocks.
//
// Every failure shows the message box (operation line, reason line), waits for a key and
// returns 0; success returns 1.
#pragma once

#include <cstdint>

namespace boglenet {

extern uint16_t MaxBufs;
extern uint16_t MaxBufTypes;
extern uint16_t BufSize;
extern void** Bufs;  // MaxBufTypes rows of MaxBufs buffer addresses
extern uint16_t* NumBufs;
extern uint16_t* NumPerBufs;
extern uint16_t* NumVals;

// When set, every failure calls it in place of the message box (a program that cannot go on
// without its lists ends from there).
extern void (*BufFailure)(const char* op, const char* reason);

int16_t InitBufs(uint16_t maxBufs, uint16_t numTypes, uint16_t bufSize);
int16_t UninitBufs();
int16_t AllocBufType(uint16_t type, uint16_t valSize);
int16_t FreeBufType(uint16_t type);
int16_t AllocBuf(uint16_t type);
int16_t FreeBuf(uint16_t type);
int16_t AddBufVal(uint16_t type);
int16_t SetBufVal(uint16_t type, uint16_t index, const void* src, uint16_t size);
int16_t GetBufVal(uint16_t type, uint16_t index, void* dst, uint16_t size);
uint16_t GetNumVals(uint16_t type);
// Moves values first .. GetNumVals - 2 of the type one place up (to first + 1 .. GetNumVals - 1),
// making room at first; the value at first is left as it was. Same checks and messages as
// SetBufVal.
int16_t MoveBufValsUp(uint16_t type, uint16_t first, uint16_t size);
// Values a type can hold at most (MaxBufs x values per buffer); 0 for a closed type.
uint32_t GetBufCapacity(uint16_t type);

}  // namespace boglenet
