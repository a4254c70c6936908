// Buffer manager: placement, growth, limits and every failure message in its check order.
#include "form/buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "form/gliblow.h"
#include "pc/pc.h"
#include "testmachine.h"

namespace {

// Record appends to this list and the tests read it. It outlives a single test, so RunBuffers
// empties it first, and a test that expects a further message clears it again before the call.
std::vector<std::string> messages;
void Record(const char* a, const char* b) {
    messages.push_back(std::string(a) + " " + b);
}

// Enough keys for every message box a test opens.
std::string Keys(int n) {
    // A message box waits for a key, so a script that ran out would leave a failing call without
    // an answer. Keys left over do no harm.
    std::string s;
    for (int i = 0; i < n; ++i) s += "key Esc\n";
    return s;
}

// The graphics buffer is allocated before the body because a failure opens a message box that is
// drawn into it. A failed ASSERT in a body returns from that lambda alone, so UninitBufs and
// FreeGraphicsBuf still run. The observer is removed afterwards so that later tests do not record
// here.
void RunBuffers(const std::function<void()>& body) {
    messages.clear();
    boglenet::MessageObserver = Record;
    const int status = RunOnMachine(FreshDir("bufs"), Keys(40), [&] {
        boglenet::AllocGraphicsBuf();
        body();
        boglenet::UninitBufs();
        boglenet::FreeGraphicsBuf();
    });
    boglenet::MessageObserver = nullptr;
    EXPECT_EQ(status, 0);
}

TEST(Buffers, GrowthPlacementAndZeroSlots) {
    RunBuffers([] {
        // The arguments are buffers per type, number of types and bytes per buffer. A 24-byte
        // value fits 5000 / 24 = 208 times, using 4992 bytes; the last 8 stay unused because a
        // value is not split between buffers.
        ASSERT_EQ(boglenet::InitBufs(50, 8, 5000), 1);
        ASSERT_EQ(boglenet::AllocBufType(0, 24), 1);
        EXPECT_EQ(boglenet::NumPerBufs[0], 208);
        EXPECT_EQ(boglenet::NumBufs[0], 0);
        EXPECT_EQ(boglenet::AddBufVal(0), 1);  // the first slot allocates the first buffer
        EXPECT_EQ(boglenet::NumBufs[0], 1);
        uint8_t v[24], zero[24] = {};
        // The pattern makes sure that the zeros compared below were really copied out of the new
        // slot and were not in v beforehand.
        std::memset(v, 0x55, sizeof v);
        EXPECT_EQ(boglenet::GetBufVal(0, 0, v, 24), 1);
        EXPECT_EQ(std::memcmp(v, zero, 24), 0);
        // Adds 207 values to the one already there, which fills the first buffer exactly and must
        // not yet open a second.
        for (int i = 1; i < 208; ++i) boglenet::AddBufVal(0);
        EXPECT_EQ(boglenet::NumBufs[0], 1);
        EXPECT_EQ(boglenet::AddBufVal(0), 1);  // the 209th value allocates the second buffer
        EXPECT_EQ(boglenet::NumBufs[0], 2);
        EXPECT_EQ(boglenet::GetNumVals(0), 209);
        double x[3] = {1.5, -2.0, 3.25};
        EXPECT_EQ(boglenet::SetBufVal(0, 208, x, 24), 1);
        // Bufs is one flat table with 50 entries per type, so buffer b of type t is at t * 50 + b.
        // Value 208 is 208 / 208 = 1, remainder 0: the start of the second buffer. Value 207 is
        // the last slot of the first, at byte 207 * 24 = 4968.
        EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(boglenet::Bufs[0 * 50 + 1]), x, 24), 0);
        EXPECT_EQ(boglenet::SetBufVal(0, 207, x, 24), 1);
        EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(boglenet::Bufs[0]) + 207 * 24, x, 24), 0);
        double y[3] = {};
        EXPECT_EQ(boglenet::GetBufVal(0, 208, y, 24), 1);
        EXPECT_EQ(y[2], 3.25);
        // Types keep their own rows: type 5's buffers are at row 5.
        ASSERT_EQ(boglenet::AllocBufType(5, 10), 1);
        boglenet::AddBufVal(5);
        EXPECT_NE(boglenet::Bufs[5 * 50], nullptr);
        EXPECT_TRUE(messages.empty());
    });
}

TEST(Buffers, FailureMessagesInCheckOrder) {
    RunBuffers([] {
        // With three types, 0 to 2 are valid and 3 is the first out of range; 101 is one byte over
        // the buffer size. No call in the table succeeds, so the cases do not depend on what
        // earlier ones left behind.
        ASSERT_EQ(boglenet::InitBufs(2, 3, 100), 1);
        struct Case {
            std::function<int()> call;
            const char* message;
        };
        uint8_t v[10] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
        // A call with two faults shows which check comes first: type 3 with size 0 must report the
        // type, not the size. Type 0 is not open yet, so its value count is 0 and even index 0 is
        // out of range.
        const Case cases[] = {
            {[] { return boglenet::AllocBufType(3, 10); },
             "AllocBufType failed: too many buf types!"},
            {[] { return boglenet::AllocBufType(3, 0); },
             "AllocBufType failed: too many buf types!"},
            {[] { return boglenet::AllocBufType(0, 0); }, "AllocBufType failed: value size = 0!"},
            {[] { return boglenet::AllocBufType(0, 101); },
             "AllocBufType failed: value size too big!"},
            {[] { return boglenet::FreeBufType(1); }, "FreeBufType failed: buf type empty!"},
            {[] { return boglenet::AllocBuf(3); }, "AllocBuf failed: type out of range!"},
            {[] { return boglenet::FreeBuf(3); }, "FreeBuf failed: type out of range!"},
            {[] { return boglenet::FreeBuf(0); }, "FreeBuf failed: no buffers!"},
            {[] { return boglenet::AddBufVal(9); }, "AddBufVal failed: type out of range!"},
            {[&] { return boglenet::SetBufVal(3, 0, v, 10); },
             "SetBufVal failed: type out of range!"},
            {[&] { return boglenet::GetBufVal(3, 0, v, 10); },
             "GetBufVal failed: type out of range!"},
            {[&] { return boglenet::SetBufVal(0, 0, v, 10); },
             "SetBufVal failed: value out of range!"},
            {[&] { return boglenet::GetBufVal(0, 0, v, 10); },
             "GetBufVal failed: value out of range!"},
        };
        for (const auto& c : cases) {
            messages.clear();
            EXPECT_EQ(c.call(), 0) << c.message;
            // Exactly one message is wanted, so a function that fails in an inner call must not
            // report the same failure twice.
            ASSERT_EQ(messages.size(), 1u) << c.message;
            EXPECT_EQ(messages[0], c.message);
        }
        // An open type: full when opened again, left as it was.
        ASSERT_EQ(boglenet::AllocBufType(0, 10), 1);
        boglenet::AddBufVal(0);
        messages.clear();
        EXPECT_EQ(boglenet::AllocBufType(0, 20), 0);
        EXPECT_EQ(messages.at(0), "AllocBufType failed: buf type full!");
        // Still 100 / 10 = 10 values a buffer; had the refused call stored its size of 20, this
        // would be 5.
        EXPECT_EQ(boglenet::NumPerBufs[0], 10);
        EXPECT_EQ(boglenet::GetNumVals(0), 1);
        // Reading one past the end: the destination is unchanged.
        messages.clear();
        EXPECT_EQ(boglenet::GetBufVal(0, 1, v, 10), 0);
        EXPECT_EQ(messages.at(0), "GetBufVal failed: value out of range!");
        EXPECT_EQ(v[0], 9);
    });
}

TEST(Buffers, FullTypeTakesTheSlotBack) {
    RunBuffers([] {
        // Two buffers of 100 bytes hold two 50-byte values each, so the type is full at 2 * 2 = 4
        // values.
        ASSERT_EQ(boglenet::InitBufs(2, 1, 100), 1);
        ASSERT_EQ(boglenet::AllocBufType(0, 50), 1);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(boglenet::AddBufVal(0), 1);
        EXPECT_TRUE(messages.empty());
        // The fifth value needs a third buffer. AllocBuf reports the failure, and AddBufVal must
        // leave the count at 4, or index 4 would pass the range check with no memory behind it.
        EXPECT_EQ(boglenet::AddBufVal(0), 0);
        EXPECT_EQ(messages.at(0), "AllocBuf failed: too many buffers!");
        EXPECT_EQ(boglenet::GetNumVals(0), 4);
        EXPECT_EQ(boglenet::GetBufCapacity(0), 4u);
        uint8_t v[50];
        messages.clear();
        EXPECT_EQ(boglenet::SetBufVal(0, 4, v, 50), 0);
        EXPECT_EQ(messages.at(0), "SetBufVal failed: value out of range!");
    });
}

TEST(Buffers, ReopenGivesAnEmptyList) {
    RunBuffers([] {
        // Ten 4-byte values fit in 40 bytes, so 15 values take two buffers. All are set to a
        // non-zero pattern, so that old contents would show up after the type is opened again.
        ASSERT_EQ(boglenet::InitBufs(4, 2, 40), 1);
        ASSERT_EQ(boglenet::AllocBufType(1, 4), 1);
        uint32_t val = 0xDEADBEEF;
        for (int i = 0; i < 15; ++i) {
            boglenet::AddBufVal(1);
            boglenet::SetBufVal(1, static_cast<uint16_t>(i), &val, 4);
        }
        EXPECT_EQ(boglenet::NumBufs[1], 2);
        EXPECT_EQ(boglenet::FreeBufType(1), 1);
        EXPECT_EQ(boglenet::NumBufs[1], 0);
        // Closing must also clear the table entry, at row 1 * 4, so that no address of a freed
        // buffer remains.
        EXPECT_EQ(boglenet::Bufs[1 * 4], nullptr);
        ASSERT_EQ(boglenet::AllocBufType(1, 4), 1);
        EXPECT_EQ(boglenet::GetNumVals(1), 0);
        boglenet::AddBufVal(1);
        // Starts non-zero, so a read that stored nothing would be noticed.
        uint32_t got = 1;
        boglenet::GetBufVal(1, 0, &got, 4);
        EXPECT_EQ(got, 0u);
        EXPECT_TRUE(messages.empty());
    });
}

TEST(Buffers, MoveUpAcrossBufferBoundaries) {
    RunBuffers([] {
        ASSERT_EQ(boglenet::InitBufs(4, 1, 10), 1);
        ASSERT_EQ(boglenet::AllocBufType(0, 3), 1);  // three values a buffer, one spare byte
        // Value i is filled with i in all three bytes, so every slot tells where its contents came
        // from.
        for (uint8_t i = 0; i < 9; ++i) {
            boglenet::AddBufVal(0);
            const uint8_t v[3] = {i, i, i};
            boglenet::SetBufVal(0, i, v, 3);
        }
        // Values 1 to 7 move to 2 to 8: the old value 8 is lost and slot 1 keeps its 1 until the
        // caller overwrites it. The moves from 2 to 3 and from 5 to 6 cross into the next buffer.
        // First and last bytes are compared to catch a value moved only in part.
        EXPECT_EQ(boglenet::MoveBufValsUp(0, 1, 3), 1);
        const int want[9] = {0, 1, 1, 2, 3, 4, 5, 6, 7};
        for (uint8_t i = 0; i < 9; ++i) {
            uint8_t v[3];
            boglenet::GetBufVal(0, i, v, 3);
            EXPECT_EQ(v[0], want[i]) << int(i);
            EXPECT_EQ(v[2], want[i]) << int(i);
        }
        EXPECT_TRUE(messages.empty());
        // Index 9 is one past the last value. The message comes from SetBufVal, which does the
        // range check here.
        EXPECT_EQ(boglenet::MoveBufValsUp(0, 9, 3), 0);
        EXPECT_EQ(messages.at(0), "SetBufVal failed: value out of range!");
    });
}

TEST(Buffers, PartialInitBufsAndUninit) {
    RunBuffers([] {
        // A table of buffer addresses too large for a 16-bit size is not obtained.
        EXPECT_EQ(boglenet::InitBufs(0x4000, 2, 100), 0);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "InitBuf failed: can't allocate!");
        EXPECT_EQ(boglenet::Bufs, nullptr);
        EXPECT_NE(boglenet::NumBufs, nullptr);
        // Without all tables every type is out of range rather than a crash.
        messages.clear();
        EXPECT_EQ(boglenet::AllocBuf(0), 0);
        EXPECT_EQ(messages.at(0), "AllocBuf failed: type out of range!");
        EXPECT_EQ(boglenet::UninitBufs(), 1);
        EXPECT_EQ(boglenet::NumBufs, nullptr);
        EXPECT_EQ(boglenet::MaxBufTypes, 0);
        // Heap exhausted: a table the arena cannot give.
        messages.clear();
        EXPECT_EQ(boglenet::InitBufs(1, 60000, 100), 0);
        EXPECT_EQ(messages.at(0), "InitBuf failed: can't allocate!");
        // Releases what the failed call did obtain, so that the free memory measured next is a
        // true starting point.
        EXPECT_EQ(boglenet::UninitBufs(), 1);
        // UninitBufs closes open types and frees their buffers.
        const unsigned long before = farcoreleft();
        ASSERT_EQ(boglenet::InitBufs(10, 4, 1000), 1);
        boglenet::AllocBufType(2, 8);
        // A buffer holds 1000 / 8 = 125 values, so 500 fill all four allowed buffers without a
        // failure.
        for (int i = 0; i < 500; ++i) boglenet::AddBufVal(2);
        EXPECT_EQ(boglenet::NumBufs[2], 4);
        EXPECT_EQ(boglenet::UninitBufs(), 1);
        // Equality means that both the tables and the four buffers went back to the heap.
        // RunBuffers calls UninitBufs once more after this, with nothing left to free.
        EXPECT_EQ(farcoreleft(), before);
        EXPECT_EQ(boglenet::Bufs, nullptr);
        EXPECT_EQ(boglenet::BufSize, 0);
    });
}

}  // namespace
