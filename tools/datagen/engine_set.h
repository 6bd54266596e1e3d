// The cars' default engines, as their engine files and definitions hold them.
#pragma once

#include "vehicle/engine_model.h"

#include <cstdint>

namespace qv::datagen {

// The design values (no sound) of catalogue car `carIndex`'s default engine;
// false for an index outside the catalogue.
bool MakeDefaultEngine(int32_t carIndex, EngineModel& engine);

} // namespace qv::datagen
