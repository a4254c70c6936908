// The two module formats: ProTracker "M.K." MOD and Scream Tracker 3 S3M.
#include <algorithm>
#include <cstring>

#include "modgen.h"

namespace modgen {
namespace {

// Turns one Song into the bytes of a MOD or an S3M module. write_mod and write_s3m check the
// format's limits, have make_samples synthesise the instruments, and then lay header, patterns and
// sample data into *out. The put helpers overwrite bytes that already exist, so each header is
// sized and zeroed first and filled in by offset afterwards. Both writers place a note relative to
// the root of its instrument. A false return comes with a message in *err, and *out may by then
// hold a half-built module.
const uint16_t kPeriods[36] = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,  // C-1..B-1
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,  // C-2..B-2
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,  // C-3..B-3
};

void put16be(std::vector<uint8_t>& v, size_t at, unsigned x) {
    v[at] = static_cast<uint8_t>(x >> 8);
    v[at + 1] = static_cast<uint8_t>(x);
}
void put16le(std::vector<uint8_t>& v, size_t at, unsigned x) {
    v[at] = static_cast<uint8_t>(x);
    v[at + 1] = static_cast<uint8_t>(x >> 8);
}
void put32le(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    put16le(v, at, x & 0xFFFF);
    put16le(v, at + 2, x >> 16);
}
// Cuts the text at n bytes and writes no terminator; a shorter text ends in the zeros already
// there.
void put_text(std::vector<uint8_t>& v, size_t at, const std::string& s, size_t n) {
    std::memcpy(v.data() + at, s.data(), std::min(n, s.size()));
}
void pad16(std::vector<uint8_t>& v) {
    // Rounds up to a multiple of 16: 100 bytes become 112, and 112 stay 112. S3M pointers count
    // 16-byte paragraphs, so a block starting between two could not be addressed.
    v.resize((v.size() + 15) / 16 * 16, 0);
}

std::string note_name(int semis) {
    static const char* names[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                    "F#", "G",  "G#", "A",  "A#", "B"};
    // The remainder of a negative number is negative, hence the added 12. For -1, n is 11 and the
    // octave is 4 + (-1 - 11) / 12 = 3, so the name is B3; taking n off first makes the division
    // exact.
    int n = ((semis % 12) + 12) % 12;
    return std::string(names[n]) + std::to_string(4 + (semis - n) / 12);
}

// Keeps the instruments' order, so samples[i] belongs to song.instruments[i] in both writers.
// Stops at the first instrument that synthesise refuses.
bool make_samples(const Song& song, std::vector<Sample>* out, std::string* err) {
    for (const Instrument& ins : song.instruments) {
        Sample s;
        if (!synthesise(ins, song.format, &s)) {
            *err = "unknown synth " + ins.synth;
            return false;
        }
        out->push_back(std::move(s));
    }
    return true;
}

}  // namespace

bool write_mod(const Song& song, std::vector<uint8_t>* out, std::string* err) {
    if (song.channels != 4 || song.instruments.size() > 31 || song.patterns.size() > 64 ||
        song.order.size() > 128) {
        *err = "a MOD holds 4 channels, 31 instruments, 64 patterns and 128 orders";
        return false;
    }
    std::vector<Sample> samples;
    if (!make_samples(song, &samples, err)) return false;
    std::vector<uint8_t>& m = *out;
    // 1084 bytes are the 20 of the title, 31 sample records of 30, the order count and the byte
    // after it, 128 orders and the 4 of the tag. Patterns are appended behind them.
    m.assign(1084, 0);
    put_text(m, 0, song.title, 20);
    for (size_t i = 0; i < 31; i++) {
        size_t at = 20 + 30 * i;
        if (i >= samples.size()) {
            // An unused slot still gets a loop length of one word, which is how a MOD says "no
            // loop".
            put16be(m, at + 28, 1);
            continue;
        }
        Sample& s = samples[i];
        // A MOD stores lengths in 16-bit words, so an odd sample gets one more zero byte. It goes
        // into the sample itself because the same vector is written out at the end and has to
        // match the length in the header.
        if (s.pcm.size() % 2) s.pcm.push_back(0);
        // 131070 bytes are 65535 words, the most the 16-bit length field can hold.
        if (s.pcm.size() > 131070) {
            *err = "sample " + song.instruments[i].name + " is too long for a MOD";
            return false;
        }
        put_text(m, at, song.instruments[i].name, 22);
        put16be(m, at + 22, static_cast<unsigned>(s.pcm.size() / 2));
        m[at + 25] = static_cast<uint8_t>(song.instruments[i].volume);
        if (s.loop_len) {
            put16be(m, at + 26, static_cast<unsigned>(s.loop_start / 2));
            put16be(m, at + 28, static_cast<unsigned>(s.loop_len / 2));
        } else {
            put16be(m, at + 28, 1);
        }
    }
    m[950] = static_cast<uint8_t>(song.order.size());
    m[951] = 127;
    for (size_t i = 0; i < song.order.size(); i++) m[952 + i] = static_cast<uint8_t>(song.order[i]);
    std::memcpy(m.data() + 1080, "M.K.", 4);
    for (size_t p = 0; p < song.patterns.size(); p++) {
        const Pattern& pat = song.patterns[p];
        std::vector<uint8_t> data(1024, 0);
        for (int row = 0; row < kRows; row++) {
            for (int ch = 0; ch < 4; ch++) {
                const Cell& c = pat.cells[static_cast<size_t>(row * 4 + ch)];
                uint8_t* e = data.data() + (row * 4 + ch) * 4;
                unsigned period = 0, instr = static_cast<unsigned>(c.instr), fx = 0, param = 0;
                if (c.note == kNoteCut) {
                    fx = 0xC;
                    param = 0;
                } else if (c.note != kNoNote) {
                    // Instruments count from 1 in a cell, so a cell with a note must name one.
                    int root = song.instruments[static_cast<size_t>(c.instr - 1)].root;
                    // The root lands on entry 12, period 428, which leaves room for 12 semitones
                    // below it and 23 above. A note 7 above its root gets index 19 and period 285.
                    int idx = c.note - root + 12;
                    if (idx < 0 || idx >= 36) {
                        *err = "pattern " + pat.name + " row " + std::to_string(row) + ": " +
                               note_name(c.note) + " is out of the MOD range of its instrument";
                        return false;
                    }
                    period = kPeriods[idx];
                }
                // A MOD cell has room for one effect, so an arpeggio takes the place of the cell's
                // volume.
                if (c.arpeggio > 0) {
                    fx = 0;
                    param = static_cast<unsigned>(c.arpeggio);
                } else if (c.volume >= 0 && c.note != kNoteCut) {
                    fx = 0xC;
                    param = static_cast<unsigned>(c.volume);
                }
                // The instrument number is split around the 12-bit period. Instrument 17 (0x11) at
                // period 428 (0x1AC) with volume 32 gives 11 AC 1C 20.
                e[0] = static_cast<uint8_t>((instr & 0xF0) | (period >> 8));
                e[1] = static_cast<uint8_t>(period & 0xFF);
                e[2] = static_cast<uint8_t>(((instr & 0x0F) << 4) | fx);
                e[3] = static_cast<uint8_t>(param);
            }
        }
        // Speed and tempo at the song's start, in effect slots that are free.
        if (static_cast<int>(p) == song.order[0]) {
            // -1 means nothing to write: a MOD player starts at speed 6 and tempo 125 by itself.
            int wanted[2] = {song.speed != 6 ? song.speed : -1,
                             song.tempo != 125 ? song.tempo : -1};
            for (int w : wanted) {
                if (w < 0) continue;
                bool placed = false;
                for (int ch = 0; ch < 4 && !placed; ch++) {
                    uint8_t* e = data.data() + ch * 4;
                    // Both tests are needed: an arpeggio has effect 0 but a parameter, and a note
                    // cut has parameter 0 but effect C. A slot filled for the speed no longer
                    // passes, so the tempo moves on to the next channel.
                    if ((e[2] & 0x0F) == 0 && e[3] == 0) {
                        e[2] = static_cast<uint8_t>((e[2] & 0xF0) | 0xF);
                        e[3] = static_cast<uint8_t>(w);
                        placed = true;
                    }
                }
                if (!placed) {
                    *err = "no free effect on the first row for speed and tempo";
                    return false;
                }
            }
        }
        m.insert(m.end(), data.begin(), data.end());
    }
    // No offsets are stored in a MOD. A player finds each sample by adding up the lengths in the
    // header, so the order and sizes here must be those of the sample records.
    for (const Sample& s : samples) {
        for (int8_t x : s.pcm) m.push_back(static_cast<uint8_t>(x));
    }
    return true;
}

bool write_s3m(const Song& song, std::vector<uint8_t>* out, std::string* err) {
    if (song.channels > 16 || song.instruments.size() > 99 || song.patterns.size() > 100 ||
        song.order.size() > 254) {
        *err = "too many channels, instruments, patterns or orders for an S3M";
        return false;
    }
    std::vector<Sample> samples;
    if (!make_samples(song, &samples, err)) return false;
    const size_t ins_n = song.instruments.size(), pat_n = song.patterns.size();
    // One entry more for the 0xFF that ends the list, then rounded up to an even count: 4 orders
    // take 6 bytes, the last two 0xFF.
    size_t ord_n = song.order.size() + 1;
    ord_n += ord_n % 2;
    std::vector<uint8_t>& m = *out;
    m.assign(0x60 + ord_n + 2 * ins_n + 2 * pat_n, 0);
    put_text(m, 0, song.title, 27);
    m[28] = 0x1A;
    m[29] = 16;
    put16le(m, 32, static_cast<unsigned>(ord_n));
    put16le(m, 34, static_cast<unsigned>(ins_n));
    put16le(m, 36, static_cast<unsigned>(pat_n));
    put16le(m, 40, 0x1320);  // made for Scream Tracker 3.20
    put16le(m, 42, 2);       // unsigned samples
    std::memcpy(m.data() + 44, "SCRM", 4);
    m[48] = 64;
    m[49] = static_cast<uint8_t>(song.speed);
    m[50] = static_cast<uint8_t>(song.tempo);
    m[51] = 0x80 | 0x30;  // stereo, master volume
    for (int ch = 0; ch < 32; ch++) {
        // Left and right channels in turn: L1 R1 L2 R2 ...
        m[64 + ch] = ch < song.channels ? static_cast<uint8_t>((ch % 2) * 8 + ch / 2) : 0xFF;
    }
    for (size_t i = 0; i < ord_n; i++) {
        m[0x60 + i] = i < song.order.size() ? static_cast<uint8_t>(song.order[i]) : 0xFF;
    }
    const size_t ins_ptrs = 0x60 + ord_n, pat_ptrs = ins_ptrs + 2 * ins_n;
    pad16(m);
    std::vector<size_t> ins_at;
    for (size_t i = 0; i < ins_n; i++) {
        // Offsets are kept, not pointers, because m moves in memory as it grows. The records are
        // filled in by the last loop, once the place of the sample data is known. At 80 bytes,
        // five paragraphs, each record leaves the next one aligned.
        ins_at.push_back(m.size());
        put16le(m, ins_ptrs + 2 * i, static_cast<unsigned>(m.size() / 16));
        m.resize(m.size() + 80, 0);
    }
    for (size_t p = 0; p < pat_n; p++) {
        pad16(m);
        put16le(m, pat_ptrs + 2 * p, static_cast<unsigned>(m.size() / 16));
        const Pattern& pat = song.patterns[p];
        // The first two bytes are held for the packed length, which is known only after the last
        // row.
        std::vector<uint8_t> d(2, 0);
        for (int row = 0; row < kRows; row++) {
            for (int ch = 0; ch < song.channels; ch++) {
                const Cell& c = pat.cells[static_cast<size_t>(row * song.channels + ch)];
                uint8_t what = static_cast<uint8_t>(ch);
                int note_byte = -1, vol = c.volume, cmd = 0, info = 0;
                if (c.note == kNoteCut) {
                    note_byte = 254;
                } else if (c.note != kNoNote) {
                    // The root becomes C of octave 4, the note at which an S3M plays a sample at
                    // its stored rate. A note 14 above the root gives 62, packed as octave 5 and
                    // semitone 2: 0x52.
                    int d4 = c.note - song.instruments[static_cast<size_t>(c.instr - 1)].root + 48;
                    if (d4 < 0 || d4 >= 96) {
                        *err = "pattern " + pat.name + " row " + std::to_string(row) + ": " +
                               note_name(c.note) + " is out of the S3M range of its instrument";
                        return false;
                    }
                    note_byte = (d4 / 12) << 4 | (d4 % 12);
                }
                if (c.arpeggio > 0) {
                    cmd = 10;  // J
                    info = c.arpeggio;
                }
                if (note_byte >= 0) what |= 0x20;
                if (vol >= 0) what |= 0x40;
                if (cmd) what |= 0x80;
                // An empty cell takes no bytes. It also must not be written for channel 0, where
                // its byte would be 0, the end of the row. A root note on channel 1 with
                // instrument 2 and volume 32 packs to 61 40 02 20.
                if (what == ch) continue;
                d.push_back(what);
                if (what & 0x20) {
                    d.push_back(static_cast<uint8_t>(note_byte));
                    d.push_back(static_cast<uint8_t>(note_byte == 254 ? 0 : c.instr));
                }
                if (what & 0x40) d.push_back(static_cast<uint8_t>(vol));
                if (what & 0x80) {
                    d.push_back(static_cast<uint8_t>(cmd));
                    d.push_back(static_cast<uint8_t>(info));
                }
            }
            d.push_back(0);
        }
        // The length counts its own two bytes.
        put16le(d, 0, static_cast<unsigned>(d.size()));
        m.insert(m.end(), d.begin(), d.end());
    }
    for (size_t i = 0; i < ins_n; i++) {
        pad16(m);
        const Sample& s = samples[i];
        const Instrument& ins = song.instruments[i];
        size_t at = ins_at[i];
        size_t para = m.size() / 16;
        m[at] = 1;
        put_text(m, at + 1, ins.name.substr(0, 8), 12);
        // The sample's paragraph number has 24 bits, with the high byte stored ahead of the low
        // word.
        m[at + 13] = static_cast<uint8_t>(para >> 16);
        put16le(m, at + 14, static_cast<unsigned>(para & 0xFFFF));
        put32le(m, at + 16, static_cast<uint32_t>(s.pcm.size()));
        put32le(m, at + 20, static_cast<uint32_t>(s.loop_start));
        // The loop end is the first byte past the loop.
        put32le(m, at + 24, static_cast<uint32_t>(s.loop_start + s.loop_len));
        m[at + 28] = static_cast<uint8_t>(ins.volume);
        m[at + 31] = s.loop_len ? 1 : 0;
        put32le(m, at + 32, static_cast<uint32_t>(s.rate + 0.5));
        put_text(m, at + 48, ins.name, 27);
        std::memcpy(m.data() + at + 76, "SCRS", 4);
        // Moves signed samples to the unsigned form announced in the header: -128 becomes 0 and
        // silence becomes 128.
        for (int8_t x : s.pcm) m.push_back(static_cast<uint8_t>(x + 128));
    }
    return true;
}

}  // namespace modgen
