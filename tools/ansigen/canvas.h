// ansigen: ANSI art with SAUCE records from scene scripts (packsrc/art/*.art).
//
// A scene script draws on a canvas of 80 columns by `rows` rows of code page 437 characters
// and PC text attributes, one command a line ("#" begins a comment line):
//   title|author|group TEXT, date YYYYMMDD, rows N, ice on|off, font NAME   SAUCE fields
//   fill X Y W H CHAR ATTR            CHAR is one character or "space"; ATTR two hex digits
//   text X Y ATTR "TEXT"              center Y ATTR "TEXT"
//   box X Y W H single|double ATTR   a frame; its inside is cleared to ATTR's background
//   big X|center Y "WORD" A1 A2 A3 A4 A5 SHADOW [tall]
//                                     letters of the block font (font.txt), one attribute a
//                                     glyph row, a shaded drop shadow; tall doubles each row
//   shade X Y W H ATTR ATTR...        a left-to-right ramp of ░▒▓█ through the attributes
//   hserpent X0 X1 YC AMP PERIOD PHASE THICK EDGE MID CORE MARK
//                                     a serpent winding across, drawn in half-block rows
//   vserpent Y0 Y1 XC AMP PERIOD HALFWIDTH EDGE MID CORE MARK
//                                     a serpent winding down, with a head at Y1
//   pixels X Y W H SCENE              a half-block picture: eye, moon, flames
//   stars X Y W H SEED ATTR
// Coordinates are 0-based cells; the canvas starts as spaces with attribute 07.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ansigen {

struct Canvas {
    int rows = 25;
    std::vector<uint8_t> ch, at;
    void resize(int r);
    void put(int x, int y, uint8_t c, uint8_t a);
    uint8_t attr(int x, int y) const;
    uint8_t chr(int x, int y) const;
};

struct Sauce {
    std::string title, author, group, date = "19960101", font = "IBM VGA";
    bool ice = false;
};

struct Picture {
    Canvas canvas;
    Sauce sauce;
};

// Runs a scene script; `font` is the block font's text. False with "line N: what" in err.
bool run_script(const std::string& script, const std::string& font, Picture* out, std::string* err);
// The ANSI stream of the canvas (colour sequences ESC[...m, CR LF line ends), then the end-of-
// file mark and the 128-byte SAUCE record.
std::vector<uint8_t> encode(const Picture& p);

}  // namespace ansigen
