// The pictures of the track surfaces (data\pic): a light grey grain for each
// material that the colour grid tints, and for fences a wire mesh whose gaps
// are cut out by an alpha-tested plane.
#pragma once

#include "tools/datagen/track/road_network.h"

#include <string>

namespace qv::datagen {

class ContentSet;

namespace track {

// The texture name of a surface's material: its own name, "fenceATEST" for fences.
std::string SurfaceTextureName(Surface surface);
// Writes every surface's picture (the same bytes for every track).
void WriteSurfacePictures(ContentSet& content);

} // namespace track
} // namespace qv::datagen
