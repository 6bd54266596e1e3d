// Lengths in metres as the 16.16 units the content files store, shared by the
// model and track builders so both round alike.
#pragma once

#include "core/fixed_point.h"

#include <cmath>
#include <cstdint>

namespace qv::datagen {

// 16.16 from metres, rounded to the nearest unit.
inline int32_t ToFixed(double metres) {
    return static_cast<int32_t>(std::lround(metres * kFixedOne));
}

} // namespace qv::datagen
