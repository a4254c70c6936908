/*
 * Decodes a stream one byte at a time with a state machine: feed passes each byte to byte, and
 * mode_ decides which handler takes it. In the command state an FFh byte announces a command
 * letter, whose parameters are collected before they are acted on. A palette or bitmap command
 * then switches the mode so that the bytes after it are read as data. Both bitmap decoders write
 * to canvas, count in pixels_drawn and return to the command state through end_bitmap.
 */
#include "agse_decode.h"

#include <algorithm>

namespace agse {

Reader::Reader() = default;

void Reader::feed(const uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; i++) byte(data[i]);
}

void Reader::byte(uint8_t b) {
    switch (mode_) {
        case Mode::Palette:
            triplet_.push_back(b);
            if (triplet_.size() == 3) {
                std::copy(triplet_.begin(), triplet_.end(), palette.begin() + pal_index_ * 3);
                palette_entries_written++;
                // The index wraps, so a load starting at entry 254 with three triplets fills 254,
                // 255 and 0.
                pal_index_ = (pal_index_ + 1) & 0xFF;
                triplet_.clear();
                if (--pal_left_ == 0) mode_ = Mode::Commands;
            }
            return;
        case Mode::Rle:
            rle_byte(b);
            return;
        case Mode::Lzss:
            lzss_byte(b);
            return;
        case Mode::Swallow:
            return;
        case Mode::Escape:
            mode_ = Mode::Commands;
            cmd_ = b;
            need_ = b == '0' ? 4 : b == 'Q' ? 5 : b == 'S' ? 2 : b == 'T' ? 14 : 0;
            if (b == '0' || b == 'Q' || b == 'R' || b == 'S' || b == 'T') commands += char(b);
            if (need_ > 0) {
                params_.clear();
                mode_ = Mode::Params;
            }
            return;
        case Mode::Params:
            params_.push_back(b);
            if (int(params_.size()) < need_) return;
            // Set before the command is acted on, because S and T replace it with a data mode of
            // their own.
            mode_ = Mode::Commands;
            if (cmd_ == 'Q') {
                size_x = params_[0] | params_[1] << 8;
                size_y = params_[2] | params_[3] << 8;
            } else if (cmd_ == 'S') {
                pal_index_ = params_[0];
                // The count is stored less one: 0 loads one triplet, 255 loads 256.
                pal_left_ = params_[1] + 1;
                triplet_.clear();
                mode_ = Mode::Palette;
            } else if (cmd_ == 'T') {
                xres = params_[0] | params_[1] << 8;
                yres = params_[2] | params_[3] << 8;
                compression = params_[4];
                start_bitmap();
            }
            return;
        case Mode::Commands:
            if (bitmap_done) bytes_after_bitmap++;
            if (b == 0xFF) mode_ = Mode::Escape;
            return;
    }
}

void Reader::start_bitmap() {
    bitmap_done = false;
    bytes_after_bitmap = 0;
    pixels_drawn = 0;
    if (compression == 1) {
        canvas.assign(64000, 0);
        run_ = -1;
        mode_ = Mode::Rle;
    } else if (compression == 2) {
        // The header holds the last column and row, so 319 and 199 give 320 * 200 = 64000 pixels.
        target_ = size_t(xres + 1) * size_t(yres + 1);
        canvas.assign(target_, 0);
        ring_.fill(0);
        ring_known_.fill(false);
        // Positions 0 to 4077 count as known zeros; a match that reads 4078 to 4095 before output
        // gets there sets read_unwritten_ring.
        std::fill(ring_known_.begin(), ring_known_.begin() + 4078, true);
        ring_at_ = 4078;
        lz_ = Lz::Marker;
        groups_since_marker_ = 0;
        mode_ = Mode::Lzss;
    } else {
        mode_ = Mode::Swallow;
    }
}

void Reader::end_bitmap() {
    bitmap_done = true;
    mode_ = Mode::Commands;
}

void Reader::rle_byte(uint8_t b) {
    if (run_ < 0) {
        run_ = b;
        return;
    }
    int length = run_;
    run_ = -1;
    // A zero length ends the bitmap, but only after its value byte has been consumed too.
    if (length == 0) {
        end_bitmap();
        return;
    }
    for (int k = 0; k < length; k++) {
        if (pixels_drawn < canvas.size())
            canvas[pixels_drawn] = b;
        else
            run_overflow = true;
        pixels_drawn++;
    }
    if (pixels_drawn >= 64000) end_bitmap();
}

// Does no bounds check: callers must ensure pixels_drawn < target_, the size of canvas.
void Reader::lzss_out(uint8_t b) {
    canvas[pixels_drawn++] = b;
    ring_[ring_at_] = b;
    ring_known_[ring_at_] = true;
    ring_at_ = (ring_at_ + 1) & 4095;
}

void Reader::lzss_byte(uint8_t b) {
    switch (lz_) {
        case Lz::Marker:
            if (b != 0xFF) {
                bad_marker = true;
                end_bitmap();
                return;
            }
            groups_since_marker_ = 0;
            lz_ = Lz::Flags;
            return;
        case Lz::Flags:
            flag_bits_ = b;
            tokens_left_ = 8;
            groups_since_marker_++;
            lz_ = Lz::Token;
            return;
        case Lz::Token:
            if (!(flag_bits_ & 1)) {
                match_low_ = b;
                lz_ = Lz::MatchHigh;
                return;
            }
            lzss_out(b);
            break;
        case Lz::MatchHigh: {
            // Low byte EEh followed by F2h gives position FEEh (4078) and length 2 + 3 = 5.
            int pos = match_low_ | (b & 0xF0) << 4;
            int length = (b & 0x0F) + 3;
            for (int k = 0; k < length && pixels_drawn < target_; k++) {
                int at = (pos + k) & 4095;
                // Checked byte by byte as output proceeds, since a match may overlap the bytes it
                // is itself writing.
                if (!ring_known_[at]) read_unwritten_ring = true;
                lzss_out(ring_[at]);
            }
            break;
        }
    }
    if (pixels_drawn >= target_) {
        end_bitmap();
        return;
    }
    // Flags are used from the lowest bit up, one per finished token; after eight groups, or 64
    // tokens, a new marker is due.
    flag_bits_ >>= 1;
    if (--tokens_left_ > 0)
        lz_ = Lz::Token;
    else
        lz_ = groups_since_marker_ == 8 ? Lz::Marker : Lz::Flags;
}

}  // namespace agse
