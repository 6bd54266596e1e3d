#include "scene/skin_conversion.h"

namespace qv {

int32_t BeginSkinConversion() {
    return 0;
}

bool ConvertNextSkin() {
    return false;
}

} // namespace qv
