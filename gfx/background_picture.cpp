#include "gfx/background_picture.h"

namespace qv {

int32_t SetBackgroundPicture(const char*) {
    return 0;
}

} // namespace qv
