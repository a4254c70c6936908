// The viewer settings record: one static set of values that the shell sets at start-up, the
// browser changes with the function keys and every view reads.
#pragma once

#include <cstdint>

struct mpModule;  // the sound kit's module record

namespace ormview {

// display_mode indices: 2 = 320x200x256 (mode 13h), 3..6 = 640x400 .. 1024x768 in 256 colours,
// 7..10 = 320x200 .. 1024x768 in 32k colours.
constexpr int kFirstMode = 2;
constexpr int kLastMode = 10;

extern int16_t display_mode;
extern int16_t aspect_ratio[2];  // [0] compacted view (25/50), [1] full-screen view (25/50/60)
extern int16_t fullscreen;       // 1 full screen, 0 compacted
extern int16_t fs_mode;          // 0 real text mode, 1 640-wide graphics with fonts
extern int16_t excolor;          // 1: attribute bit 7 is an intense background
extern char filemask[13];
extern int16_t modes[11];  // VESA mode number per display_mode slot, 0 = not available
extern int16_t pages[11];  // highest page of the 256-colour SuperVGA modes (slots 3..6)
extern int16_t vesa_present;
extern int16_t vmode;
extern mpModule* mod;
extern int16_t bad_ansi, bad_agse;
extern int16_t show_help, re_dir, dir_loaded, music_start;
extern int16_t auto_music;       // 1: the file fetched is the module the browser starts by itself
extern int16_t music_by_itself;  // 1: `mod` is that module (its failure is told once known)

// Puts every field back to its start value (the state of a fresh run).
void reset_settings();

}  // namespace ormview
