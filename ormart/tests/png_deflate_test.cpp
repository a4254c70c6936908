// The PNG rows' deflate encoder: whatever the data, zlib inflates it back to the same bytes,
// also when it is given in parts or made by several encoders joined; and on the pack's
// pictures it writes no more than zlib's default level does. Its checksum is zlib's.
#include "ormart/png_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "art/art.h"
#include "testkit/testkit.h"

namespace {

namespace art = ormview::art;
using Bytes = std::vector<uint8_t>;

// Raw deflate data inflated; empty with a failure when zlib refuses it.
Bytes inflate_raw(const Bytes& z, size_t expect) {
    z_stream s{};
    EXPECT_EQ(inflateInit2(&s, -15), Z_OK);
    Bytes out(expect + 64);
    s.next_in = const_cast<Bytes::value_type*>(z.data());
    s.avail_in = static_cast<uInt>(z.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&s, Z_FINISH);
    EXPECT_EQ(rc, Z_STREAM_END) << (s.msg ? s.msg : "");
    EXPECT_EQ(s.avail_in, 0u) << "bytes after the end of the stream";
    out.resize(s.total_out);
    inflateEnd(&s);
    return out;
}

Bytes deflate_whole(const Bytes& data, size_t stride, size_t cell) {
    ormart::RowDeflater d(stride, cell);
    d.compress(data.data(), data.size(), 0, 0);
    d.finish(true);
    return d.output();
}

// Rows of a text picture: filter byte 0, then cells of `cell` pixels, 4 bits a pixel, drawn
// from a few glyph rows and colours so that cells recur at all places of a row.
Bytes cell_rows(size_t cols, size_t lines, size_t cell, uint32_t seed) {
    std::mt19937 rng(seed);
    const size_t width = cols * cell;
    Bytes out;
    std::vector<uint8_t> px(width + 1);
    std::vector<int> glyph(cols), fg(cols);
    for (size_t y = 0; y < lines; ++y) {
        if (y % 16 == 0) {
            for (size_t c = 0; c < cols; ++c) {
                glyph[c] = static_cast<int>(rng() % 6);
                fg[c] = 1 + static_cast<int>(rng() % 15);
            }
        }
        for (size_t c = 0; c < cols; ++c) {
            const int bits = (glyph[c] * 37 + static_cast<int>(y % 16) * (glyph[c] + 1)) & 0xFF;
            for (size_t k = 0; k < cell; ++k) {
                px[c * cell + k] = ((bits >> (k % 8)) & 1) ? static_cast<uint8_t>(fg[c]) : 0;
            }
        }
        out.push_back(0);
        for (size_t x = 0; x < width; x += 2)
            out.push_back(static_cast<uint8_t>(px[x] << 4 | px[x + 1]));
    }
    return out;
}

Bytes random_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

// Symbol k of 30 appearing Fibonacci(k) times, shuffled: Huffman's codes for it would be far
// longer than deflate's 15 bits.
Bytes skewed_literals() {
    Bytes b;
    uint32_t f0 = 1, f1 = 1;
    for (int k = 0; k < 26; ++k) {
        b.insert(b.end(), f0, static_cast<uint8_t>(k * 9 + 1));
        const uint32_t f2 = f0 + f1;
        f0 = f1;
        f1 = f2;
    }
    std::shuffle(b.begin(), b.end(), std::mt19937(7));
    return b;
}

TEST(RowDeflater, InflatesToTheSameBytes) {
    struct Case {
        const char* name;
        Bytes data;
        size_t stride, cell;
    };
    const Case cases[] = {
        {"empty", {}, 361, 9},
        {"shorter than a word", {0, 0x12, 0x34, 0, 0x12}, 3, 9},
        {"text rows at 9-pixel cells", cell_rows(80, 400, 9, 1), 361, 9},
        {"text rows at 8-pixel cells", cell_rows(80, 200, 8, 2), 321, 8},
        {"one row of odd width", cell_rows(3, 1, 9, 3), 15, 9},
        {"rows of no pixels", Bytes(100, 0), 1, 9},
        {"a megabyte of zeros", Bytes(1 << 20, 0), 361, 9},
        {"random bytes", random_bytes(300000, 4), 361, 9},
        {"skewed literals", skewed_literals(), 1000, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes z = deflate_whole(c.data, c.stride, c.cell);
        EXPECT_EQ(inflate_raw(z, c.data.size()), c.data);
    }
}

TEST(RowDeflater, ChecksumIsZlibsAdler32) {
    const Bytes data = random_bytes(20000, 9);
    const Bytes ones(70000, 0xFF);  // the largest sums
    for (const size_t n : {0, 1, 15, 16, 17, 4095, 4096, 4097, 5553, 20000}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(ormart::adler32_update(1, data.data(), n),
                  adler32(1, data.data(), static_cast<uInt>(n)));
    }
    EXPECT_EQ(ormart::adler32_update(1, ones.data(), ones.size()),
              adler32(1, ones.data(), static_cast<uInt>(ones.size())));
    // Continued from an earlier checksum.
    const uint32_t part = ormart::adler32_update(1, data.data(), 1000);
    EXPECT_EQ(ormart::adler32_update(part, data.data() + 1000, 19000),
              adler32(1, data.data(), 20000));
}

TEST(RowDeflater, PartsAndJoinedPiecesMakeOneStream) {
    const Bytes data = cell_rows(80, 800, 9, 5);  // 288800 bytes
    const size_t stride = 361;
    // One encoder given the rows in parts, each with up to 32 KiB of history before it.
    {
        ormart::RowDeflater d(stride, 9);
        for (size_t at = 0; at < data.size();) {
            const size_t n = std::min<size_t>(data.size() - at, stride * 97);
            d.compress(&data[at], n, std::min<size_t>(at, 32768), at);
            at += n;
        }
        d.finish(true);
        EXPECT_EQ(inflate_raw(d.output(), data.size()), data);
    }
    // Three encoders, each with the whole image before its piece as history, joined.
    {
        const size_t cut[] = {0, stride * 250, stride * 600, data.size()};
        Bytes z;
        for (int p = 0; p < 3; ++p) {
            ormart::RowDeflater d(stride, 9);
            d.compress(&data[cut[p]], cut[p + 1] - cut[p], cut[p], cut[p]);
            d.finish(p == 2);
            z.insert(z.end(), d.output().begin(), d.output().end());
        }
        EXPECT_EQ(inflate_raw(z, data.size()), data);
    }
}

TEST(RowDeflater, PackPicturesNoLargerThanZlibsDefault) {
    for (const char* name : {"SERPENT.ANS", "NIGHT50.ANS", "EYE.ANS"}) {
        SCOPED_TRACE(name);
        const Bytes ans = testkit::ReadBytes(std::string(PACK) + "/" + name);
        ASSERT_FALSE(ans.empty());
        art::Picture pic;
        std::string err;
        ASSERT_TRUE(art::decode_modern(ans.data(), ans.size(), name, {}, &pic, &err)) << err;
        art::Renderer r(pic, art::RenderOptions{});
        const size_t w = static_cast<size_t>(r.width());
        const size_t stride = 1 + (w + 1) / 2;
        Bytes rows, line(w + 1, 0);
        for (int y = 0; y < r.height(); ++y) {
            r.row(y, line.data());
            rows.push_back(0);
            for (size_t x = 0; x < w; x += 2) {
                rows.push_back(static_cast<uint8_t>(line[x] << 4 | line[x + 1]));
            }
        }
        const Bytes ours = deflate_whole(rows, stride, 9);
        EXPECT_EQ(inflate_raw(ours, rows.size()), rows);
        uLongf zn = compressBound(static_cast<uLong>(rows.size()));
        Bytes zlib6(zn);
        ASSERT_EQ(compress2(zlib6.data(), &zn, rows.data(), static_cast<uLong>(rows.size()), 6),
                  Z_OK);
        EXPECT_LE(ours.size() + 6, zn);  // + zlib's header and checksum
    }
}

}  // namespace
