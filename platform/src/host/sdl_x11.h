// Full screen on X11 where the window manager does not make windows full screen (twm) or where
// there is none: the window is taken from the window manager (override-redirect) and laid over
// the whole display, and given back afterwards.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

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

// While it lives, the top-level X11 window of class `wm_class` (another program's: a DOS
// emulator's, named through SDL_VIDEO_X11_WMCLASS) is put inside `window` when it appears,
// centred and given the keyboard focus. `active()` is false where `window` is no X11 window.
class X11Adopter {
  public:
    X11Adopter(SDL_Window* window, const std::string& wm_class);
    ~X11Adopter();
    X11Adopter(const X11Adopter&) = delete;
    X11Adopter& operator=(const X11Adopter&) = delete;
    bool active() const { return watch_ != nullptr; }

  private:
    class Watch;
    std::unique_ptr<Watch> watch_;
};

}  // namespace pc
