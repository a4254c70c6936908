// Full screen on X11 where the window manager does not make windows full screen (twm) or where
// there is none: the window is taken from the window manager (override-redirect) and laid over
// the whole display, and given back afterwards.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

namespace pc {

// The window manager's frame around a window, in pixels on each side.
struct FrameExtents {
    int left = 0, right = 0, top = 0, bottom = 0;
};

// The frame an EWMH window manager will give the window before it is shown: asked for with
// _NET_REQUEST_FRAME_EXTENTS and waited for (up to 200 ms). False when nobody answers.
bool x11_requested_frame(SDL_Window* window, FrameExtents* out);
// The frame around the shown window: _NET_FRAME_EXTENTS, else what the window tree shows of
// the window manager's frame window (twm), else none. Waits (up to 500 ms) until the window is
// on screen. False when the window is no X11 window.
bool x11_frame(SDL_Window* window, FrameExtents* out);
// Moves the shown window so that its own top-left corner, not its frame's, is at (x, y) of
// the screen, whichever corner the window manager takes a move for; true when it got there.
bool x11_place(SDL_Window* window, int x, int y);
// Tells the window manager the smallest size of the window, without moving it (SDL's own call
// moves the window to where SDL last saw it, which a window that places by the frame, like
// twm, takes as the frame's corner); false when the window is no X11 window.
bool x11_set_minimum_size(SDL_Window* window, int w, int h);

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
