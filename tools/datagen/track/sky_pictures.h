// The sky pictures of the tracks' light schemes (data\pic): for each sky
// name a disc whose centre is the zenith and whose rim is the horizon,
// painted for the scheme's time of day and weather, and its "_E" picture,
// the smaller copy the cars reflect.
#pragma once

#include "world/world.h"

#include <cstdint>
#include <vector>

namespace qv::datagen {

class ContentSet;

namespace track {

// A sky of `side` x `side` RGB pixels, rows from the top, for a time of day
// and weather of a light scheme.
std::vector<uint8_t> PaintSkyPicture(uint32_t side, uint8_t timeOfDay, uint8_t weather);
// Writes the pictures of every scheme's sky name (each name once).
void WriteSkyPictures(ContentSet& content, const std::vector<LightScheme>& schemes);

} // namespace track
} // namespace qv::datagen
