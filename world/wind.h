// The wind at the track, which the physics takes from every body's speed to
// find the air flowing past it.
//
// The wind comes with the world's weather (start lights, wind and areas);
// until then the air is still.
#pragma once

#include "core/float_math.h"

namespace qv {

// The world's wind vector in m/s; the wind blows level, so z is 0.
FloatVec3 WindVelocity();

} // namespace qv
