/*
 * Draws sprite frames into a picture and can undo the drawing. put saves the background in
 * savebuffer and records the position, and erase copies it back from there, so the two must
 * alternate on the same picture: a second put before erase replaces the saved background. Frame
 * pixels belong either to the caller, through alloc, or to the sprite, through grab.
 */
#include "mysprite.h"

#include <cstring>
#include <new>

#include "screen.h"

namespace pyre2 {

namespace {

// The columns [c0, c1) and rows [r0, r1) of a w x h rectangle at (x, y) that lie in the
// picture.
struct Clip {
    int c0, c1, r0, r1;
    bool empty() const { return c0 >= c1 || r0 >= r1; }
};

Clip clip(int x, int y, int w, int h) {
    Clip c;
    // The ranges count from the rectangle's own corner: with w 67, x = -5 gives columns 5 to 66
    // and x = 300 gives 0 to 19. A rectangle wholly to the left, such as x = -70, gives c0 70 and
    // c1 67, which counts as empty.
    c.c0 = x < 0 ? -x : 0;
    c.c1 = x + w > SCREEN_WIDTH ? SCREEN_WIDTH - x : w;
    c.r0 = y < 0 ? -y : 0;
    c.r1 = y + h > SCREEN_HEIGHT ? SCREEN_HEIGHT - y : h;
    return c;
}

}  // namespace

Sprite::Sprite(int16_t num_sprites, int16_t w, int16_t h)
    : image(nullptr),
      width(w),
      height(h),
      xsprite(0),
      ysprite(0),
      savebuffer(nullptr),
      count(num_sprites),
      grabbed(nullptr) {
    int n = num_sprites > 0 ? num_sprites : 0;
    image = new (std::nothrow) const uint8_t*[n + 1]();
    grabbed = new (std::nothrow) uint8_t*[n + 1]();
    size_t bytes = w > 0 && h > 0 ? size_t(w) * size_t(h) : 0;
    savebuffer = new (std::nothrow) uint8_t[bytes ? bytes : 1]();
    // With count 0 the range checks in alloc, grab and put reject any number, so a missing table
    // is not indexed.
    if (!image || !grabbed) count = 0;
}

Sprite::~Sprite() {
    for (int i = 1; i <= count; i++) delete[] grabbed[i];
    delete[] grabbed;
    delete[] image;
    delete[] savebuffer;
}

void Sprite::alloc(int16_t fnum, const uint8_t* data) {
    if (fnum < 1 || fnum > count) return;
    delete[] grabbed[fnum];
    grabbed[fnum] = nullptr;
    image[fnum] = data;
}

void Sprite::grab(const uint8_t* buffer, int16_t sprite_num, int16_t x1, int16_t y1) {
    if (sprite_num < 1 || sprite_num > count) return;
    uint8_t* frame = new (std::nothrow) uint8_t[size_t(width) * size_t(height)]();
    if (!frame) return;
    delete[] grabbed[sprite_num];
    grabbed[sprite_num] = frame;
    image[sprite_num] = frame;
    // The zeroed frame is already in the table, so a rectangle partly outside leaves it wholly
    // transparent.
    if (x1 < 0 || y1 < 0 || x1 + width > SCREEN_WIDTH || y1 + height > SCREEN_HEIGHT) return;
    for (int r = 0; r < height; r++)
        std::memcpy(frame + r * width, buffer + (y1 + r) * SCREEN_WIDTH + x1, size_t(width));
}

void Sprite::put(int16_t sprite_num, int16_t x, int16_t y, uint8_t* screen) {
    // An unfilled or unknown number draws nothing but still saves background and position, so the
    // next erase stays correct.
    const uint8_t* frame = sprite_num >= 1 && sprite_num <= count ? image[sprite_num] : nullptr;
    Clip c = clip(x, y, width, height);
    if (!c.empty()) {
        // Save and draw in one walk: each pixel is saved just before it may be overwritten.
        for (int r = c.r0; r < c.r1; r++) {
            uint8_t* dst = screen + (y + r) * SCREEN_WIDTH + x;
            uint8_t* save = savebuffer + r * width;
            const uint8_t* src = frame ? frame + r * width : nullptr;
            for (int col = c.c0; col < c.c1; col++) {
                save[col] = dst[col];
                if (src && src[col]) dst[col] = src[col];
            }
        }
    }
    xsprite = x;
    ysprite = y;
}

void Sprite::erase(uint8_t* screen) {
    Clip c = clip(xsprite, ysprite, width, height);
    if (c.empty()) return;
    for (int r = c.r0; r < c.r1; r++) {
        std::memcpy(screen + (ysprite + r) * SCREEN_WIDTH + xsprite + c.c0,
                    savebuffer + r * width + c.c0, size_t(c.c1 - c.c0));
    }
}

}  // namespace pyre2
