// A point or direction in a plane, for the content kit's drawing and geometry.
#pragma once

namespace qv::datagen {

struct Vec2 {
    double x = 0;
    double y = 0;
};

} // namespace qv::datagen
