/*
 * Holds the viewer's settings as plain globals and gives them their start values, before main
 * through a static object and again on each reset_settings call.
 */
#include "settings.h"

#include <cstring>

namespace ormview {

int16_t display_mode;
int16_t aspect_ratio[2];
int16_t fullscreen;
int16_t fs_mode;
int16_t excolor;
char filemask[13];
int16_t modes[11];
int16_t pages[11];
int16_t vesa_present;
int16_t vmode;
mpModule* mod;
int16_t bad_ansi, bad_agse;
int16_t show_help, re_dir, dir_loaded, music_start;
int16_t auto_music, music_by_itself;

void reset_settings() {
    display_mode = 2;
    aspect_ratio[0] = aspect_ratio[1] = 25;
    fullscreen = 1;
    fs_mode = 0;
    excolor = 1;
    std::strcpy(filemask, "*.*");
    std::memset(modes, 0, sizeof modes);
    std::memset(pages, 0, sizeof pages);
    // Must follow the memset: slot 2, the starting display_mode, counts as available, the rest
    // not.
    modes[2] = 1;
    vesa_present = 0;
    vmode = 3;
    mod = nullptr;
    bad_ansi = bad_agse = 0;
    show_help = re_dir = dir_loaded = music_start = 0;
    auto_music = music_by_itself = 0;
}

namespace {
// Another file's static initializer may run earlier and would still read zeros.
struct StartValues {
    StartValues() { reset_settings(); }
} start_values;
}  // namespace

}  // namespace ormview
