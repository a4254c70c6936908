// modgen: music modules (ProTracker MOD and Scream Tracker 3 S3M) from a small text score with
// synthesised instruments.
//
// Score syntax (one statement a line; a word beginning with # starts a comment):
//   title TEXT                 song name
//   format mod|s3m
//   channels N                 4 for MOD; 1..16 for S3M
//   speed N / tempo N          ticks per row, beats per minute
//   instrument NAME SYNTH [root NOTE] [volume N] [note NOTE]
//                              SYNTH: pluck square pulse saw pad bell kick snare hat;
//                              root: the pitch the sample sounds at its own rate (C4 default);
//                              note: the pitch a bare NAME token plays (drums)
//   pattern NAME               starts a 64-row pattern, lines until "end":
//     CH INSTR: TOKENS [*N]    CH 1..channels; INSTR plays the note tokens ("-" for none);
//                              the tokens (repeated N times) are spread evenly over the 64 rows,
//                              so 16 tokens are quarter notes at 4 rows each, 64 are 16ths
//   end
//   order NAME...              the song: patterns in play order (may span several lines)
// Tokens: "." holds, "^" cuts the note, NOTE (C4, F#2, Bb3) plays INSTR, NAME plays that
// instrument at its note; a note may carry ":XY" (arpeggio of +X and +Y semitones, repeated
// while the note holds) and "@V" (volume 0..64).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace modgen {

constexpr int kRows = 64;

constexpr int kNoNote = -1000;
constexpr int kNoteCut = -2000;

struct Cell {
    int note = kNoNote;  // semitones from C4 (may be negative), kNoNote or kNoteCut
    int instr = 0;       // 1-based, 0 none
    int volume = -1;
    int arpeggio = -1;  // XY or -1
};

struct Instrument {
    std::string name, synth;
    int root = 0;  // semitones from C4 that the sample plays at its own rate
    int volume = 64;
    int drum_note = 0;  // semitones from C4
};

struct Pattern {
    std::string name;
    std::vector<Cell> cells;  // kRows x channels
};

struct Song {
    std::string title = "untitled";
    std::string format = "mod";
    int channels = 4;
    int speed = 6;
    int tempo = 125;
    std::vector<Instrument> instruments;
    std::vector<Pattern> patterns;
    std::vector<int> order;  // pattern indices
};

// A synthesised sample: signed 8-bit PCM at `rate` Hz; loop_len 0 for none.
struct Sample {
    std::vector<int8_t> pcm;
    double rate = 8287.0;
    size_t loop_start = 0, loop_len = 0;
};

// Parses a score; false with "line N: what" in err.
bool parse_score(const std::string& text, Song* song, std::string* err);
// Makes the sample of an instrument for a format ("mod": rendered for the ProTracker period
// grid; "s3m": higher rate). False for an unknown synth.
bool synthesise(const Instrument& ins, const std::string& format, Sample* out);
// Writes the module bytes; false with a reason (a note out of the format's range...).
bool write_mod(const Song& song, std::vector<uint8_t>* out, std::string* err);
bool write_s3m(const Song& song, std::vector<uint8_t>* out, std::string* err);

}  // namespace modgen
