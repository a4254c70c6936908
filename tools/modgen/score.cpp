// The score reader.
#include <cctype>
#include <cstdlib>
#include <sstream>

#include "modgen.h"

namespace modgen {
namespace {

// Reads the score text line by line into a Song and stops at the first error, reported with its
// line number. Each line is stripped of its comment and split into words, then handled as a
// pattern line, a continued order list or a statement, depending on whether a pattern or an order
// is open. Names are looked up as they are met, so instruments and patterns must be defined before
// the lines that use them. Checks that need the whole score, such as the channel count of a MOD,
// run after the last line.
std::vector<std::string> split(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// The whole string must be a decimal number: strtol stops at the first character it can't use, so
// "12x" leaves *end at 'x' and fails. Numbers too big for a long saturate and fall outside the
// range check.
bool parse_int(const std::string& s, int* v) {
    if (s.empty()) return false;
    char* end = nullptr;
    long x = std::strtol(s.c_str(), &end, 10);
    if (*end || x < -100000 || x > 100000) return false;
    *v = static_cast<int>(x);
    return true;
}

// "C4", "F#2", "Bb3", "C-1": semitones from C4.
bool parse_note(const std::string& s, int* semis) {
    // Octaves start at C, so A and B are the highest notes of their octave although they come
    // first in the table.
    static const int base[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (s.size() < 2) return false;
    char l = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    if (l < 'A' || l > 'G') return false;
    int n = base[l - 'A'];
    size_t i = 1;
    if (s[i] == '#') {
        n++;
        i++;
    } else if (s[i] == 'b') {
        n--;
        i++;
    }
    int octave;
    // For "Bb3", n is 11 - 1 = 10 and the octave adds -12, giving -2. "C-1" gives -60. A missing
    // octave leaves an empty string, which parse_int refuses.
    if (!parse_int(s.substr(i), &octave) || octave < -1 || octave > 9) return false;
    *semis = n + 12 * (octave - 4);
    return true;
}

// Returns a 1-based number to match Cell::instr, so 0 means not found and callers can test the
// result directly.
int find_instrument(const Song& song, const std::string& name) {
    for (size_t i = 0; i < song.instruments.size(); i++) {
        if (song.instruments[i].name == name) return static_cast<int>(i) + 1;
    }
    return 0;
}

// Unlike find_instrument this returns a 0-based index, as stored in Song::order, so a miss has to
// be -1.
int find_pattern(const Song& song, const std::string& name) {
    for (size_t i = 0; i < song.patterns.size(); i++) {
        if (song.patterns[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

// One token of a channel line into a cell.
bool parse_token(const Song& song, int line_instr, std::string tok, Cell* c, std::string* why) {
    if (tok == ".") return true;
    if (tok == "^") {
        c->note = kNoteCut;
        return true;
    }
    // Suffixes are peeled off from the right, so the volume must come last: "C4:37@40" works,
    // while "C4@40:37" fails because "40:37" is not a number.
    size_t at = tok.find('@');
    if (at != std::string::npos) {
        if (!parse_int(tok.substr(at + 1), &c->volume) || c->volume < 0 || c->volume > 64) {
            *why = "bad volume in \"" + tok + "\"";
            return false;
        }
        tok = tok.substr(0, at);
    }
    size_t colon = tok.find(':');
    if (colon != std::string::npos) {
        std::string a = tok.substr(colon + 1);
        if (a.size() != 2 || !std::isxdigit(static_cast<unsigned char>(a[0])) ||
            !std::isxdigit(static_cast<unsigned char>(a[1]))) {
            *why = "bad arpeggio in \"" + tok + "\"";
            return false;
        }
        // Two hex digits make one byte: "37" becomes 0x37, which is +3 and +7 semitones.
        c->arpeggio = static_cast<int>(std::strtol(a.c_str(), nullptr, 16));
        tok = tok.substr(0, colon);
    }
    // Instrument names win over notes, so an instrument called "C4" would hide that note. A bare
    // name also works on a "-" line, as it brings its own instrument.
    if (int ins = find_instrument(song, tok)) {
        c->instr = ins;
        c->note = song.instruments[static_cast<size_t>(ins - 1)].drum_note;
        return true;
    }
    int n;
    if (!parse_note(tok, &n)) {
        *why = "\"" + tok + "\" is neither a note nor an instrument";
        return false;
    }
    if (!line_instr) {
        *why = "note \"" + tok + "\" on a line without an instrument";
        return false;
    }
    c->note = n;
    c->instr = line_instr;
    return true;
}

}  // namespace

bool parse_score(const std::string& text, Song* song, std::string* err) {
    *song = Song{};
    std::istringstream in(text);
    std::string raw;
    int lineno = 0;
    // Points into song->patterns while a pattern is open, and its being null or not decides how a
    // line is read.
    Pattern* pat = nullptr;
    bool in_order = false;
    auto fail = [&](const std::string& what) {
        *err = "line " + std::to_string(lineno) + ": " + what;
        return false;
    };
    while (std::getline(in, raw)) {
        lineno++;
        // A comment starts with a "#" that begins a word (C#4 is a note).
        std::string line = raw;
        for (size_t i = 0; i < line.size(); i++) {
            if (line[i] == '#' &&
                (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) {
                line.resize(i);
                break;
            }
        }
        std::vector<std::string> w = split(line);
        if (w.empty()) continue;
        if (pat) {
            if (w[0] == "end") {
                pat = nullptr;
                continue;
            }
            // CH INSTR: tokens [*N]
            int ch;
            // At least three words guarantees one token, which toks.back() below relies on.
            if (w.size() < 3 || !parse_int(w[0], &ch) || ch < 1 || ch > song->channels ||
                w[1].back() != ':') {
                return fail("expected \"CHANNEL INSTRUMENT: tokens\"");
            }
            std::string iname = w[1].substr(0, w[1].size() - 1);
            int instr = 0;
            if (iname != "-" && !(instr = find_instrument(*song, iname))) {
                return fail("unknown instrument \"" + iname + "\"");
            }
            std::vector<std::string> toks(w.begin() + 2, w.end());
            int times = 1;
            if (toks.back()[0] == '*') {
                if (!parse_int(toks.back().substr(1), &times) || times < 1) {
                    return fail("bad repeat \"" + toks.back() + "\"");
                }
                toks.pop_back();
            }
            std::vector<std::string> all;
            for (int t = 0; t < times; t++) all.insert(all.end(), toks.begin(), toks.end());
            // Only 1, 2, 4, 8, 16, 32 or 64 tokens pass. A line with nothing but "*2" ends up here
            // with 0 tokens.
            if (all.empty() || kRows % all.size() != 0) {
                return fail(std::to_string(all.size()) + " tokens do not divide 64 rows");
            }
            // Rows per token: 16 tokens give a step of 4, so the token at index 3 lands on row 12.
            size_t step = kRows / all.size();
            for (size_t i = 0; i < all.size(); i++) {
                Cell c;
                std::string why;
                if (!parse_token(*song, instr, all[i], &c, &why)) return fail(why);
                // A hold leaves its cell alone, because an earlier token's arpeggio may already be
                // there.
                if (all[i] == ".") continue;
                pat->cells[i * step * static_cast<size_t>(song->channels) +
                           static_cast<size_t>(ch - 1)] = c;
                // An arpeggio goes on while the note holds, up to the next token.
                if (c.arpeggio < 0) continue;
                size_t next = i + 1;
                while (next < all.size() && all[next] == ".") next++;
                // Only the arpeggio field is set, so the held rows still start no new note. With a
                // step of 4 and three holds after the note at row 0, rows 1 to 15 are filled.
                for (size_t row = i * step + 1; row < next * step && row < kRows; row++) {
                    pat->cells[row * static_cast<size_t>(song->channels) +
                               static_cast<size_t>(ch - 1)]
                        .arpeggio = c.arpeggio;
                }
            }
            continue;
        }
        // The first word must be a known pattern for the line to continue the order; otherwise the
        // line is read as a statement. Blank and comment lines are skipped earlier and don't end
        // the list.
        if (in_order && w[0] != "order" && find_pattern(*song, w[0]) >= 0) {
            for (const std::string& n : w) {
                int p = find_pattern(*song, n);
                if (p < 0) return fail("unknown pattern \"" + n + "\"");
                song->order.push_back(p);
            }
            continue;
        }
        in_order = false;
        const std::string& k = w[0];
        if (k == "title") {
            // Taken from the line rather than from the words, which keeps the spacing inside the
            // title.
            song->title = line.substr(line.find("title") + 5);
            size_t b = song->title.find_first_not_of(" \t");
            song->title = b == std::string::npos ? "" : song->title.substr(b);
            // This also removes the carriage return that getline leaves on lines ending in CR LF.
            while (!song->title.empty() &&
                   std::isspace(static_cast<unsigned char>(song->title.back())))
                song->title.pop_back();
        } else if (k == "format" && w.size() == 2 && (w[1] == "mod" || w[1] == "s3m")) {
            song->format = w[1];
        } else if ((k == "channels" || k == "speed" || k == "tempo") && w.size() == 2) {
            int v;
            if (!parse_int(w[1], &v)) return fail("bad number \"" + w[1] + "\"");
            if (k == "channels") {
                // Cells are laid out as row * channels + channel, so a new count would break the
                // indexing of patterns already sized.
                if (!song->patterns.empty()) return fail("channels after the first pattern");
                if (v < 1 || v > 16) return fail("channels must be 1..16");
                song->channels = v;
            } else if (k == "speed") {
                if (v < 1 || v > 31) return fail("speed must be 1..31");
                song->speed = v;
            } else {
                if (v < 32 || v > 255) return fail("tempo must be 32..255");
                song->tempo = v;
            }
        } else if (k == "instrument" && w.size() >= 3) {
            Instrument ins;
            ins.name = w[1];
            ins.synth = w[2];
            if (find_instrument(*song, ins.name))
                return fail("instrument \"" + ins.name + "\" twice");
            // Options come as name and value pairs, in any order; a later one overrides an earlier
            // one of the same name.
            for (size_t i = 3; i < w.size(); i += 2) {
                if (i + 1 >= w.size()) return fail("\"" + w[i] + "\" without a value");
                bool ok = w[i] == "root"     ? parse_note(w[i + 1], &ins.root)
                          : w[i] == "note"   ? parse_note(w[i + 1], &ins.drum_note)
                          : w[i] == "volume" ? parse_int(w[i + 1], &ins.volume) &&
                                                   ins.volume >= 0 && ins.volume <= 64
                                             : false;
                if (!ok) return fail("bad instrument option \"" + w[i] + " " + w[i + 1] + "\"");
            }
            // Rendered only to check the synth name while the line number is at hand; the sample
            // is dropped.
            Sample probe;
            if (!synthesise(ins, song->format, &probe))
                return fail("unknown synth \"" + ins.synth + "\"");
            song->instruments.push_back(ins);
        } else if (k == "pattern" && w.size() == 2) {
            if (find_pattern(*song, w[1]) >= 0) return fail("pattern \"" + w[1] + "\" twice");
            song->patterns.push_back(
                {w[1], std::vector<Cell>(static_cast<size_t>(kRows * song->channels))});
            // The pointer stays valid because another pattern can't be added until "end" has
            // cleared it.
            pat = &song->patterns.back();
        } else if (k == "order") {
            for (size_t i = 1; i < w.size(); i++) {
                int p = find_pattern(*song, w[i]);
                if (p < 0) return fail("unknown pattern \"" + w[i] + "\"");
                song->order.push_back(p);
            }
            in_order = true;
        } else {
            return fail("unknown statement \"" + k + "\"");
        }
    }
    if (pat) return fail("pattern \"" + pat->name + "\" has no end");
    if (song->order.empty()) return fail("no order");
    // Checked last because the format and channels statements may come in either order.
    if (song->format == "mod" && song->channels != 4) return fail("a MOD has 4 channels");
    return true;
}

}  // namespace modgen
