// The screen image compiler of ORMAPP: turns a readable screen source (a text layer in UTF-8
// with code page 437 glyphs and an attribute layer of one legend letter per cell) into the
// character/attribute byte image the program copies into text memory, and checks the image
// against the questionnaire's layout.
//
// Source format, one directive a line ('#' starts a comment line):
//   screen NAME              which image this is (title, filename, status, menu, ansi, ...)
//   attr L HH                legend: letter L stands for attribute byte HH (two hex digits)
//   field N PLACE "LABEL"    the label of field N (1-based, in the layout's order);
//                            PLACE is left (ends one cell before the field bar), above or
//                            below (starts at the field's column) or none (a continuation)
//   text                     followed by one line per row, 80 cells each
//   attrs                    followed by one legend letter per cell, 80 a row
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "layout.h"

namespace appscreens {

struct Screen {
    std::string name;
    std::vector<uint8_t> bytes;  // character, attribute, character, attribute ...
};

// Code page 437 byte of a Unicode code point, or -1 when the character has none.
int cp437_from_unicode(char32_t c);

// Compiles one source. On failure returns false and appends "FILE:LINE: message" lines.
bool compile(const std::string& source, const std::string& filename,
             std::span<const ormapp::ScreenShape> shapes, Screen& out,
             std::vector<std::string>& errors);

// C++ source that defines `const uint8_t screen_NAME[BYTES]` for every image.
std::string emit_cpp(const std::vector<Screen>& screens);

}  // namespace appscreens
