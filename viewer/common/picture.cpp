#include "picture.h"

uint8_t* pixelbuf;
