// Form fields: the fifteen one-line text fields of the application form, the record that holds
// their answers and the one-line editor that types into them.
#pragma once

#include <cstdint>

namespace boglenet {

constexpr int kNumFields = 15;
constexpr int kWorkString = 81;  // bytes of the work string an entry edits

// Key codes: a key read as 0 counts 255 plus the code that follows it.
constexpr int16_t kKeyBackspace = 8;
constexpr int16_t kKeyEnter = 13;
constexpr int16_t kKeyEsc = 27;
constexpr int16_t kKeyF1 = 255 + 59;
constexpr int16_t kKeyF10 = 255 + 68;
constexpr int16_t kKeyUp = 255 + 72;
constexpr int16_t kKeyDown = 255 + 80;

struct FieldPos {
    int16_t X, Y;
};
extern const FieldPos FldPoses[kNumFields];
extern const int16_t FldLens[kNumFields];

// The answers: field i holds FldLens[i] characters and a NUL.
struct FormRec {
    char Handle[26];
    char RealName[26];
    char Voice[13];
    char Age[21];
    char Abbrev[3];
    char Name[26];
    char Number[13];
    char Location[31];
    char Bauds[31];
    char Online[21];
    char Users[21];
    char LDUsers[21];
    char Software[31];
    char Affils[31];
    char Megs[31];
};
extern FormRec Form;

// The rightmost column of the box holding a field's text (the sysop box for fields 0 to 3, the
// system box for the rest); 319 for a number outside 0 to 14.
int16_t FldRight(int16_t field);
// GetEntry draws nothing right of this column: what lies there on the entry's rows is kept,
// and a longer text scrolls so that its end and the cursor stay in sight. 319 (the default)
// lets an entry draw up to the screen's edge.
extern int16_t EntryClipR;

void ClearForm();
void GetFldName(int16_t field, char* dest);
void LoadData(int16_t field, char* dest);
void SaveData(int16_t field, const char* src);
// Reads one key code from the console (two-code keys as 255 plus the second code).
int16_t ReadKeyCode();
// The first character of text drawn at x when the text and the cursor after it must end at
// clipR: 0 when the whole text fits, else the start of the longest end that does.
int16_t FirstShown(int16_t x, const char* text, int16_t clipR);
// Edits text (an 81-byte work string) at (x, y) and returns the key that ended the entry.
int16_t GetEntry(int16_t x, int16_t y, char* text, int16_t maxLen, int16_t section, int16_t bg);

}  // namespace boglenet
