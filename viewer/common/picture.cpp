#include "picture.h"

namespace ormview {

uint8_t* pixelbuf;

}  // namespace ormview
