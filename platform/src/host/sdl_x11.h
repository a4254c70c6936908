// Full screen on X11 where the window manager does not make windows full screen (twm) or where
// there is none: the window is taken from the window manager (override-redirect) and laid over
// the whole display, and given back afterwards.
#pragma once

#include <SDL.h>

namespace pc {

// True when `window` is an X11 window and no running window manager offers
// _NET_WM_STATE_FULLSCREEN, so SDL's own full screen would do nothing.
bool x11_needs_own_fullscreen(SDL_Window* window);
// Covers `display` with the window; false when it could not.
bool x11_enter_fullscreen(SDL_Window* window, const SDL_Rect& display);
// Lays the window over `display` again if something moved it (SDL itself, placing a new window).
void x11_keep_fullscreen(SDL_Window* window, const SDL_Rect& display);
// Puts the window back at `windowed`, managed by the window manager again.
void x11_leave_fullscreen(SDL_Window* window, const SDL_Rect& windowed);

// A black window inside `window`, covering it, given the keyboard focus when `window` has it:
// another program (a DOS emulator, through SDL_WINDOWID) draws in it and reads the keys. 0 when
// `window` is no X11 window.
unsigned long x11_open_child_window(SDL_Window* window);
// Removes it and gives the focus back to `window`.
void x11_close_child_window(SDL_Window* window, unsigned long child);

}  // namespace pc
