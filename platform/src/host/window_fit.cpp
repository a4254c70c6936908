// Window geometry of the SDL host (see window_fit.h).
#include "host/window_fit.h"

#include <algorithm>
#include <cstdint>

namespace pc {

namespace {

// A rectangle of w x h centred in out_w x out_h.
WinRect centred(int w, int h, int out_w, int out_h) {
    return {(out_w - w) / 2, (out_h - h) / 2, w, h};
}

// The largest rectangle of aspect aw:ah centred in w x h.
WinRect fit_aspect(int aw, int ah, int w, int h) {
    if (static_cast<int64_t>(w) * ah > static_cast<int64_t>(h) * aw)
        return centred(static_cast<int>(static_cast<int64_t>(h) * aw / ah), h, w, h);
    return centred(w, static_cast<int>(static_cast<int64_t>(w) * ah / aw), w, h);
}

// The window at factor k: k times the mode's width, and 4:3 or k times its height.
WinSize at_factor(int k, int mode_w, int mode_h, bool integer_scale) {
    return integer_scale ? WinSize{k * mode_w, k * mode_h}
                         : WinSize{k * mode_w, k * mode_w * 3 / 4};
}

bool fits(WinSize s, int desk_w, int desk_h) {
    return s.w <= desk_w && s.h <= desk_h;
}

// The mode at factor 1, or the largest rectangle of its shape that fits the desktop.
WinSize factor_one(int mode_w, int mode_h, int desk_w, int desk_h, bool integer_scale) {
    WinSize one = at_factor(1, mode_w, mode_h, integer_scale);
    if (fits(one, desk_w, desk_h) || desk_w <= 0 || desk_h <= 0) return one;
    WinRect r = fit_aspect(one.w, one.h, desk_w, desk_h);
    return {r.w, r.h};
}

}  // namespace

WinSize window_size_for(int mode_w, int mode_h, int desk_w, int desk_h, bool integer_scale) {
    if (mode_w <= 0 || mode_h <= 0) return {};
    int k = 1;
    while (fits(at_factor(k + 1, mode_w, mode_h, integer_scale), desk_w, desk_h)) ++k;
    if (k > 1) return at_factor(k, mode_w, mode_h, integer_scale);
    return factor_one(mode_w, mode_h, desk_w, desk_h, integer_scale);
}

WinSize minimum_window_size(int mode_w, int mode_h, int desk_w, int desk_h, bool integer_scale) {
    if (mode_w <= 0 || mode_h <= 0) return {};
    return factor_one(mode_w, mode_h, desk_w, desk_h, integer_scale);
}

WinRect frame_rect(int mode_w, int mode_h, int out_w, int out_h, bool integer_scale,
                   bool whole_columns) {
    if (mode_w <= 0 || mode_h <= 0) return fit_aspect(4, 3, out_w, out_h);
    if (!integer_scale) {
        WinRect a = fit_aspect(4, 3, out_w, out_h);
        int k = a.w / mode_w;
        if (!whole_columns || k < 1 || k * mode_w * 8 < a.w * 7) return a;
        return centred(k * mode_w, k * mode_w * 3 / 4, out_w, out_h);
    }
    int k = std::min(out_w / mode_w, out_h / mode_h);
    if (k < 1) return fit_aspect(mode_w, mode_h, out_w, out_h);
    return centred(k * mode_w, k * mode_h, out_w, out_h);
}

WinRect border_rect(const WinRect& picture, int frame_w, int lines, int left, int right, int top,
                    int bottom, int out_w, int out_h) {
    if (frame_w <= 0 || lines <= 0 || (left | right | top | bottom) == 0) return {};
    auto scaled = [](int n, int out, int in) {
        return static_cast<int>((static_cast<int64_t>(n) * out + in / 2) / in);
    };
    const int x0 = std::max(0, picture.x - scaled(left, picture.w, frame_w));
    const int x1 = std::min(out_w, picture.x + picture.w + scaled(right, picture.w, frame_w));
    const int y0 = std::max(0, picture.y - scaled(top, picture.h, lines));
    const int y1 = std::min(out_h, picture.y + picture.h + scaled(bottom, picture.h, lines));
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace pc
