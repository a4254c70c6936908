// Window geometry of the SDL host: how large the window opens for a mode, the smallest size it
// may be dragged to, and where the frame goes inside it. Pure arithmetic, tested without a
// window.
//
// Sharp (the default): the window opens at the largest whole-number horizontal factor of the
// text mode's width that fits the desktop, 4:3 high (720 wide: 1440x1080 or 720x540), so every
// column is the same number of output pixels and only the vertical stretch to 4:3 blends rows.
// It keeps that size through mode changes; a mode of another width is drawn at a whole-number
// horizontal factor too when that fills at least 7/8 of the width (320 or 640 wide in 1440:
// 1280, with a black border), else sharply scaled to the whole 4:3 rectangle, as are sizes the
// user drags to. Integer (PC_SCALE=integer): whole-number factors on both axes, square pixels,
// no aspect correction.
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
// Where the frame is drawn in an output of out_w x out_h (the rest is black). `whole_columns`:
// prefer a whole-number horizontal factor (false for a size the user dragged to).
WinRect frame_rect(int mode_w, int mode_h, int out_w, int out_h, bool integer_scale,
                   bool whole_columns = true);

// The border around a picture drawn at `picture` in an output of out_w x out_h: the picture's
// rectangle grown by the border at the picture's own scale (frame_w pixels across, lines scan
// lines down), and cut to the output. The picture keeps its place and size; the border shows in
// the room around it. Empty (w or h 0) when there is no border.
WinRect border_rect(const WinRect& picture, int frame_w, int lines, int left, int right, int top,
                    int bottom, int out_w, int out_h);

}  // namespace pc
