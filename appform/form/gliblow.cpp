// GLIBLOW: screen buffer, video mode, clipped lines, boxes, palette and colour sections, the
// proportional font and text, the message box, the title bar and the fatal-error exit.
#include "form/gliblow.h"

#include <cstdio>
#include <cstring>

#include "pc/pc.h"

namespace boglenet {

// Buffer is the address to give back to farfree; ScreenBuf points a few bytes inside the same
// block and must not be freed.
void* Buffer = nullptr;
uint16_t BufSeg = 0;
uint8_t* ScreenBuf = nullptr;

// Inclusive limits that GLine, and GBox through it, obey. GFillBox and DispText keep only to the
// picture's edges.
int16_t ClipL = 0, ClipT = 0, ClipR = kScreenW - 1, ClipB = kScreenH - 1;

uint8_t RGBs[768];
uint16_t NumSections;
uint16_t Sections[kNumSections];
uint16_t SectionSizes[kNumSections];
uint8_t TheFont[kFontBytes];

namespace {

// The 64000 picture bytes plus room for moving the start up to a paragraph boundary, which takes
// at most 16 bytes.
constexpr unsigned long kBlockBytes = 64050;

// One pixel of the screen buffer. Writes that would land outside the 320x200 picture are
// dropped, whatever the caller or a data file asked for.
inline void PutPixel(int x, int y, uint8_t colour) {
    if (ScreenBuf && x >= 0 && x < kScreenW && y >= 0 && y < kScreenH) {
        ScreenBuf[y * kScreenW + x] = colour;
    }
}

// The glyph record of a character code, or nullptr for codes without one (space included).
inline const uint8_t* Glyph(unsigned char c) {
    // Records start at code 33, so 'A' (65) is record 32 at byte 32 x 65 = 2080.
    if (c < 33 || c >= 33 + kNumGlyphs) return nullptr;
    return &TheFont[(c - 33) * kGlyphBytes];
}

// Glyph width, kept to the eight columns a record holds.
inline int GlyphWidth(const uint8_t* g) {
    if (!g) return 0;
    return g[0] > 8 ? 8 : g[0];
}

// The text drawn into the screen buffer, declared to the video card's text layer with each
// ShowScreen: its rectangle, colours, and a checksum of the rectangle's pixels as drawn, so
// that text drawn over or cleared since is left out.
struct DrawnText {
    PcTextRun run;
    char text[kTextMaxChars + 1];
    uint32_t sum;
    bool shown;  // declared with a ShowScreen that copied its rows
};
constexpr int kMaxDrawnTexts = 64;
DrawnText Drawn[kMaxDrawnTexts];
int NumDrawn = 0;

uint32_t RectSum(const PcTextRun& r) {
    uint32_t sum = 2166136261u;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) sum = (sum ^ ScreenBuf[y * kScreenW + x]) * 16777619u;
    return sum;
}

// Declares the text just drawn at x..x+w-1, y..y+7 (kept inside the picture); an older text
// under it is forgotten.
void NoteText(int x, int y, int w, const char* s, int n, uint8_t fg) {
    const int l = x < 0 ? 0 : x, t = y < 0 ? 0 : y;
    const int r = x + w > kScreenW ? kScreenW : x + w, b = y + 8 > kScreenH ? kScreenH : y + 8;
    if (!ScreenBuf || l >= r || t >= b || n <= 0) return;
    int kept = 0;
    for (int i = 0; i < NumDrawn; ++i) {
        const PcTextRun& o = Drawn[i].run;
        if (o.x < r && l < o.x + o.w && o.y < b && t < o.y + o.h) continue;
        Drawn[kept++] = Drawn[i];
    }
    NumDrawn = kept;
    if (NumDrawn == kMaxDrawnTexts) {  // the oldest goes
        for (int i = 1; i < NumDrawn; ++i) Drawn[i - 1] = Drawn[i];
        --NumDrawn;
    }
    DrawnText& d = Drawn[NumDrawn++];
    std::memcpy(d.text, s, static_cast<size_t>(n));
    d.text[n] = '\0';
    // The background: the colour most of the rectangle's other pixels have.
    unsigned counts[256] = {};
    for (int yy = t; yy < b; ++yy)
        for (int xx = l; xx < r; ++xx) ++counts[ScreenBuf[yy * kScreenW + xx]];
    counts[fg] = 0;
    int bg = 0;
    for (int c = 1; c < 256; ++c)
        if (counts[c] > counts[bg]) bg = c;
    d.run = PcTextRun{static_cast<int16_t>(l),
                      static_cast<int16_t>(t),
                      static_cast<int16_t>(r - l),
                      static_cast<int16_t>(b - t),
                      fg,
                      static_cast<uint8_t>(bg),
                      d.text};
    d.sum = RectSum(d.run);
    d.shown = false;
}

// The texts of the screen that was shown, to the video card's text layer: those whose pixels
// are still as drawn and lie in the rows copied, or were declared with an earlier copy.
void DeclareTexts(unsigned bytes) {
    const int rows = static_cast<int>(bytes / kScreenW);
    PcTextRun runs[kMaxDrawnTexts];
    int n = 0, kept = 0;
    for (int i = 0; i < NumDrawn; ++i) {
        DrawnText& d = Drawn[i];
        if (RectSum(d.run) != d.sum) continue;
        if (d.run.y + d.run.h <= rows) d.shown = true;
        if (d.shown) runs[n++] = d.run;
        Drawn[kept++] = d;
    }
    NumDrawn = kept;
    // Each run points at its text in Drawn, which the compaction above may have moved.
    for (int i = 0, j = 0; i < NumDrawn; ++i)
        if (Drawn[i].shown) runs[j++].text = Drawn[i].text;
    video_text_layer(runs, n);
}

}  // namespace

void AllocGraphicsBuf() {
    Buffer = farmalloc(kBlockBytes);
    if (!Buffer) {
        BufSeg = 0;
        ScreenBuf = nullptr;
        return;
    }
    // Rounds up to the next paragraph so that the picture starts at offset 0 of its segment. An
    // offset of 4 skips 12 bytes; an offset already on a boundary skips a full 16.
    BufSeg = static_cast<uint16_t>(FP_SEG(Buffer) + FP_OFF(Buffer) / 16 + 1);
    std::memset(Buffer, 0, kBlockBytes - 1);
    ScreenBuf = static_cast<uint8_t*>(MK_FP(BufSeg, 0));
}

void FreeGraphicsBuf() {
    NumDrawn = 0;
    if (Buffer) farfree(Buffer);
    Buffer = nullptr;
    BufSeg = 0;
    ScreenBuf = nullptr;
}

void ShowScreen(unsigned bytes) {
    if (!ScreenBuf) return;
    if (bytes > kScreenBytes) bytes = kScreenBytes;
    vmemcpy(0xA000, 0, ScreenBuf, bytes);
    DeclareTexts(bytes);
}

void GSetMode(int16_t mode) {
    REGS r{};
    r.h.ah = 0x00;
    r.h.al = static_cast<uint8_t>(mode);
    int86(0x10, &r, &r);
    GSetClip(0, 0, kScreenW - 1, kScreenH - 1);
    NumDrawn = 0;  // the mode set cleared the text layer
}

void GSetClip(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    ClipL = left;
    ClipT = top;
    ClipR = right;
    ClipB = bottom;
}

// Steps along the longer axis and lets e collect the shorter one; the short step is taken before
// the pixel is plotted. From (0,0) to (4,2) this gives (0,0), (1,1), (2,1), (3,2), (4,2).
void GLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    const int dx = x2 - x1, dy = y2 - y1;
    const int sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
    const int ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    const uint8_t c = static_cast<uint8_t>(colour);
    int x = x1, y = y1, e = 0;
    auto plot = [&] {
        if (x >= ClipL && x <= ClipR && y >= ClipT && y <= ClipB) PutPixel(x, y, c);
    };
    if (ax >= ay) {
        for (int i = 0; i <= ax; ++i) {
            e += ay;
            if (e >= ax) {
                e -= ax;
                y += sy;
            }
            plot();
            x += sx;
        }
    } else {
        // Unlike the loop above, this one leaves out the end row: a vertical line from y to y + 7
        // covers seven pixels.
        for (int i = 0; i < ay; ++i) {
            e += ax;
            if (e >= ay) {
                e -= ay;
                x += sx;
            }
            plot();
            y += sy;
        }
    }
}

// The horizontal edges include both ends, so the bottom line supplies the corners that the
// vertical edges leave out.
void GBox(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t colour) {
    GLine(left, top, right, top, colour);
    GLine(left, bottom, right, bottom, colour);
    GLine(left, top, left, bottom, colour);
    GLine(right, top, right, bottom, colour);
}

void GFillBox(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t colour) {
    if (!ScreenBuf) return;
    // Kept inside the picture: a row never runs past the buffer.
    int l = left < 0 ? 0 : left, r = right >= kScreenW ? kScreenW - 1 : right;
    int t = top < 0 ? 0 : top, b = bottom >= kScreenH ? kScreenH - 1 : bottom;
    // Also catches a box wholly left or right of the picture. Left 330 would otherwise give memset
    // a negative length, which turns into a huge count.
    if (l > r) return;
    for (int y = t; y <= b; ++y) {
        std::memset(ScreenBuf + y * kScreenW + l, static_cast<uint8_t>(colour), r - l + 1);
    }
}

void GSetRGB(int16_t index, uint8_t red, uint8_t green, uint8_t blue) {
    // The index goes first; the DAC then takes the next three data writes as red, green and blue
    // of that entry.
    outp(0x3C8, static_cast<uint8_t>(index));
    outp(0x3C9, red);
    outp(0x3C9, green);
    outp(0x3C9, blue);
}

// Reads 768 colour bytes, the section count, 32 section starts and 32 sizes, in that order. True
// means only that the file opened, not that it was complete.
bool ReadPaletteFile(const char* name) {
    DFILE* f = dfopen(name, "rb");
    if (!f) return false;
    uint8_t bytes[130];
    dfread(RGBs, 1, sizeof RGBs, f);
    // The 16-bit fields are little-endian in the file; a short file leaves the rest as it was.
    auto read_words = [&](uint16_t* dst, int n) {
        size_t got = dfread(bytes, 1, n * 2, f);
        // Bytes 34h 12h become 1234h. The i + 1 test drops a lone last byte instead of pairing it
        // with an old one.
        for (size_t i = 0; i + 1 < got; i += 2) dst[i / 2] = bytes[i] | bytes[i + 1] << 8;
    };
    read_words(&NumSections, 1);
    read_words(Sections, kNumSections);
    read_words(SectionSizes, kNumSections);
    dfclose(f);
    return true;
}

void LoadPalette(const char* name) {
    if (!ReadPaletteFile(name)) {
        char msg[160];
        std::snprintf(msg, sizeof msg, "Can't open palette: %s!", name);
        FatalError(msg);
    }
    // Reached only with a file that opened, since FatalError does not return.
    for (int i = 0; i < 256; ++i) GSetRGB(i, RGBs[i * 3], RGBs[i * 3 + 1], RGBs[i * 3 + 2]);
}

bool ReadFontFile(const char* name) {
    DFILE* f = dfopen(name, "rb");
    if (!f) return false;
    // Only the first 6500 bytes can be glyph records; the rest of a longer file is not used.
    dfread(TheFont, 1, sizeof TheFont, f);
    dfclose(f);
    return true;
}

void LoadNewFont(const char* name) {
    if (!ReadFontFile(name)) {
        char msg[160];
        std::snprintf(msg, sizeof msg, "Can't open font: %s!", name);
        FatalError(msg);
    }
}

// Each character but the space adds a one-column gap, the last one included. Glyphs 5 and 6 wide
// with a space between measure 6 + 5 + 7 = 18.
int16_t CalcWidth(const char* s) {
    int w = 0;
    for (int i = 0; i < kTextMaxChars && s[i]; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        w += c == ' ' ? 5 : GlyphWidth(Glyph(c)) + 1;
    }
    return static_cast<int16_t>(w);
}

void DispText(int16_t x, int16_t y, const char* s, int16_t section, int16_t align,
              int16_t vcentre) {
    if (align == 1) {
        x = static_cast<int16_t>(x - CalcWidth(s) / 2);
    } else if (align == 2) {
        x = static_cast<int16_t>(x - CalcWidth(s));
    }
    if (vcentre == 1) y = static_cast<int16_t>(y - 4);
    const unsigned base = (section >= 0 && section < kNumSections) ? Sections[section] : 0;
    int pen = x;
    unsigned shades[256] = {};  // pixels of each shade drawn
    int n = 0;
    for (; n < kTextMaxChars && s[n]; ++n) {
        unsigned char c = static_cast<unsigned char>(s[n]);
        if (c == ' ') {
            pen += 5;
            continue;
        }
        const uint8_t* g = Glyph(c);
        const int w = GlyphWidth(g);
        for (int j = 0; j < w; ++j, ++pen) {
            const uint8_t* col = g + 1 + 8 * j;
            for (int k = 0; k < 8; ++k) {
                if (col[k]) {
                    PutPixel(pen, y + k, static_cast<uint8_t>(base + 4u * col[k]));
                    ++shades[col[k]];
                }
            }
        }
        pen += 1;
    }
    // Declared in the colour of its strokes (the shade drawn most), without the spacing after
    // the last glyph.
    int stroke = 0;
    for (int k = 1; k < 256; ++k)
        if (shades[k] > shades[stroke]) stroke = k;
    if (stroke) NoteText(x, y, pen - x - 1, s, n, static_cast<uint8_t>(base + 4u * stroke));
}

void (*MessageObserver)(const char* line1, const char* line2) = nullptr;

// The box stays in the screen buffer afterwards, so the caller has to redraw what it covered.
// Without a screen buffer nothing is drawn, but the key is still awaited.
int16_t Message(const char* line1, const char* line2) {
    if (MessageObserver) MessageObserver(line1, line2);
    GFillBox(64, 79, 184, 119, 3);
    GBox(64, 79, 184, 119, 15);
    DispText(124, 89, line1, 1, 1, 0);
    DispText(124, 99, line2, 1, 1, 0);
    ShowScreen(kScreenBytes);
    return getch() == 13 ? 1 : 0;
}

void DispTitle(const char* s) {
    textbackground(1);
    // The spaces start at the current cursor position, so the cursor should be at the start of row
    // 1, where the title goes.
    for (int i = 0; i < 80; ++i) putch(' ');
    textcolor(15);
    // A title of 20 characters starts at column 30.
    gotoxy(40 - static_cast<int>(std::strlen(s) / 2), 1);
    cputs(s);
}

void FatalError(const char* s, int status) {
    // Text mode comes first, because the error bar is written with console text calls.
    GSetMode(3);
    textbackground(4);
    gotoxy(1, 1);
    for (int i = 0; i < 80; ++i) putch(' ');
    textcolor(14);
    gotoxy(2, 1);
    cputs(s);
    // Normal colours and a cursor below the bar are left for whatever prints after the exit.
    textbackground(0);
    textcolor(7);
    gotoxy(1, 3);
    dos_exit(status);
}

}  // namespace boglenet
