// The stamp tool against the viewer's start-up check: read the stored value from the last two
// bytes, run the CRC over the bytes before them, compare.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../crc16.h"
#include "testkit/testkit.h"

namespace {

std::string temp_file(const std::vector<uint8_t>& bytes) {
    char tmpl[] = "/tmp/crcstamp-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    std::ofstream(tmpl, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return tmpl;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

int run_tool(const std::string& args) {
    testkit::ExeOptions o;
    o.args = testkit::Words(args);
    return testkit::RunExe(CRCSTAMP_EXE, "", {}, o).status;
}

// The check as the viewer runs it on its open executable of length l.
bool viewer_check(const std::string& path) {
    std::FILE* g = std::fopen(path.c_str(), "rb");
    if (!g) return false;
    std::fseek(g, 0, SEEK_END);
    long l = std::ftell(g);
    std::fseek(g, l - 2, SEEK_SET);
    int lo = std::fgetc(g), hi = std::fgetc(g);
    unsigned stored = static_cast<unsigned>(lo) + 256u * static_cast<unsigned>(hi);
    std::fseek(g, 0, SEEK_SET);
    unsigned reg = crcstamp::kInitial;
    for (long i = 0; i < l - 2; i++) {
        int c = std::fgetc(g);
        if (c < 0) break;
        reg ^= static_cast<unsigned>(c) << 8;
        for (int k = 0; k < 8; k++) {
            reg <<= 1;
            if (reg & 0x10000) reg ^= crcstamp::kPolynomial;
            reg &= 0xFFFF;
        }
    }
    std::fclose(g);
    return lo >= 0 && hi >= 0 && reg == stored;
}

std::vector<uint8_t> sample_bytes(size_t n) {
    std::vector<uint8_t> v(n);
    uint32_t s = 12345;
    for (auto& b : v) {
        s = s * 1103515245u + 12345u;
        b = static_cast<uint8_t>(s >> 16);
    }
    return v;
}

TEST(Crc16, MatchesTheStandardCheckValueOfItsParameters) {
    // CRC-16 with polynomial 1021h, initial FFFFh, no reflection: "123456789" gives 29B1h.
    const char* text = "123456789";
    EXPECT_EQ(crcstamp::crc16_update(crcstamp::kInitial, reinterpret_cast<const uint8_t*>(text), 9),
              0x29B1);
}

TEST(CrcStamp, StampedFilePassesAndEveryChangedByteFails) {
    std::vector<uint8_t> original = sample_bytes(5000);
    std::string path = temp_file(original);
    ASSERT_EQ(run_tool(path), 0);
    std::vector<uint8_t> stamped = testkit::ReadBytes(path);
    ASSERT_EQ(stamped.size(), original.size() + 2);
    EXPECT_TRUE(std::equal(original.begin(), original.end(), stamped.begin()));
    EXPECT_TRUE(viewer_check(path));
    EXPECT_EQ(run_tool("--check " + path), 0);

    // A changed byte anywhere, the stored value included, fails the check.
    for (size_t pos :
         {size_t{0}, size_t{2500}, original.size() - 1, original.size(), original.size() + 1}) {
        std::vector<uint8_t> changed = stamped;
        changed[pos] ^= 0x01;
        write_file(path, changed);
        EXPECT_FALSE(viewer_check(path)) << "byte " << pos;
        EXPECT_EQ(run_tool("--check " + path), 1) << "byte " << pos;
    }
    std::remove(path.c_str());
}

TEST(CrcStamp, StampingAgainLeavesTheFileAlone) {
    std::string path = temp_file(sample_bytes(777));
    ASSERT_EQ(run_tool(path), 0);
    std::vector<uint8_t> once = testkit::ReadBytes(path);
    ASSERT_EQ(run_tool(path), 0);
    EXPECT_EQ(testkit::ReadBytes(path), once);
    std::remove(path.c_str());
}

TEST(CrcStamp, UnstampedAndUnreadableFiles) {
    std::string path = temp_file(sample_bytes(100));
    EXPECT_FALSE(viewer_check(path));
    EXPECT_EQ(run_tool("--check " + path), 1);
    EXPECT_EQ(run_tool("/nonexistent/file"), 2);
    std::remove(path.c_str());
    // An empty file gets the initial register as its value and then passes.
    std::string empty = temp_file({});
    ASSERT_EQ(run_tool(empty), 0);
    EXPECT_EQ(testkit::ReadBytes(empty), (std::vector<uint8_t>{0xFF, 0xFF}));
    EXPECT_TRUE(viewer_check(empty));
    std::remove(empty.c_str());
}

}  // namespace
