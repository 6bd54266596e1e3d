/*
 * Gives a heading that leads a point beside a node back towards the path, turning further the
 * farther off it lies.
 */
#include "core/det_math.h"
#include "world/drive_path.h"

namespace qv {

// The turn reaches 45 degrees at the road limit and 90 at the outer limit: with limits 5 and 15, d
// = 10 gives 67.5.
float PathNode::ReturnHeadingAt(float d) const {
    constexpr float kQuarter = 0.78539816f; // pi / 4
    const float h = dmath::Atan2(-direction.x, direction.y);
    if (d < 0) {
        if (d >= leftRoadLimit) return leftRoadLimit < 0 ? h - (d / leftRoadLimit) * kQuarter : h;
        const float span = leftOuterLimit - leftRoadLimit;
        const float beyond = span < 0 ? (d - leftRoadLimit) / span : 0;
        return h - (beyond + 1) * kQuarter;
    }
    if (d <= rightRoadLimit) return rightRoadLimit > 0 ? h + (d / rightRoadLimit) * kQuarter : h;
    const float span = rightOuterLimit - rightRoadLimit;
    const float beyond = span > 0 ? (d - rightRoadLimit) / span : 0;
    return h + (beyond + 1) * kQuarter;
}

} // namespace qv
