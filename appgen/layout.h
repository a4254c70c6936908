// The questionnaire's layout: where every answer field lies, how long it is, the label its
// line carries in the form file, and which screen image shows it.
//
// Shared by ORMAPP and by the screen image compiler (tools/appscreens), which checks at build
// time that every screen is the right size and that each field's label on the screen ends
// just before the field. Plain data, no platform calls.
#pragma once

#include <cstdint>

namespace ormapp {

struct FormField {
    uint8_t col, row;   // first input cell, 1-based
    uint8_t len;        // number of stored bytes
    const char* label;  // written verbatim before the answer in the form file
};

// The file name prompt (its label is never written to the form file).
inline constexpr FormField kFileNameField{27, 7, 12, "File name:  "};

inline constexpr FormField kGeneralFields[] = {
    {16, 7, 20, "Alias:     "},  {16, 8, 20, "Real Name: "},  {16, 9, 8, "D.O.B.     "},
    {16, 10, 12, "Phone #    "}, {16, 11, 20, "Address:   "}, {16, 12, 20, "City/St:   "},
    {16, 13, 5, "Zip Code:  "},  {16, 14, 20, "Groups:    "}, {16, 15, 20, "User Ref:  "},
    {16, 16, 20, "BBS Ref:   "}, {51, 7, 25, "Def ANSI:  "},  {51, 8, 25, "     CRT:  "},
    {51, 9, 25, "     S3M:  "},  {51, 10, 25, "     669:  "}, {51, 11, 25, "     OOP:  "},
    {51, 12, 25, "    VCPI:  "}, {51, 13, 25, "    DPMI:  "}, {51, 14, 25, "     v86:  "},
    {51, 15, 25, "     USR:  "}, {51, 16, 25, "     VGA:  "},
};

inline constexpr FormField kAnsiFields[] = {
    {7, 8, 25, "Draw Util:  "},   {24, 11, 10, "Length:     "}, {7, 14, 24, "Style:      "},
    {28, 16, 3, "Animation?  "},  {65, 8, 6, "Resolution: "},   {46, 12, 25, "Copy/Create "},
    {46, 16, 25, "Other:      "}, {46, 17, 25, "            "},
};

inline constexpr FormField kVgaFields[] = {
    {7, 8, 25, "Draw Util:  "},   {24, 11, 10, "Length:     "}, {7, 14, 24, "Style:      "},
    {28, 16, 3, "Animation?  "},  {65, 8, 7, "Resolution: "},   {46, 12, 25, "Copy/Create "},
    {46, 16, 25, "Other:      "}, {46, 17, 25, "            "},
};

inline constexpr FormField kMusicianFields[] = {
    {7, 8, 25, "Composer:   "},   {20, 11, 15, "File Form:  "}, {7, 15, 25, "Avg Length: "},
    {25, 17, 2, "SelfRating: "},  {60, 9, 15, "Samples?    "},  {47, 13, 25, "Instrument: "},
    {65, 16, 10, "Style:      "},
};

// The coder panel lists VCPI code and flat real mode among the kinds of program coded; their
// answers stand between the DPMI and TSR lines.
inline constexpr FormField kCoderFields[] = {
    {7, 8, 25, "Languages:  "},   {22, 11, 15, "Programs:   "}, {31, 14, 3, "386 Code?   "},
    {16, 17, 20, "Avg Size:   "}, {49, 8, 20, "Int 10h?    "},  {49, 9, 20, "Int 33h?    "},
    {51, 12, 20, "DPMI Code?  "}, {51, 13, 20, "VCPI Code?  "}, {51, 14, 20, "Flat Real?  "},
    {51, 15, 20, "Make TSR's? "}, {51, 16, 20, "SuperVGA?   "},
};

inline constexpr FormField kCourierFields[] = {
    {7, 8, 25, "Modem Type: "},   {17, 11, 20, "Nets:       "}, {34, 13, 3, "InterNet?   "},
    {7, 16, 20, "Best BBS:   "},  {34, 16, 3, "Area Code:  "},  {67, 7, 3, "LD Calls?   "},
    {52, 10, 20, "How Often:  "}, {72, 12, 3, "Own Money?  "},  {46, 15, 25, "Other:      "},
    {46, 16, 25, "            "},
};

inline constexpr FormField kDistFields[] = {
    {14, 8, 23, "BBS Name:  "},  {14, 9, 12, "Phone #:   "},  {14, 10, 23, "Nets:      "},
    {14, 11, 23, "Software:  "}, {24, 14, 3, "Mem Leech: "},  {7, 17, 25, "InterNet:  "},
    {56, 9, 20, "Own Cour?  "},  {56, 12, 20, "Time Up:   "}, {46, 15, 25, "Other:     "},
    {46, 16, 25, "           "}, {46, 17, 25, "           "},
};

// Screen images: name (also the source file's name), first row, rows.
struct ScreenShape {
    const char* name;
    int first_row;
    int rows;
    const FormField* fields;
    int nfields;
    unsigned bytes() const { return static_cast<unsigned>(rows) * 160u; }
};

template <int N>
constexpr ScreenShape shape(const char* name, int first, int rows, const FormField (&f)[N]) {
    return {name, first, rows, f, N};
}

inline constexpr ScreenShape kTitleShape = shape("title", 1, 22, kGeneralFields);
inline constexpr ScreenShape kFileNameShape{"filename", 5, 14, &kFileNameField, 1};
inline constexpr ScreenShape kStatusShape{"status", 21, 1, nullptr, 0};
inline constexpr ScreenShape kMenuShape{"menu", 1, 22, nullptr, 0};
inline constexpr ScreenShape kClosingShape{"closing", 5, 18, nullptr, 0};

struct Section {
    const char* entry;   // the menu entry, 35 characters
    const char* header;  // the header lines written to the form file
    ScreenShape panel;
};

inline constexpr int kSections = 6;
inline constexpr Section kSectionTable[kSections] = {
    {"      Ansi Artist Application      ", "\n\xC4 Ansi Application \xC4\xC4\xC4\xC4-\n",
     shape("ansi", 5, 14, kAnsiFields)},
    {"  VGA Artist/Animator Application  ", "\n\xC4 VGA Applicaiton \xC4\xC4\xC4\xC4-\n",
     shape("vga", 5, 14, kVgaFields)},
    {"  Music/Sample Artist Application  ", "\n\xC4 Musician Application \xC4\xC4\xC4\xC4-\n",
     shape("musician", 5, 14, kMusicianFields)},
    {"  Graphic/Music Coder Application  ", "\n\xC4 Coder Application \xC4\xC4\xC4\xC4-\n",
     shape("coder", 5, 14, kCoderFields)},
    {"     Files Courier Application     ", "\n\xC4 Courier Application \xC4\xC4\xC4\xC4\xC4\n",
     shape("courier", 5, 14, kCourierFields)},
    {"      Ormen Distribution Site      ", "\n\xC4 Dist Site Application \xC4\xC4\xC4\xC4-\n",
     shape("dist", 5, 14, kDistFields)},
};
inline constexpr const char* kLeaveEntry = "    Leave Application Generator    ";

// The menu entries stand at this column, entry k on row kMenuRow + k.
inline constexpr int kMenuCol = 22;
inline constexpr int kMenuRow = 8;
inline constexpr int kMenuWidth = 35;

// Rows the program writes its own messages to: on the file-name panel when a name cannot be
// created or would replace a file, on the menu and the closing panel when the form file could
// not be written whole.
inline constexpr int kFileNameMessageRow = 9;
inline constexpr int kClosingMessageRow = 7;
inline constexpr int kMenuMessageRow = 19;  // below the menu panel, when a page was lost
inline constexpr int kMessageCol = 3;
inline constexpr int kMessageWidth = 76;

inline constexpr ScreenShape kAllShapes[] = {
    kTitleShape,
    kFileNameShape,
    kStatusShape,
    kMenuShape,
    kSectionTable[0].panel,
    kSectionTable[1].panel,
    kSectionTable[2].panel,
    kSectionTable[3].panel,
    kSectionTable[4].panel,
    kSectionTable[5].panel,
    kClosingShape,
};

// Every field's bar (one cell more on each side) lies on the screen, so all its characters and
// the cursor after the last of them are always in sight: no field needs to scroll.
inline constexpr bool kFieldsInSight = [] {
    auto fits = [](const FormField& f) { return f.col >= 2 && f.col + f.len <= 80; };
    if (!fits(kFileNameField)) return false;
    for (const ScreenShape& s : kAllShapes)
        for (int k = 0; k < s.nfields; ++k)
            if (!fits(s.fields[k])) return false;
    return true;
}();
static_assert(kFieldsInSight);

}  // namespace ormapp
