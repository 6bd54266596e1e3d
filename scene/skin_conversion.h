// Converting downloaded JPG skins into the DDS skins the cars are drawn with.
//
// Skins are drawn only with graphics, which do not exist yet: none needs converting.
#pragma once

#include <cstdint>

namespace qv {

// The number of skins to convert, one per intro frame.
int32_t BeginSkinConversion();
// Converts the next skin; false when none remain.
bool ConvertNextSkin();

} // namespace qv
