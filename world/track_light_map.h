// The light map of the loaded track: its lighting baked into textures.
//
// No graphics engine builds textures yet, so there is never a light map to free.
#pragma once

namespace qv {

void FreeTrackLightMap();

} // namespace qv
