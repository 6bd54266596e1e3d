// The world pass of a scene: the world objects of the selected configuration
// seen from the current camera (g_camera), then the alpha pass: moving
// bodies, the ground layer and the blended objects and cars from far to
// near. DrawScene calls DrawWorldPass after the sky; it ends with the alpha
// pass.
//
// Main thread only.
#pragma once

#include "core/fixed_point.h"

#include <cstdint>

namespace qv {

class World;

// The view test of a world-space sphere from the current camera (see
// CullSphereAgainstView); `relative` gets the centre less the eye.
uint32_t CullAgainstCamera(const FixedVec3& centre, int32_t radius, FixedVec3& relative);

// The world objects of the selected configuration and direction; with a
// visibility map (one byte per object) only those whose byte shares a bit
// with `bit`. Then DrawAlphaPass.
void DrawWorldPass(World& world, const uint8_t* visibility, uint8_t bit);
// Moving bodies, then with alpha blending the queued blended objects (and,
// once they draw, cars) from far to near. A full sort shows "MAX ALPHA OBS" once (not in an orthographic
// view) until a frame's sort has room again. The sort is empty afterwards.
void DrawAlphaPass(World& world);

} // namespace qv
