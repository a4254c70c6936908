// Window geometry of the SDL host: how large the window opens for a mode, the smallest size it
// may be dragged to, and where the frame goes inside it. Pure arithmetic, tested without a
// window.
//
// Sharp (the default): the window opens at the largest whole-number horizontal factor of the
// mode's width that fits the desktop, 4:3 high (720 wide: 1440x1080 or 720x540), so every
// column of the mode is the same number of output pixels and only the vertical stretch to 4:3
// blends rows; other sizes (dragged, full screen) show the largest 4:3 rectangle with sharp
// scaling on both axes. Integer (PC_SCALE=integer): whole-number factors on both axes, square
// pixels, no aspect correction.
#pragma once

namespace pc {

struct WinSize {
    int w = 0;
    int h = 0;
    bool operator==(const WinSize&) const = default;
};
struct WinRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const WinRect&) const = default;
};

// The window for a mode of mode_w x mode_h on a desktop area of desk_w x desk_h.
WinSize window_size_for(int mode_w, int mode_h, int desk_w, int desk_h, bool integer_scale);
// The smallest window the window manager lets the user make: the mode at factor 1 (4:3 high
// unless integer), or what of it fits the desktop.
WinSize minimum_window_size(int mode_w, int mode_h, int desk_w, int desk_h, bool integer_scale);
// Where the frame is drawn in an output of out_w x out_h (the rest is black).
WinRect frame_rect(int mode_w, int mode_h, int out_w, int out_h, bool integer_scale);

}  // namespace pc
