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

namespace {

// The sections of a WebAssembly module, as a reader walks them: (id, offset of the body, body
// size); empty when a section runs past the end or a size is malformed.
struct Section {
    uint8_t id;
    size_t body, size;
};
std::vector<Section> wasm_sections(const std::vector<uint8_t>& m) {
    std::vector<Section> out;
    size_t p = 8;
    while (p < m.size()) {
        uint8_t id = m[p++];
        size_t size = 0;
        for (int shift = 0;; shift += 7) {
            if (p >= m.size() || shift > 28) return {};
            uint8_t b = m[p++];
            size |= static_cast<size_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) break;
        }
        if (size > m.size() - p) return {};
        out.push_back({id, p, size});
        p += size;
    }
    return out;
}

}  // namespace

TEST(CrcStamp, WebAssemblyModuleStaysValidAndNamesItsProgram) {
    // A module's header and one type section with no types.
    std::vector<uint8_t> module = {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00,
                                   0x00, 0x00, 0x01, 0x01, 0x00};
    std::string path = temp_file(module);
    ASSERT_EQ(run_tool("--wasm pyre2 " + path), 0);
    std::vector<uint8_t> stamped = testkit::ReadBytes(path);
    EXPECT_TRUE(viewer_check(path));
    EXPECT_EQ(run_tool("--check " + path), 0);
    ASSERT_TRUE(std::equal(module.begin(), module.end(), stamped.begin()));

    std::vector<Section> sections = wasm_sections(stamped);
    ASSERT_EQ(sections.size(), 2u);
    const Section& custom = sections[1];
    EXPECT_EQ(custom.id, 0);
    EXPECT_EQ(custom.body + custom.size, stamped.size());  // the stamp ends the section
    const std::string name = "ormen.program";
    ASSERT_EQ(stamped[custom.body], name.size());
    std::string payload(stamped.begin() + static_cast<long>(custom.body) + 1, stamped.end() - 2);
    EXPECT_EQ(payload, name + "pyre2");

    // Stamped once only.
    ASSERT_EQ(run_tool("--wasm pyre2 " + path), 0);
    EXPECT_EQ(testkit::ReadBytes(path), stamped);
    std::remove(path.c_str());

    // Anything else is refused and left as it was.
    std::vector<uint8_t> other = sample_bytes(64);
    std::string not_wasm = temp_file(other);
    EXPECT_EQ(run_tool("--wasm pyre2 " + not_wasm), 2);
    EXPECT_EQ(testkit::ReadBytes(not_wasm), other);
    EXPECT_EQ(run_tool("--wasm " + not_wasm), 2);  // no name
    std::remove(not_wasm.c_str());
}
