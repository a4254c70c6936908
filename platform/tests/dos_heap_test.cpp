// The far heap: first fit, splitting, merging on free, exhaustion.
#include <gtest/gtest.h>

#include <vector>

#include "dos/dos_state.h"

namespace {

// Conventional memory kept in a host vector, so a byte's index is its DOS linear address and
// linear() turns a block back into one. The heap hands out pointers into mem, which must therefore
// not be resized after init().
struct Arena {
    std::vector<uint8_t> mem = std::vector<uint8_t>(0xA0000);
    pc::dos::FarHeap heap;
    Arena(uint32_t first, uint32_t bytes) { heap.init(mem.data(), first, first + bytes); }
    uint32_t linear(void* p) const {
        return static_cast<uint32_t>(static_cast<uint8_t*>(p) - mem.data());
    }
};

}  // namespace

TEST(DosFarHeap, BlocksAreParagraphsWithAHeader) {
    Arena a(0x10000, 0x10000);
    EXPECT_EQ(a.heap.coreleft(), 0x10000u);
    EXPECT_EQ(a.heap.alloc(0), nullptr);
    void* p = a.heap.alloc(1000);  // 63 paragraphs of data + 1 header
    ASSERT_NE(p, nullptr);
    // The header takes the paragraph at 10000h, so the data starts 16 bytes on.
    EXPECT_EQ(a.linear(p), 0x10010u);
    EXPECT_EQ(a.heap.coreleft(), 0x10000u - 1024);
    void* q = a.heap.alloc(1);
    ASSERT_NE(q, nullptr);
    // One byte still costs a data paragraph and a header, 32 bytes; the data lands at 10410h,
    // behind the first block's 1024 bytes.
    EXPECT_EQ(a.linear(q), 0x10010u + 1024);
    EXPECT_EQ(a.heap.coreleft(), 0x10000u - 1024 - 32);
}

TEST(DosFarHeap, ExhaustionFreeAndMerge) {
    Arena a(0x20000, 64 * 1024);
    std::vector<void*> blocks;
    while (void* p = a.heap.alloc(1008)) blocks.push_back(p);  // 64 paragraphs each
    ASSERT_EQ(blocks.size(), 64u);
    EXPECT_EQ(a.heap.coreleft(), 0u);
    EXPECT_EQ(a.heap.alloc(1), nullptr);

    // Two neighbours freed make one hole that takes a block of twice the size.
    EXPECT_TRUE(a.heap.free(blocks[10]));
    // 2000 bytes need 125 paragraphs and a header, but the hole has only 64.
    EXPECT_EQ(a.heap.alloc(2000), nullptr);
    EXPECT_TRUE(a.heap.free(blocks[11]));
    EXPECT_EQ(a.heap.coreleft(), 2048u);
    // 127 data paragraphs and a header fill the 128-paragraph hole exactly.
    void* big = a.heap.alloc(2032);
    EXPECT_EQ(big, blocks[10]);
    EXPECT_EQ(a.heap.coreleft(), 0u);

    // Bad frees change nothing.
    EXPECT_FALSE(a.heap.free(static_cast<uint8_t*>(blocks[3]) + 16));
    EXPECT_FALSE(a.heap.free(a.mem.data()));
    EXPECT_TRUE(a.heap.free(blocks[3]));
    EXPECT_FALSE(a.heap.free(blocks[3]));

    // Freed in any order, everything merges back into one block.
    EXPECT_TRUE(a.heap.free(big));
    // big had the address of blocks[10] and covered blocks[11], and blocks[3] is already free, so
    // both loops skip these. Freeing the even blocks first leaves separate holes that the odd ones
    // must join on both sides.
    for (size_t i = 0; i < blocks.size(); i += 2)
        if (i != 10 && i != 3) a.heap.free(blocks[i]);
    for (size_t i = 1; i < blocks.size(); i += 2)
        if (i != 11 && i != 3) a.heap.free(blocks[i]);
    EXPECT_EQ(a.heap.coreleft(), 64u * 1024);
    // coreleft() counts the header's paragraph, largest_paras() leaves it out: 4096 - 1.
    EXPECT_EQ(a.heap.largest_paras(), 4095u);
    // 65521 bytes round up to 4096 paragraphs, one too many with the header; 65520 make exactly
    // 4095.
    EXPECT_EQ(a.heap.alloc(64 * 1024 - 15), nullptr);
    void* all = a.heap.alloc(64 * 1024 - 16);
    EXPECT_EQ(all, blocks[0]);
}

TEST(DosFarHeap, ArenaLiesAboveTheProgramImage) {
    std::vector<uint8_t> mem(0xA0000);
    pc::DosConfig cfg;
    cfg.root = "/tmp";
    cfg.mem = mem.data();
    cfg.image_kib = 100;
    cfg.heap_bytes = 200 * 1024;
    auto st = pc::dos_create(cfg);
    EXPECT_EQ(st->heap.first_linear(), 0x800u + 100 * 1024);
    EXPECT_EQ(st->heap.coreleft(), 200u * 1024);

    cfg.heap_bytes = 0x100000;  // more than there is: the arena ends at A0000h
    st = pc::dos_create(cfg);
    EXPECT_EQ(st->heap.end_linear(), 0xA0000u);
    std::vector<void*> got;
    while (void* p = st->heap.alloc(64000)) got.push_back(p);
    // The arena's 550912 bytes hold 8 blocks of 64016.
    EXPECT_EQ(got.size(), (0xA0000u - 0x800 - 100 * 1024) / (4001 * 16));
    for (void* p : got) {
        uint32_t lin = static_cast<uint32_t>(static_cast<uint8_t*>(p) - mem.data());
        EXPECT_LE(lin + 64000, 0xA0000u);
    }
}
