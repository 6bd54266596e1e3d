// Filled outlines cut into triangles by the non-zero winding rule, through
// the GL family's polygon tessellator (GLU), whose header belongs here with
// the other GL headers. The content kit draws the game font's symbols with
// it; the engine never calls it.
#pragma once

#include <cstdint>
#include <vector>

namespace qv {

struct OutlinePoint {
    double x = 0;
    double y = 0;
};

struct Tessellation {
    // The outlines' points in their order, then the points made where outlines cross.
    std::vector<OutlinePoint> points;
    std::vector<int32_t> corners; // three a triangle, indices into `points`
};

// False, with the tessellator's error code in `error` (0 when it reported
// none), when the outlines do not come out as plain triangles.
bool TessellateOutlines(const std::vector<std::vector<OutlinePoint>>& outlines, Tessellation& out,
                        int32_t& error);

} // namespace qv
