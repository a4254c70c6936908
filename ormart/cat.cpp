// ormart cat: a picture played to the terminal as it came down the line from a BBS, paced at a
// modem's bits per second, with code page 437 as UTF-8 and the PC's colours as the terminal's.
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "common/cp437.h"
#include "ormart.h"

namespace ormart {

namespace {

const char kCatHelp[] =
    "usage: ormart cat [OPTIONS] FILE...\n"
    "Plays each picture to the terminal, its end-of-file mark and SAUCE record left out.\n"
    "  --baud N             N bits per second (300..115200; default: as fast as it goes)\n"
    "  --utf8 | --cp437     characters as UTF-8 (default in a UTF-8 locale) or as PC bytes\n"
    "  --24bit              the VGA's own colours as 24-bit colour (default: the terminal's 16)\n"
    "  --ice | --blink      attribute bit 7 as bright background or as blink\n"
    "  --as ormview|modern  the cells as that decoder sees them, row by row, instead of the\n"
    "                       stream as it was sent (with --rows, --width, --lf as for render)\n";

// Indexed by the last digit of an SGR colour. ANSI has red in bit 0 and blue in bit 2, the PC has
// them the other way round, so 31 (red) gives 4 and 34 (blue) gives 1, while 0, 2, 5 and 7 stay
// put.
constexpr uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr uint8_t kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // PC to ANSI is the same swap

// Puts the terminal's colours back when a picture is broken off midway. It uses only write and
// _exit, which may be called from a signal handler; stdio and exit may not. The size less one
// leaves out the closing zero byte.
void on_interrupt(int) {
    static const char kReset[] = "\033[0m\n";
    if (::write(STDOUT_FILENO, kReset, sizeof kReset - 1) < 0) {
        // the terminal is gone
    }
    _exit(130);
}

// The way to the terminal for both players. glyph and colour only append to buf, and flush writes
// it. The players add to sent what the line would have carried, not the longer escape sequences
// made for the terminal, so the pace stays that of the original. cat_main makes a new one for each
// file, so clock and count start afresh.
struct Output {
    bool utf8 = true;
    bool truecolour = false;
    bool ice = false;
    long baud = 0;
    std::array<art::Rgb, 16> palette = art::vga_palette();  // for 24-bit colour
    std::string buf;
    timespec start{};
    uint64_t sent = 0;  // bytes of the picture sent so far (the pace counts these)
    // Set by flush when a write fails. The players look at it after each pace and stop, and
    // cat_main then ends the run.
    bool failed = false;

    // Must come before the first pace, which reckons its deadlines from start.
    void begin() { clock_gettime(CLOCK_MONOTONIC, &start); }

    // Goes on after a short write or a signal until buf is out. On a real failure the rest is
    // dropped, and buf is cleared either way.
    void flush() {
        size_t off = 0;
        while (off < buf.size()) {
            const ssize_t n = ::write(STDOUT_FILENO, buf.data() + off, buf.size() - off);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failed = true;
                break;
            }
            off += static_cast<size_t>(n);
        }
        buf.clear();
    }

    // Waits until `sent` bytes have had their time on the line (ten bits a byte: 8N1).
    void pace() {
        // Without a speed there is nothing to wait for, and the text stays in buf until cat_main
        // flushes it.
        if (baud <= 0) return;
        flush();
        // The deadline is counted from the start of the picture, not from the last pause, so small
        // delays do not add up. At 9600 baud, 960 bytes sent give 960 * 10 * 1000000000 / 9600 ns,
        // which is one second after start.
        const uint64_t ns = sent * 10 * 1000000000ull / static_cast<uint64_t>(baud);
        timespec t = start;
        t.tv_sec += static_cast<time_t>(ns / 1000000000ull);
        t.tv_nsec += static_cast<long>(ns % 1000000000ull);
        // Both parts are below one second, so their sum is below two and a single carry is enough.
        if (t.tv_nsec >= 1000000000L) {
            t.tv_nsec -= 1000000000L;
            ++t.tv_sec;
        }
        // The time is absolute, so a sleep cut short by a signal can be repeated with the same t.
        // clock_nanosleep returns the error itself and leaves errno alone.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
        }
    }

    // The bytes of one line-time: about 10 ms of the line, at least one byte.
    uint64_t chunk() const { return baud > 0 ? std::max<long>(1, baud / 1000) : 1 << 16; }

    // In UTF-8 every byte is looked up, the control codes included, so that they show as the PC's
    // glyphs. Byte 0 becomes a space. In the other mode the byte goes out untouched.
    void glyph(uint8_t c) {
        if (utf8) {
            append_utf8(&buf, c == 0 ? U' ' : kCp437[c]);
        } else {
            buf.push_back(static_cast<char>(c));
        }
    }

    // Each sequence starts with 0, a reset, and so gives the full colour whatever was set before.
    // Attribute 0x1E gives "0;93;44": bright yellow on blue. With bit 7 set, 0x9E adds ";5" for
    // blink, or under ice turns 44 into 104.
    void colour(uint8_t attr) {
        const int fg = attr & 15;
        int bg = attr >> 4;
        // Blink has to be read before the next line clears the bit it comes from.
        const bool blink = !ice && (bg & 8);
        if (!ice) bg &= 7;
        std::string s = "\033[0";
        if (truecolour) {
            const art::Rgb f = palette[fg], b = palette[bg];
            s += ";38;2;" + std::to_string(f.r) + ";" + std::to_string(f.g) + ";" +
                 std::to_string(f.b) + ";48;2;" + std::to_string(b.r) + ";" + std::to_string(b.g) +
                 ";" + std::to_string(b.b);
        } else {
            s += ";" + std::to_string((fg & 8 ? 90 : 30) + kAnsiColour[fg & 7]);
            s += ";" + std::to_string((bg & 8 ? 100 : 40) + kAnsiColour[bg & 7]);
        }
        if (blink) s += ";5";
        buf += s + "m";
    }

    // A cell of a picture with colours beyond the 16: those as 24-bit colour after its
    // attribute's.
    void colour(const art::Picture& pic, size_t cell) {
        // This call leaves buf ending in "m", which the insertions below count on: they go in just
        // before that last character. A terminal applies parameters in order, so the later 24-bit
        // colour overrides the attribute's.
        colour(pic.attrs[cell]);
        if (!pic.extended()) return;
        auto rgb = [&](const char* which, uint32_t i) {
            // kAttrColour marks a cell that has no colour of its own here and is not an index into
            // colours.
            if (i == art::Picture::kAttrColour) return;
            const art::Rgb c = pic.colours[i];
            buf.insert(buf.size() - 1, std::string(";") + which + ";2;" + std::to_string(c.r) +
                                           ";" + std::to_string(c.g) + ";" + std::to_string(c.b));
        };
        rgb("38", pic.fg[cell]);
        rgb("48", pic.bg[cell]);
    }
};

// The stream as sent: text and cursor moves pass, colours are rewritten for the terminal.
void play_stream(const uint8_t* p, size_t n, Output& o) {
    // attr is the PC attribute the stream has set so far, shown the one the terminal was last
    // given. 0xFF differs from the starting 7, so a plain first character gets its colour set too.
    uint8_t attr = 7, shown = 0xFF;
    size_t i = 0;
    uint64_t next_pause = o.chunk();
    while (i < n) {
        const uint8_t c = p[i];
        if (c == 27 && i + 1 < n && p[i + 1] == '[') {
            size_t j = i + 2;
            std::vector<int> params;
            // -1 means that no digit has been seen, which tells a missing number from a 0. A
            // missing number before ";" counts as 0.
            int cur = -1;
            bool priv = false;
            while (j < n && ((p[j] >= 0x30 && p[j] <= 0x3F) || (p[j] >= 0x20 && p[j] <= 0x2F))) {
                if (p[j] >= '0' && p[j] <= '9') {
                    // The cap keeps a long run of digits from overflowing: at most 99999 * 10 + 9
                    // is reckoned before it is cut back.
                    cur = std::min(99999, (cur < 0 ? 0 : cur) * 10 + (p[j] - '0'));
                } else if (p[j] == ';') {
                    params.push_back(cur < 0 ? 0 : cur);
                    cur = -1;
                } else if (p[j] >= 0x3C) {
                    // The characters from "<" to "?" mark a private sequence. It is read to its
                    // end and counted, but none of it reaches the terminal.
                    priv = true;
                }
                ++j;
            }
            if (cur >= 0) params.push_back(cur);
            // 0 stands for a sequence that the end of the data cuts off. It has to be ruled out
            // before strchr below, which would find a 0 at the end of its own string.
            const char cmd = j < n ? static_cast<char>(p[j]) : 0;
            if (cmd == 'm' && !priv) {
                // "ESC[m" means the same as "ESC[0m".
                if (params.empty()) params.push_back(0);
                for (size_t k = 0; k < params.size(); ++k) {
                    // 7 swaps the two colours but leaves the bright and blink bits in place: 0x1E
                    // becomes 0x69. 38 and 48 are not applied, yet their arguments must be
                    // skipped, or they would be taken for codes of their own: two after "5", as in
                    // 38;5;n, otherwise four, as in 38;2;r;g;b.
                    const int v = params[k];
                    if (v == 0)
                        attr = 7;
                    else if (v == 1)
                        attr |= 8;
                    else if (v == 5)
                        attr |= 0x80;
                    else if (v == 7)
                        attr =
                            static_cast<uint8_t>((attr & 0x88) | (attr & 7) << 4 | (attr >> 4 & 7));
                    else if (v == 8)
                        attr = 0;
                    else if (v == 22)
                        attr &= 0xF7;
                    else if (v == 25)
                        attr &= 0x7F;
                    else if (v >= 30 && v <= 37)
                        attr = static_cast<uint8_t>((attr & 0xF8) | kPcColour[v - 30]);
                    else if (v >= 40 && v <= 47)
                        attr = static_cast<uint8_t>((attr & 0x8F) | kPcColour[v - 40] << 4);
                    else if (v == 38 || v == 48)
                        k += (k + 1 < params.size() && params[k + 1] == 5) ? 2 : 4;
                }
            } else if (!priv && cmd && std::strchr("ABCDHfJK", cmd)) {
                // Cursor moves and clearing go through byte for byte, numbers included.
                o.buf.append(reinterpret_cast<const char*>(p + i), j + 1 - i);
            } else if (!priv && cmd == 's') {
                // Saving the cursor, and restoring it below, are sent as ESC 7 and ESC 8. An octal
                // escape takes three digits at most, so the last digit is a character of its own.
                o.buf += "\0337";
            } else if (!priv && cmd == 'u') {
                o.buf += "\0338";
            }
            // The whole sequence counts, even one that was dropped or rewritten, because the modem
            // would have had to carry it.
            o.sent += j + 1 - i;
            i = j + 1;
        } else if (c == 27) {
            // ESC and any byte but "[": nothing shown.
            const size_t k = std::min<size_t>(2, n - i);
            o.sent += k;
            i += k;
        } else {
            if (c == 13 || c == 10) {
                o.buf.push_back(static_cast<char>(c));
            } else {
                // Colours are sent only when a character needs them, so several changes in a row
                // cost the terminal one sequence.
                if (attr != shown) {
                    o.colour(attr);
                    shown = attr;
                }
                o.glyph(c);
            }
            ++o.sent;
            ++i;
        }
        // Tested only between characters and whole sequences, so a pause never falls inside an
        // escape sequence.
        if (o.sent >= next_pause) {
            o.pace();
            next_pause = o.sent + o.chunk();
            if (o.failed) return;
        }
    }
}

// The decoded cells, row by row, trailing blanks left out.
void play_cells(const art::Picture& pic, Output& o) {
    uint64_t next_pause = o.chunk();
    for (int r = 0; r < pic.height; ++r) {
        const size_t row = static_cast<size_t>(r) * pic.width;
        // What decides whether two cells look alike. A picture without extended colours gets the
        // same fixed values for every cell, and its fg and bg are not read.
        auto key = [&](int c) {
            const size_t i = row + static_cast<size_t>(c);
            return pic.extended() ? std::tuple{pic.attrs[i], pic.fg[i], pic.bg[i]}
                                  : std::tuple{pic.attrs[i], art::Picture::kAttrColour,
                                               art::Picture::kAttrColour};
        };
        // A trailing cell may go only if it is a space on a black background. Its foreground does
        // not matter, and bit 7 counts as background only under ice.
        int end = pic.width;
        while (end > 0 && pic.ch(end - 1, r) == ' ' && (pic.attr(end - 1, r) & 0x70) == 0 &&
               (o.ice ? !(pic.attr(end - 1, r) & 0x80) : true) &&
               std::get<2>(key(end - 1)) == art::Picture::kAttrColour) {
            --end;
        }
        // Only a placeholder: the test for column 0 sets the colour at the start of each row,
        // which is needed because the row before ended with a reset.
        std::tuple<uint8_t, uint32_t, uint32_t> shown{0, 0, 0};
        for (int c = 0; c < end; ++c) {
            if (c == 0 || key(c) != shown) {
                o.colour(pic, row + static_cast<size_t>(c));
                shown = key(c);
            }
            o.glyph(pic.ch(c, r));
            if (++o.sent >= next_pause) {
                o.pace();
                next_pause = o.sent + o.chunk();
                if (o.failed) return;
            }
        }
        // The reset comes before the line break, so that a background colour cannot run on into
        // the rest of the line or the next one. Only CR and LF are counted as sent.
        o.buf += "\033[0m\r\n";
        o.sent += 2;
    }
}

}  // namespace

int cat_main(int argc, char** argv) {
    DecodeOptions d;
    bool cells = false;
    int charset = -1;  // 1 UTF-8, 0 code page 437
    bool truecolour = false;
    long baud = 0;
    std::vector<std::string> files;
    Args a(argc, argv);
    std::string err, v;
    auto usage = [&](const std::string& msg) {
        complain("cat: " + msg);
        std::fprintf(stderr, "Try 'ormart cat --help'.\n");
        return kExitUsage;
    };
    while (a.next()) {
        bool taken = false;
        // Asked here because decode_option takes the word itself and reports only that it did so.
        // Naming a decoder is what switches from the stream to its cells.
        const bool as = a.is("--as");
        if (!decode_option(a, &d, &taken, &err)) return usage(err);
        if (taken) {
            cells = cells || as;
            continue;
        }
        if (a.is("--help") || a.is("-h")) {
            std::fputs(kCatHelp, stdout);
            return kExitOk;
        } else if (a.is("--baud")) {
            if (!a.value(&v, &err)) return usage(err);
            if (!parse_int(v, 300, 115200, &baud)) {
                return usage("--baud takes 300..115200, not '" + v + "'");
            }
        } else if (a.is("--utf8")) {
            charset = 1;
        } else if (a.is("--cp437")) {
            charset = 0;
        } else if (a.is("--24bit")) {
            truecolour = true;
        } else if (a.is_option()) {
            return usage("unknown option '" + a.word() + "'");
        } else {
            files.push_back(a.word());
        }
    }
    if (files.empty()) return usage("no file given");
    if (charset < 0) {
        // Without this call the program is in the "C" locale, and nl_langinfo would not tell the
        // user's character set. It is needed only when neither option has settled the matter.
        setlocale(LC_CTYPE, "");
        const char* cs = nl_langinfo(CODESET);
        charset = cs && std::strcmp(cs, "UTF-8") == 0 ? 1 : 0;
    }
    signal(SIGINT, on_interrupt);
    signal(SIGTERM, on_interrupt);

    int status = kExitOk;
    for (const std::string& f : files) {
        std::vector<uint8_t> data;
        if (!read_file(f, &data, &err)) {
            complain(err);
            status = kExitFile;
            // A file that cannot be read or decoded is reported and passed over; the others still
            // play, and the exit status keeps the failure.
            continue;
        }
        Output o;
        o.utf8 = charset == 1;
        o.truecolour = truecolour;
        o.baud = baud;
        const art::Sauce s = art::read_sauce(data.data(), data.size());
        // The clock starts before any decoding, so the time that takes is set against the line
        // time.
        o.begin();
        // XBin and BIN are no stream of text: they are shown as their cells.
        const bool binary = art::modern_layout(data.data(), data.size(), s, f) != art::Layout::Text;
        if (cells || binary) {
            art::Picture pic;
            DecodeOptions dm = d;
            // Set in a copy, so that the files after this one keep the decoder the user chose.
            if (binary) dm.modern = true;
            if (!decode(data, f, dm, &pic, &err)) {
                complain(f + ": " + err);
                status = kExitFile;
                continue;
            }
            // An --ice or --blink given by the user wins over the picture's own setting; a
            // negative value means neither was given.
            o.ice = d.ice >= 0 ? d.ice == 1 : pic.ice;
            o.palette = pic.palette;
            play_cells(pic, o);
        } else {
            o.ice = d.ice >= 0 ? d.ice == 1 : s.ice();
            play_stream(data.data(), s.data_size, o);
            o.buf += "\033[0m";
            // Leaves the next file or the shell's prompt at the start of a line, without a blank
            // one when the art already ends in LF.
            if (s.data_size > 0 && data[s.data_size - 1] != '\n') o.buf += "\r\n";
        }
        o.flush();
        // Output is gone, so the remaining files are not tried.
        if (o.failed) return kExitFile;
    }
    return status;
}

}  // namespace ormart
