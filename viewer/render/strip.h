// The whole strip of a graphic view: every row it shows at one scroll position or another, one
// under the other, drawn by the view's own row drawing into a plain buffer instead of video
// memory. Any screenful of the view is `screen_height` rows of it, `width` pixels wide.
#pragma once

#include <cstdint>
#include <vector>

namespace ormview {

struct ViewStrip {
    int width = 0, height = 0;     // pixels
    int screen_height = 0;         // lines of one screenful
    bool direct = false;           // pixels are 15-bit colour words, else indices into `palette`
    std::vector<uint16_t> pixels;  // width * height, row by row

    void reset(int w, int h, int screen, bool direct_colour);
};

// While it lasts, putPixel writes into the strip (pixels outside it are dropped).
class StripCapture {
  public:
    explicit StripCapture(ViewStrip* strip);
    ~StripCapture();
    StripCapture(const StripCapture&) = delete;
    StripCapture& operator=(const StripCapture&) = delete;

  private:
    void (*saved_)(int, int, long);
    ViewStrip* saved_target_;
};

// The strips of the views, from the picture buffer and the view settings (display_mode,
// aspect_ratio, excolor) as the views themselves read them; each runs on a machine (the status
// messages, the ROM fonts) and sets no video mode. The compacted view at screen width 320, 640,
// 800 or 1024 (display_mode chooses between 640x400 and 640x480).
void compact_strip(int width, ViewStrip* out);
// The full-screen view at the line count aspect_ratio[1].
void fullscreen_strip(ViewStrip* out);
// The 32k-colour view at screen width 320, 640, 800 or 1024. It shows one screenful; its strip
// goes on down the picture drawn the same way.
void hicolor_strip(int width, ViewStrip* out);

}  // namespace ormview
