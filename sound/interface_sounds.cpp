#include "sound/interface_sounds.h"

namespace qv {

void PlayInterfaceSound(int32_t) {}

} // namespace qv
