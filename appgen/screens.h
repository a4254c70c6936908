// The screen images, compiled at build time from screens/*.scr by tools/appscreens.
#pragma once

#include <cstdint>

namespace ormapp {

extern const uint8_t screen_title[3520];
extern const uint8_t screen_filename[2240];
extern const uint8_t screen_status[160];
extern const uint8_t screen_menu[3520];
extern const uint8_t screen_ansi[2240];
extern const uint8_t screen_vga[2240];
extern const uint8_t screen_musician[2240];
extern const uint8_t screen_coder[2240];
extern const uint8_t screen_courier[2240];
extern const uint8_t screen_dist[2240];
extern const uint8_t screen_closing[2880];

}  // namespace ormapp
