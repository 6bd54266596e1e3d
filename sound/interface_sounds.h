// The short sounds of the interface (information, refusal, error...).
//
// No sound device is opened yet, so nothing is heard.
#pragma once

#include <cstdint>

namespace qv {

void PlayInterfaceSound(int32_t sound);

} // namespace qv
