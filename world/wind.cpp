#include "world/wind.h"

namespace qv {

FloatVec3 WindVelocity() {
    return {};
}

} // namespace qv
