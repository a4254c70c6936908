// Form fields and the one-line editor.
#include "form/fields.h"

#include <cstring>

#include "form/gliblow.h"
#include "pc/pc.h"

namespace boglenet {

// FldPoses, FldLens, kLabels and the table in FieldText share one numbering, so a field added,
// removed or moved must change at the same index in all four.
const FieldPos FldPoses[kNumFields] = {
    {5, 15},  {5, 25},  {5, 35},  {5, 45},  {5, 74},  {5, 84},  {5, 94},  {5, 104},
    {5, 114}, {5, 124}, {5, 134}, {5, 144}, {5, 154}, {5, 164}, {5, 174},
};
// Each length is one less than the matching FormRec array, because SaveData puts the NUL at index
// FldLens[i]: Voice has 13 bytes and length 12.
const int16_t FldLens[kNumFields] = {25, 25, 12, 20, 2, 25, 12, 30, 30, 20, 20, 20, 30, 30, 30};

FormRec Form;
int16_t EntryClipR = kScreenW - 1;

namespace {

const char* const kLabels[kNumFields] = {
    "Handle:",
    "Real name:",
    "Voice number:",
    "Age:",
    "Two-letter Abbreviation:",
    "Name:",
    "Number:",
    "Location:",
    "Baud rates:",
    "Months/years Online:",
    "Number of regular users:",
    "Number of LD users:",
    "Software it runs:",
    "Affiliations:",
    "Megs Online:",
};

// Does no range check of its own; callers test the number with Valid first.
char* FieldText(int16_t field) {
    char* const texts[kNumFields] = {
        Form.Handle, Form.RealName, Form.Voice,    Form.Age,    Form.Abbrev,
        Form.Name,   Form.Number,   Form.Location, Form.Bauds,  Form.Online,
        Form.Users,  Form.LDUsers,  Form.Software, Form.Affils, Form.Megs,
    };
    return texts[field];
}

bool Valid(int16_t field) {
    return field >= 0 && field < kNumFields;
}

// The rectangle the text and its cursor occupy.
void ClearArea(int16_t x, int16_t y, const char* text, int16_t bg) {
    // The extra 3 columns reach past the cursor, which DrawCursor puts at width + 1.
    GFillBox(x, y, static_cast<int16_t>(x + CalcWidth(text) + 3), static_cast<int16_t>(y + 7), bg);
}

void DrawCursor(int16_t x, int16_t y, const char* text, int16_t colour) {
    const int16_t cx = static_cast<int16_t>(x + CalcWidth(text) + 1);
    GLine(cx, y, cx, static_cast<int16_t>(y + 7), colour);
}

}  // namespace

// Fields 0 to 3 end at column 188 and the later ones at 238, which suits EntryClipR and FirstShown
// as a limit.
int16_t FldRight(int16_t field) {
    if (!Valid(field)) return kScreenW - 1;
    return field < 4 ? 188 : 238;
}

// All-zero bytes make every answer an empty string.
void ClearForm() {
    std::memset(&Form, 0, sizeof Form);
}

// Leaves dest untouched for a bad number. The longest labels have 24 characters, so dest needs at
// least 25 bytes.
void GetFldName(int16_t field, char* dest) {
    if (Valid(field)) std::strcpy(dest, kLabels[field]);
}

void LoadData(int16_t field, char* dest) {
    if (Valid(field)) std::strcpy(dest, FieldText(field));
}

void SaveData(int16_t field, const char* src) {
    if (!Valid(field)) return;
    char* dst = FieldText(field);
    // The length is capped before copying, so an overlong answer is cut: 14 characters for Voice
    // are stored as the first 12 and a NUL.
    const size_t n = strnlen(src, static_cast<size_t>(FldLens[field]));
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

int16_t ReadKeyCode() {
    int16_t key = static_cast<int16_t>(getch());
    // The sum lies above the character codes, so F1 (0, then 59) becomes 314 and cannot be taken
    // for a typed letter.
    if (key == 0) key = static_cast<int16_t>(255 + getch());
    return key;
}

int16_t FirstShown(int16_t x, const char* text, int16_t clipR) {
    int16_t first = 0;
    while (text[first] && x + CalcWidth(text + first) + 1 > clipR) ++first;
    return first;
}

// Edits text in place, so Esc returns with the changes already made; keeping or dropping them is
// up to the caller.
int16_t GetEntry(int16_t x, int16_t y, char* text, int16_t maxLen, int16_t section, int16_t bg) {
    // The last colour of the section, with sizes counted in steps of eight: a section at 64 of
    // size 2 gives 64 + 16 - 1 = 79.
    const int16_t cursor = static_cast<int16_t>(Sections[section] + 8 * SectionSizes[section] - 1);
    if (maxLen > kWorkString - 1) maxLen = kWorkString - 1;
    // Set before strlen so that the scan ends inside the work string.
    text[kWorkString - 1] = '\0';
    int16_t n = static_cast<int16_t>(std::strlen(text));
    if (n > maxLen) {
        n = maxLen;
        text[n] = '\0';
    }
    // Nothing is drawn right of EntryClipR: what lies there on the entry's eight rows is put
    // back after every drawing step.
    const int keepLeft = EntryClipR < 0 ? 0 : EntryClipR + 1;
    const int keepTop = y < 0 ? 0 : y, keepBottom = y + 7 >= kScreenH ? kScreenH - 1 : y + 7;
    uint8_t kept[8][kScreenW];
    auto keep = [&](bool restore) {
        if (!ScreenBuf || keepLeft >= kScreenW) return;
        for (int r = keepTop; r <= keepBottom; ++r) {
            uint8_t* row = ScreenBuf + r * kScreenW + keepLeft;
            if (restore) {
                std::memcpy(row, kept[r - keepTop], kScreenW - keepLeft);
            } else {
                std::memcpy(kept[r - keepTop], row, kScreenW - keepLeft);
            }
        }
    };
    // Must run before the first drawing step, while the columns to the right still hold their
    // original pixels.
    keep(false);
    auto show = [&] {
        keep(true);
        ShowScreen();
    };
    // A text wider than the room up to EntryClipR shows its end: the part that holds the last
    // characters typed and, after them, the cursor.
    auto shown = [&] { return text + FirstShown(x, text, EntryClipR); };
    auto clear = [&] {
        // A scrolled text ends near the limit, so the whole width up to EntryClipR is cleared.
        if (shown() != text) {
            GFillBox(x, y, EntryClipR, static_cast<int16_t>(y + 7), bg);
        } else {
            ClearArea(x, y, text, bg);
        }
    };
    auto redraw = [&] {
        DispText(x, y, shown(), section, 0, 0);
        DrawCursor(x, y, shown(), cursor);
        show();
    };
    clear();
    redraw();
    for (;;) {
        const int16_t key = ReadKeyCode();
        if (key >= 32 && key <= 127) {
            if (n >= maxLen) continue;
            // Clearing comes before the text changes, because the area is measured from the text
            // now on screen.
            clear();
            text[n++] = static_cast<char>(key);
            text[n] = '\0';
            redraw();
        } else if (key == kKeyBackspace) {
            if (n == 0) continue;
            clear();
            text[--n] = '\0';
            redraw();
        } else if (key == kKeyEnter || key == kKeyEsc || key == kKeyUp || key == kKeyDown ||
                   (key >= kKeyF1 && key <= kKeyF10)) {
            // Only the cursor is painted over; the text stays visible after the entry ends.
            DrawCursor(x, y, shown(), bg);
            show();
            return key;
        }
    }
}

}  // namespace boglenet
