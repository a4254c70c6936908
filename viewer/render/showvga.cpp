// Graphic views not built yet: they show nothing and return at once; the screen is still in
// text mode 3, as every view leaves it.
#include "views.h"

void showVGA(int /*width*/) {}

void hicolorVGA(int /*width*/) {}

void showVGAfullscreen() {}
