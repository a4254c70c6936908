// BUFFER: the buffer manager. Value i of type t lies in buffer i / NumPerBufs[t] of row t at
// byte offset (i mod NumPerBufs[t]) x value size; buffers are added one at a time, cleared.
#include "form/buffer.h"

#include <cstring>

#include "form/gliblow.h"
#include "pc/pc.h"

namespace boglenet {

uint16_t MaxBufs = 0;
uint16_t MaxBufTypes = 0;
uint16_t BufSize = 0;
void** Bufs = nullptr;
uint16_t* NumBufs = nullptr;
uint16_t* NumPerBufs = nullptr;
uint16_t* NumVals = nullptr;
void (*BufFailure)(const char* op, const char* reason) = nullptr;

namespace {

// A type number the tables can answer for (after a failed InitBufs some tables are missing).
inline bool Bad(uint16_t type) {
    return type >= MaxBufTypes || !Bufs || !NumBufs || !NumPerBufs || !NumVals;
}

int16_t Fail(const char* op, const char* reason) {
    if (BufFailure) {
        BufFailure(op, reason);
    } else {
        Message(op, reason);
    }
    return 0;
}

inline void*& BufEntry(uint16_t type, uint16_t k) {
    return Bufs[static_cast<uint32_t>(type) * MaxBufs + k];
}

// Where slot `index` of `type` lies, or nullptr when the slot has no storage or a value of
// `size` bytes would run past the end of its buffer.
inline uint8_t* SlotAddress(uint16_t type, uint16_t index, uint16_t size) {
    const uint16_t per = NumPerBufs[type];
    if (per == 0) return nullptr;
    const uint16_t k = index / per;
    const uint32_t off = static_cast<uint32_t>(index % per) * size;
    if (k >= NumBufs[type] || off + size > BufSize) return nullptr;
    uint8_t* buf = static_cast<uint8_t*>(BufEntry(type, k));
    return buf ? buf + off : nullptr;
}

}  // namespace

int16_t InitBufs(uint16_t maxBufs, uint16_t numTypes, uint16_t bufSize) {
    MaxBufs = maxBufs;
    MaxBufTypes = numTypes;
    BufSize = bufSize;
    // The table of buffer addresses: 4 bytes an entry on the original machine, and its size had
    // to fit a 16-bit count; a larger table is refused rather than allocated short.
    const uint32_t entries = static_cast<uint32_t>(numTypes) * maxBufs;
    Bufs = entries * 4 < 0x10000 ? static_cast<void**>(farmalloc(entries * sizeof(void*) + 1))
                                 : nullptr;
    NumBufs = static_cast<uint16_t*>(farmalloc(numTypes * 2u + 1));
    NumPerBufs = static_cast<uint16_t*>(farmalloc(numTypes * 2u + 1));
    NumVals = static_cast<uint16_t*>(farmalloc(numTypes * 2u + 1));
    if (!Bufs || !NumBufs || !NumPerBufs || !NumVals) {
        return Fail("InitBuf failed:", "can't allocate!");
    }
    std::memset(Bufs, 0, entries * sizeof(void*));
    std::memset(NumBufs, 0, numTypes * 2u);
    std::memset(NumPerBufs, 0, numTypes * 2u);
    std::memset(NumVals, 0, numTypes * 2u);
    return 1;
}

int16_t UninitBufs() {
    if (NumPerBufs && NumBufs && NumVals && Bufs) {
        for (uint16_t t = 0; t < MaxBufTypes; ++t) {
            if (NumPerBufs[t] != 0) FreeBufType(t);
        }
    }
    if (Bufs) farfree(Bufs);
    if (NumBufs) farfree(NumBufs);
    if (NumPerBufs) farfree(NumPerBufs);
    if (NumVals) farfree(NumVals);
    Bufs = nullptr;
    NumBufs = NumPerBufs = NumVals = nullptr;
    BufSize = MaxBufs = MaxBufTypes = 0;
    return 1;
}

int16_t AllocBufType(uint16_t type, uint16_t valSize) {
    if (Bad(type)) return Fail("AllocBufType failed:", "too many buf types!");
    if (valSize == 0) return Fail("AllocBufType failed:", "value size = 0!");
    if (NumPerBufs[type] != 0) return Fail("AllocBufType failed:", "buf type full!");
    // A value larger than a buffer would leave the type looking closed.
    if (valSize > BufSize) return Fail("AllocBufType failed:", "value size too big!");
    NumPerBufs[type] = BufSize / valSize;
    NumBufs[type] = 0;
    NumVals[type] = 0;
    return 1;
}

int16_t FreeBufType(uint16_t type) {
    if (Bad(type)) return Fail("FreeBufType failed:", "type out of range!");
    if (NumPerBufs[type] == 0) return Fail("FreeBufType failed:", "buf type empty!");
    while (NumBufs[type] != 0) FreeBuf(type);
    NumPerBufs[type] = 0;
    NumBufs[type] = 0;
    NumVals[type] = 0;
    return 1;
}

int16_t AllocBuf(uint16_t type) {
    if (Bad(type)) return Fail("AllocBuf failed:", "type out of range!");
    if (NumBufs[type] >= MaxBufs) return Fail("AllocBuf failed:", "too many buffers!");
    void* b = farmalloc(BufSize);
    BufEntry(type, NumBufs[type]) = b;
    if (!b) return Fail("AllocBuf failed:", "can't allocate!");
    std::memset(b, 0, BufSize);
    NumBufs[type]++;
    return 1;
}

int16_t FreeBuf(uint16_t type) {
    if (Bad(type)) return Fail("FreeBuf failed:", "type out of range!");
    if (NumBufs[type] == 0) return Fail("FreeBuf failed:", "no buffers!");
    void*& b = BufEntry(type, NumBufs[type] - 1);
    if (b) farfree(b);
    b = nullptr;
    NumBufs[type]--;
    return 1;
}

int16_t AddBufVal(uint16_t type) {
    if (Bad(type)) return Fail("AddBufVal failed:", "type out of range!");
    // A closed type has no value size to place slots by.
    if (NumPerBufs[type] == 0) return Fail("AddBufVal failed:", "buf type empty!");
    if (NumVals[type] == 0xFFFF) return Fail("AddBufVal failed:", "too many buffers!");
    NumVals[type]++;
    if ((NumVals[type] - 1u) / NumPerBufs[type] >= NumBufs[type]) {
        if (!AllocBuf(type)) {
            // The slot has no storage: it is not counted.
            NumVals[type]--;
            return 0;
        }
    }
    return 1;
}

int16_t SetBufVal(uint16_t type, uint16_t index, const void* src, uint16_t size) {
    if (Bad(type)) return Fail("SetBufVal failed:", "type out of range!");
    uint8_t* p = index < NumVals[type] ? SlotAddress(type, index, size) : nullptr;
    if (!p) return Fail("SetBufVal failed:", "value out of range!");
    std::memcpy(p, src, size);
    return 1;
}

int16_t GetBufVal(uint16_t type, uint16_t index, void* dst, uint16_t size) {
    if (Bad(type)) return Fail("GetBufVal failed:", "type out of range!");
    const uint8_t* p = index < NumVals[type] ? SlotAddress(type, index, size) : nullptr;
    if (!p) return Fail("GetBufVal failed:", "value out of range!");
    std::memcpy(dst, p, size);
    return 1;
}

int16_t MoveBufValsUp(uint16_t type, uint16_t first, uint16_t size) {
    if (Bad(type)) return Fail("SetBufVal failed:", "type out of range!");
    const uint16_t n = NumVals[type];
    if (first >= n || !SlotAddress(type, static_cast<uint16_t>(n - 1), size)) {
        return Fail("SetBufVal failed:", "value out of range!");
    }
    const uint16_t per = NumPerBufs[type];
    int32_t last = n - 2;
    while (last >= first) {
        if ((last + 1) % per == 0) {
            // The last slot of a buffer moves to the first slot of the next one.
            std::memcpy(SlotAddress(type, static_cast<uint16_t>(last + 1), size),
                        SlotAddress(type, static_cast<uint16_t>(last), size), size);
            --last;
            continue;
        }
        // Slots start .. last and last + 1 share one buffer: one block move.
        const int32_t bufStart = last - last % per;
        const int32_t start = bufStart > first ? bufStart : first;
        uint8_t* from = SlotAddress(type, static_cast<uint16_t>(start), size);
        std::memmove(from + size, from, static_cast<size_t>(last - start + 1) * size);
        last = start - 1;
    }
    return 1;
}

uint16_t GetNumVals(uint16_t type) {
    return Bad(type) ? 0 : NumVals[type];
}

uint32_t GetBufCapacity(uint16_t type) {
    return Bad(type) ? 0 : static_cast<uint32_t>(MaxBufs) * NumPerBufs[type];
}

}  // namespace boglenet
