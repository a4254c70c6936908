#include "agse_encode.h"

#include <algorithm>
#include <cstring>

namespace agse {

namespace {

// Ring geometry shared with the decoder: 4096 positions, the first output byte lands at 4078,
// positions 0..4077 start as zeros, 4078..4095 hold nothing usable until written.
constexpr int kRing = 4096;
constexpr int kZeroFill = 4078;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 18;
constexpr int kMaxDistance = kRing - 1;

constexpr int kHashBits = 15;

inline uint32_t hash3(const uint8_t* p) {
    uint32_t v = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    return (v * 2654435761u) >> (32 - kHashBits);
}

// Tokens go out in groups of eight behind a flag byte (lowest bit first, 1 = literal), and
// every eighth flag byte is preceded by the FFh marker.
class TokenWriter {
  public:
    explicit TokenWriter(std::vector<uint8_t>* out) : out_(out) {}

    void literal(uint8_t b) {
        begin_token(true);
        out_->push_back(b);
    }
    void match(int ring_pos, int length) {
        begin_token(false);
        out_->push_back(uint8_t(ring_pos & 0xFF));
        out_->push_back(uint8_t(((ring_pos >> 8) & 0x0F) << 4 | (length - kMinMatch)));
    }

  private:
    void begin_token(bool is_literal) {
        if (tokens_in_group_ == 8 || flag_at_ == SIZE_MAX) {
            if (flag_bytes_ % 8 == 0) out_->push_back(0xFF);
            flag_at_ = out_->size();
            out_->push_back(0xFF);  // bits of tokens that never come stay 1 (read as nothing)
            flag_bytes_++;
            tokens_in_group_ = 0;
        }
        if (!is_literal) (*out_)[flag_at_] &= uint8_t(~(1u << tokens_in_group_));
        tokens_in_group_++;
    }

    std::vector<uint8_t>* out_;
    size_t flag_at_ = SIZE_MAX;
    int tokens_in_group_ = 0;
    long flag_bytes_ = 0;
};

struct Match {
    int length = 0;
    int source = 0;  // index into the extended history
};

// Match finder over the extended history: kZeroFill zeros (the fresh ring) followed by the
// pixels. Index j of the history sits at ring position j mod 4096.
class MatchFinder {
  public:
    MatchFinder(const std::vector<uint8_t>& hist, int max_chain)
        : hist_(hist),
          prev_(hist.size(), -1),
          head_(size_t(1) << kHashBits, -1),
          max_chain_(max_chain) {}

    void insert(int j) {
        if (j + kMinMatch > int(hist_.size())) return;
        uint32_t h = hash3(&hist_[j]);
        prev_[j] = head_[h];
        head_[h] = j;
    }

    Match find(int cur) const {
        Match best;
        int limit = std::min<int>(kMaxMatch, int(hist_.size()) - cur);
        if (limit < kMinMatch) return best;
        const uint8_t* want = &hist_[cur];
        int steps = 0;
        for (int s = head_[hash3(want)]; s >= 0 && steps < max_chain_; s = prev_[s], steps++) {
            if (cur - s > kMaxDistance) break;  // chains run from near to far
            const uint8_t* have = &hist_[s];
            if (best.length > 0 && have[best.length] != want[best.length]) continue;
            int n = 0;
            while (n < limit && have[n] == want[n]) n++;  // s + n < cur + n: overlap is fine
            if (n > best.length) {
                best.length = n;
                best.source = s;
                if (n == limit) break;
            }
        }
        if (best.length < kMinMatch) best.length = 0;
        return best;
    }

  private:
    const std::vector<uint8_t>& hist_;
    std::vector<int> prev_;
    std::vector<int> head_;
    int max_chain_;
};

}  // namespace

std::vector<uint8_t> encode_lzss(const std::vector<uint8_t>& pixels, const LzssOptions& opt) {
    std::vector<uint8_t> hist(kZeroFill + pixels.size(), 0);
    std::copy(pixels.begin(), pixels.end(), hist.begin() + kZeroFill);
    const int end = int(hist.size());

    std::vector<uint8_t> out;
    out.reserve(pixels.size() + pixels.size() / 8 + 16);
    TokenWriter tw(&out);
    MatchFinder mf(hist, std::max(1, opt.max_chain));
    for (int j = 0; j < kZeroFill; j++) mf.insert(j);

    int cur = kZeroFill;
    while (cur < end) {
        Match m = mf.find(cur);
        if (m.length >= kMinMatch && m.length < opt.lazy_below && cur + 1 < end) {
            mf.insert(cur);
            Match next = mf.find(cur + 1);
            if (next.length > m.length) {
                tw.literal(hist[cur]);
                cur++;
                m = next;
            } else {
                // cur is already in the chains; the match below inserts from cur + 1
                tw.match(m.source % kRing, m.length);
                for (int k = 1; k < m.length; k++) mf.insert(cur + k);
                cur += m.length;
                continue;
            }
        }
        if (m.length >= kMinMatch) {
            tw.match(m.source % kRing, m.length);
            for (int k = 0; k < m.length; k++) mf.insert(cur + k);
            cur += m.length;
        } else {
            tw.literal(hist[cur]);
            mf.insert(cur);
            cur++;
        }
    }
    return out;
}

std::vector<uint8_t> encode_rle(const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < pixels.size()) {
        uint8_t c = pixels[i];
        size_t n = 1;
        while (n < 255 && i + n < pixels.size() && pixels[i + n] == c) n++;
        out.push_back(uint8_t(n));
        out.push_back(c);
        i += n;
    }
    return out;
}

namespace {

void put16(std::vector<uint8_t>* out, int v) {
    out->push_back(uint8_t(v & 0xFF));
    out->push_back(uint8_t((v >> 8) & 0xFF));
}

void put_text(std::vector<uint8_t>* out, const std::string& s, size_t width) {
    for (size_t i = 0; i < width; i++) {
        char c = i < s.size() ? s[i] : ' ';
        // printable ASCII only: an FFh here would be taken as a command escape
        out->push_back(c >= 0x20 && c < 0x7F ? uint8_t(c) : uint8_t('?'));
    }
}

void append_sauce(std::vector<uint8_t>* out, const Sauce& s, int width, int height) {
    out->push_back(0x1A);  // end of file for DOS TYPE
    uint32_t size = uint32_t(out->size() - 1);
    // A byte FFh in the size field would read as an escape; 0 means "size unknown".
    for (int k = 0; k < 4; k++)
        if (((size >> (8 * k)) & 0xFF) == 0xFF) size = 0;
    const char* id = "SAUCE00";
    out->insert(out->end(), id, id + 7);
    put_text(out, s.title, 35);
    put_text(out, s.author, 20);
    put_text(out, s.group, 20);
    put_text(out, s.date, 8);
    for (int k = 0; k < 4; k++) out->push_back(uint8_t(size >> (8 * k)));
    out->push_back(0);  // data type: none of SAUCE's own kinds
    out->push_back(0);
    put16(out, width & 0xFFFF);
    put16(out, height & 0xFFFF);
    put16(out, 0);
    put16(out, 0);
    out->push_back(0);                        // comment lines
    out->insert(out->end(), 23, uint8_t(0));  // flags and filler
}

}  // namespace

bool build_file(const Image& img, Compression c, const Sauce* sauce, std::vector<uint8_t>* out,
                std::string* error, size_t* bitmap_bytes) {
    if (img.width < 1 || img.height < 1 || img.width > 65536 || img.height > 65536 ||
        img.pixels.size() != size_t(img.width) * size_t(img.height)) {
        *error = "picture size is not usable";
        return false;
    }
    if (c == Compression::Rle && (img.width != 320 || img.height != 200)) {
        *error = "RLE bitmaps are full 320x200 screens; this picture is " +
                 std::to_string(img.width) + "x" + std::to_string(img.height);
        return false;
    }
    std::vector<uint8_t> bitmap =
        c == Compression::Rle ? encode_rle(img.pixels) : encode_lzss(img.pixels);
    if (bitmap_bytes) *bitmap_bytes = bitmap.size();

    out->clear();
    // Size of the picture: largest column and row, then one unused byte.
    out->push_back(0xFF);
    out->push_back('Q');
    put16(out, img.width - 1);
    put16(out, img.height - 1);
    out->push_back(0);

    std::string line = "\r\nAGSE picture " + std::to_string(img.width) + "x" +
                       std::to_string(img.height) + (c == Compression::Rle ? " RLE" : " LZSS") +
                       "\r\n";
    out->insert(out->end(), line.begin(), line.end());

    // All 256 palette entries.
    out->push_back(0xFF);
    out->push_back('S');
    out->push_back(0);
    out->push_back(255);
    out->insert(out->end(), img.palette.begin(), img.palette.end());

    // Bitmap header: FFh 'T' xres yres type, 9 reserved bytes.
    out->push_back(0xFF);
    out->push_back('T');
    put16(out, img.width - 1);
    put16(out, img.height - 1);
    out->push_back(uint8_t(c));
    out->insert(out->end(), 9, uint8_t(0));
    out->insert(out->end(), bitmap.begin(), bitmap.end());

    if (sauce) append_sauce(out, *sauce, img.width, img.height);
    return true;
}

}  // namespace agse
