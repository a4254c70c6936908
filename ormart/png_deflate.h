// The deflate stream of PNG image rows, made for pictures of text cells.
//
// General deflate encoders insert every byte into their hash chains and walk the chains
// through the same glyph rows again and again; that is most of a picture's time. This one looks
// repeats up at every byte only between repeats; inside a repeat it records just the first
// byte of each cell, since a run that recurs in a text picture starts at the same place of a
// cell as its copy (a lookup that misses a run's start finds it a few bytes on and reaches
// back). Besides the latest bytes that began alike it tries the rows one, two, four, eight and
// sixteen above, where glyph rows repeat, and the previous repeat's distance. Any data is
// compressed correctly; data without such structure only less tightly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ormart {

// zlib's Adler-32 checksum of n more bytes (start with 1), 16 bytes a step where the processor
// has SSE2.
uint32_t adler32_update(uint32_t adler, const uint8_t* p, size_t n);

class RowDeflater {
  public:
    // `stride`: bytes of one row with its filter byte; `cell`: pixels of a cell (4-bit pixels).
    RowDeflater(size_t stride, size_t cell);
    // Starts a new stream (keeping the memory).
    void reset(size_t stride, size_t cell);

    // Compresses data[0, n), bytes `at` .. `at` + n - 1 of the image's rows. The `history` bytes
    // before `data` are the ones before them in the image (at most 32 KiB are used; repeats may
    // reach back into them). Successive calls continue the stream.
    void compress(const uint8_t* data, size_t n, size_t history, uint64_t at);
    // Ends the stream (`last`), or ends the output on a byte boundary so that the output of
    // another deflater for the bytes that follow can be appended to it.
    void finish(bool last);

    // The deflate data so far (no zlib header or checksum); the caller may take and clear it.
    std::vector<uint8_t>& output() { return out_; }

  private:
    struct Token {
        uint16_t length;  // match length 3..258, or the literal byte when distance is 0
        uint16_t distance;
    };
    void insert(const uint8_t* p, uint64_t pos);
    void literals(const uint8_t* from, const uint8_t* to);
    void match(size_t length, size_t distance);
    void flush_block(bool last);
    void put(uint32_t bits, int count);
    void align();

    size_t stride_;
    std::vector<size_t> next_;           // row offset -> offset of the next cell boundary
    std::vector<uint32_t> head_, prev_;  // position + 1 of the latest lookups, 0: none
    uint64_t inserted_ = 0;              // lookups up to here are in the tables
    bool started_ = false;
    size_t last_distance_ = 0;
    std::vector<Token> tokens_;
    uint64_t bitbuf_ = 0;
    int bitcount_ = 0;
    std::vector<uint8_t> out_;
};

}  // namespace ormart
