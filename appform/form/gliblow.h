// GLIBLOW: BOGLENET's graphics library. Everything is drawn into the 320x200 screen buffer (one
// palette index per pixel) and shown by copying the buffer to the VGA memory at A000h.
#pragma once

#include <cstdint>

namespace boglenet {

constexpr int kScreenW = 320;
constexpr int kScreenH = 200;
constexpr unsigned kScreenBytes = 64000;
constexpr int kNumSections = 32;
constexpr int kGlyphBytes = 65;
constexpr int kNumGlyphs = 100;  // codes 33 to 132
constexpr int kFontBytes = kGlyphBytes * kNumGlyphs;
constexpr int kTextMaxChars = 100;  // longer strings are measured and drawn up to here

// The far block holding the screen buffer, and the paragraph where the buffer starts.
extern void* Buffer;
extern uint16_t BufSeg;
// The screen buffer as the program addresses it (BufSeg:0000); nullptr before AllocGraphicsBuf.
extern uint8_t* ScreenBuf;

extern int16_t ClipL, ClipT, ClipR, ClipB;

extern uint8_t RGBs[768];
extern uint16_t NumSections;
extern uint16_t Sections[kNumSections];
extern uint16_t SectionSizes[kNumSections];
extern uint8_t TheFont[kFontBytes];

void AllocGraphicsBuf();
void FreeGraphicsBuf();
// Copies the first `bytes` bytes of the screen buffer (64000 or 48000) to A000:0000.
void ShowScreen(unsigned bytes = kScreenBytes);

void GSetMode(int16_t mode);
void GSetClip(int16_t left, int16_t top, int16_t right, int16_t bottom);
void GLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
void GBox(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t colour);
void GFillBox(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t colour);
void GSetRGB(int16_t index, uint8_t red, uint8_t green, uint8_t blue);

void LoadPalette(const char* name);
void LoadNewFont(const char* name);
// The palette and font file readers on their own: fill the tables from a file and report
// whether it could be opened (LoadPalette/LoadNewFont end the program when not).
bool ReadPaletteFile(const char* name);
bool ReadFontFile(const char* name);

int16_t CalcWidth(const char* s);
void DispText(int16_t x, int16_t y, const char* s, int16_t section, int16_t align, int16_t vcentre);

int16_t Message(const char* line1, const char* line2);
// Called with both lines by every Message before it draws (nullptr: none); lets tests see
// which message a routine gave.
extern void (*MessageObserver)(const char* line1, const char* line2);
void DispTitle(const char* s);
// Ends the program after the text-mode error bar; exit status 0 unless told otherwise.
[[noreturn]] void FatalError(const char* s, int status = 0);

}  // namespace boglenet
