#include "world/track_light_map.h"

namespace qv {

void FreeTrackLightMap() {}

} // namespace qv
