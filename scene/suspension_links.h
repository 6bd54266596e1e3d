// Suspension links and force arrows, and the small cylinder and disc
// primitives they and the layout editor's marker poles are made of.
//
// Everything is pushed into the main 3D batch in view space: points are
// turned by a 16.16 transform with 64-bit products, the device's view matrix
// is the identity for the batch and the camera's afterwards. Sines and
// normals come from four 8-entry tables built once at start-up, never from
// trigonometry per frame. The links are shaded on the processor by the
// highlight alone (`ShineColourByNormal`): dark rods that catch the sun and
// the sky. The car's draw calls the links for its nearest level below 28 m
// and the arrows while the force display is 1. Main thread only.
#pragma once

#include "core/colours.h"
#include "core/fixed_point.h"
#include "core/float_math.h"

#include <array>
#include <cstdint>

namespace qv {

// For i = 0..7 the angle (i + 1) x 45 degrees: its sine and cosine, and the
// unit normal of an ellipse whose first semi-axis is a quarter of its second
// (a flat link's section), all 16.16.
struct CylinderTables {
    std::array<int32_t, 8> sin{};
    std::array<int32_t, 8> cos{};
    std::array<int32_t, 8> flatNormalCos{};
    std::array<int32_t, 8> flatNormalSin{};
};
extern CylinderTables g_cylinderTables;

// Fills g_cylinderTables; run once at start-up, before any drawing.
void BuildCylinderTables();

// The highlight colour alone of a view-space normal (16.16) under the
// camera's sun and sky half vectors and light levels; alpha 255.
uint32_t ShineColourByNormal(const FixedVec3& normal);

// View identity and the main 3D batch opened with the plain white material.
void BeginLinkBatch();

// Pushes one closed cylinder between a and b (16.16, in the transform's source
// axes) into the open main 3D batch: eight sides when detailed, else four. A
// flat cylinder is an ellipse half the radius thick and twice it wide, its
// wide side along the source's y axis; one with almost no width along y is
// not drawn. An orthographic view draws it 1000 m deeper. The view matrix
// must be the identity.
void DrawCylinder(const FixedTransform& transform, const FixedVec3& a, const FixedVec3& b, float radius,
                  bool flat, bool detailed);

// Pushes an eight-sided disc of `radius` (16.16) facing the eye at `centre`
// (view space, 16.16) into the open main 3D batch, in one colour.
void DrawCameraDisc(const FixedVec3& centre, int32_t radius, uint32_t colour);

// Three fins from the transform's origin (car axes) drawn at `anchor`
// (16.16, world): x and y in colourA, z in colourB, one metre per `scale`
// units of the vector. The transform's translation is overwritten.
void DrawForceArrow(FixedTransform& transform, const FixedVec3& anchor, const FloatVec3& vector, float scale,
                    const RgbColour& colourA, const RgbColour& colourB);

// The triangle (p2, p1, root) after its three vertices.
void PushArrowTriangle(const FixedVec3& root, const FixedVec3& p1, const FixedVec3& p2, uint32_t colour);

} // namespace qv
