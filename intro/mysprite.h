// MYSPRITE: a multi-frame sprite with colour 0 transparent that saves the background it
// covers and puts it back on erase.
//
// put, erase and grab clip to the 320 x 200 picture: pixels of the rectangle that lie outside
// it are neither saved, drawn nor restored, so a sprite may stand partly off the picture.
#pragma once

#include <cstdint>

namespace pyre2 {

class Sprite {
  public:
    // A sprite of frames 1..num_sprites, each w x h pixels.
    Sprite(int16_t num_sprites, int16_t w, int16_t h);
    ~Sprite();
    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;

    // Frame fnum shows the caller's w x h pixels at data (not copied).
    void alloc(int16_t fnum, const uint8_t* data);
    // Frame sprite_num gets a new block filled from the rectangle of buffer at (x1, y1); only
    // if the rectangle lies within the picture is anything copied.
    void grab(const uint8_t* buffer, int16_t sprite_num, int16_t x1, int16_t y1);
    // Saves the background under the rectangle at (x, y) and draws frame sprite_num there.
    void put(int16_t sprite_num, int16_t x, int16_t y, uint8_t* screen);
    // Puts the background saved by the last put back at its place.
    void erase(uint8_t* screen);

    int16_t frames() const { return count; }

    const uint8_t** image;  // frame table, entries 1..count
    int16_t width;
    int16_t height;
    int16_t xsprite;
    int16_t ysprite;
    uint8_t* savebuffer;

  private:
    int16_t count;
    uint8_t** grabbed;  // the frames this sprite allocated, entries 1..count
};

}  // namespace pyre2
