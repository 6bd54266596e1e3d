// The world pass of a scene: the world objects of the selected configuration
// seen from the current camera (g_camera), the markers of the layout's
// restricted areas (scene/layout_markers.h), then the alpha pass: the objects
// that car shadows fall on (drawn with the shadow tiles, gfx/shadow_receivers.h),
// moving bodies, the ground layer (racing line, path ribbon and skid marks,
// without depth writes), the
// blended objects and cars from far to near, and the tyre particles (without
// depth writes). DrawScene calls DrawWorldPass after the sky and the cars'
// shadow pass; it ends with the alpha pass.
//
// Main thread only.
#pragma once

#include "core/fixed_point.h"

#include <cstdint>

namespace qv {

class AiKnowledge;
class World;

// The view test of a world-space sphere from the current camera (see
// CullSphereAgainstView); `relative` gets the centre less the eye.
uint32_t CullAgainstCamera(const FixedVec3& centre, int32_t radius, FixedVec3& relative);

// The world objects of the selected configuration and direction; with a
// visibility map (one byte per object) only those whose byte shares a bit
// with `bit`. Then the restricted areas' markers and DrawAlphaPass over the
// path window. `casterCount`: the frame's sun-shadow casters (DrawCarShadows).
void DrawWorldPass(World& world, const uint8_t* visibility, uint8_t bit, int32_t casterCount = 0,
                   int32_t windowFirst = 0, int32_t windowLast = 0, const AiKnowledge* racingLine = nullptr);
// What an open editor adds to the world pass (its markers), drawn after the
// restricted areas' markers; null: nothing. Returns the one it replaces.
using WorldPassOverlay = void (*)();
WorldPassOverlay SetWorldPassOverlay(WorldPassOverlay overlay);

// The objects car shadows fall on, the first `casterCount` casters (the sun
// shadows) taking the direct light away and the others (the ground shadows)
// multiplying the picture; moving bodies; then with alpha blending the ground
// layer over the path nodes windowFirst..windowLast (0 and 0: all): the
// racing line when one is given, the path ribbon and the skid marks, unless
// "No Rubber " hides them and no racing line is shown; then the queued blended objects (and, once they draw,
// cars) from far to near, the particles. A full sort shows "MAX ALPHA OBS"
// once (not in an orthographic view) until a frame's sort has room again.
// The sort is empty afterwards.
void DrawAlphaPass(World& world, int32_t casterCount = 0, int32_t windowFirst = 0, int32_t windowLast = 0,
                   const AiKnowledge* racingLine = nullptr);

} // namespace qv
