// A reference reader of AGSE files, used to check what the writer produces. It takes the
// stream in blocks of any size and keeps all partial state between them, so a file split
// anywhere reads the same. Pixels go into a canvas instead of a screen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace agse {

class Reader {
  public:
    Reader();
    void feed(const uint8_t* data, size_t n);

    // The last size command (largest column and row), -1 before one was seen.
    int size_x = -1, size_y = -1;
    std::array<uint8_t, 768> palette{};
    int palette_entries_written = 0;

    // The last bitmap: its header and what it drew. LZSS pixels are stored in drawing order
    // (row after row of xres + 1); RLE fills a 64000-byte screen linearly.
    int xres = -1, yres = -1, compression = -1;
    std::vector<uint8_t> canvas;
    size_t pixels_drawn = 0;
    bool bitmap_done = false;

    // Faults the writer must never produce.
    bool read_unwritten_ring = false;  // a match used a ring byte nobody wrote
    bool bad_marker = false;           // the byte before a flag-byte group was not FFh
    bool run_overflow = false;         // an RLE run went past the end of the screen
    std::string commands;              // letters of the commands seen, in order
    size_t bytes_after_bitmap = 0;     // stream bytes read once the last bitmap had ended

  private:
    enum class Mode { Commands, Escape, Params, Palette, Rle, Lzss, Swallow };
    enum class Lz { Marker, Flags, Token, MatchHigh };

    void byte(uint8_t b);
    void start_bitmap();
    void lzss_byte(uint8_t b);
    void lzss_out(uint8_t b);
    void rle_byte(uint8_t b);
    void end_bitmap();

    Mode mode_ = Mode::Commands;
    uint8_t cmd_ = 0;
    int need_ = 0;
    std::vector<uint8_t> params_;

    int pal_index_ = 0;
    int pal_left_ = 0;  // triplets still to come
    std::vector<uint8_t> triplet_;

    // RLE
    int run_ = -1;  // the run length of a half-read pair, -1 when none

    // LZSS
    Lz lz_ = Lz::Marker;
    std::array<uint8_t, 4096> ring_{};
    std::array<bool, 4096> ring_known_{};
    int ring_at_ = 0;
    uint8_t flag_bits_ = 0;
    int tokens_left_ = 0;
    int groups_since_marker_ = 0;
    uint8_t match_low_ = 0;
    size_t target_ = 0;
};

}  // namespace agse
