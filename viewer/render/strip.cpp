#include "strip.h"

#include <cstddef>

#include "svga.h"

namespace ormview {

// The pixel writer of the views: a mode set chooses the one of its memory layout, a strip its
// own.
void (*putPixel)(int x, int y, long color);

namespace {

ViewStrip* target = nullptr;

void strip_pixel(int x, int y, long color) {
    if (target == nullptr || x < 0 || y < 0 || x >= target->width || y >= target->height) return;
    target->pixels[static_cast<size_t>(y) * target->width + x] = static_cast<uint16_t>(color);
}

}  // namespace

void ViewStrip::reset(int w, int h, int screen, bool direct_colour) {
    width = w;
    height = h;
    screen_height = screen;
    direct = direct_colour;
    pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
}

StripCapture::StripCapture(ViewStrip* strip) : saved_(putPixel), saved_target_(target) {
    target = strip;
    putPixel = strip_pixel;
}

StripCapture::~StripCapture() {
    putPixel = saved_;
    target = saved_target_;
}

}  // namespace ormview
