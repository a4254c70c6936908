// The graphic views of an ANSI picture. Each returns with text mode 3 set.
#pragma once

namespace ormview {

// Compacted picture in 256 colours at the given screen width (320, 640, 800, 1024).
void showVGA(int width);
// Compacted picture in 32k colours.
void hicolorVGA(int width);
// Full-screen picture drawn with the ROM fonts in 640-wide 256-colour graphics.
void showVGAfullscreen();

}  // namespace ormview
