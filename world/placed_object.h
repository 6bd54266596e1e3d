// Placed objects (world object type 4): one object shape of the world put at a
// position with a heading, pitch, roll and height. Cones, tyres, barriers,
// marker posts, start lights and whatever else the track file or a layout
// places. They also carry the markers that layouts and the world's start
// selection read: start positions, checkpoints and start lights.
//
// A placed object builds its LOD meshes from its shape: a revolved shape
// through the revolved-mesh builder, a model as a lit mesh of one level. The object of a movable shape owns a rigid body that cars knock
// about: the world gives it one when it builds its movers, and the physics
// puts a knocked object back in place with a fresh body.
//
// Placed object record (after the common object record):
//   f32 heading, f32 pitch, f32 roll (radians), f32 height (metres),
//   i32 flags, i16 shape index (-1 none), u8 marker number, u8 marker width.
//
// Main thread only.
#pragma once

#include "vehicle/rigid_body.h"
#include "world/mesh_object.h"

#include <cstdint>
#include <memory>

namespace qv {

struct ObjectShape;

// Placed object flags.
inline constexpr uint32_t kPlacedInMemory = 0x0008; // made by the program, not read from a file
inline constexpr uint32_t kPlacedStartLight = 0x0020;
inline constexpr uint32_t kPlacedStartPosition = 0x0040; // a start-position marker
inline constexpr uint32_t kPlacedSelection1 = 0x0080;    // belongs to the world's start selection
inline constexpr uint32_t kPlacedCheckpoint = 0x0100;    // a checkpoint marker
inline constexpr uint32_t kPlacedSelection2 = 0x0200;    // belongs to the world's start selection

inline constexpr int32_t kNoShape = -1;
// Bounds of placed objects: LOD distances are limited to a multiple of the
// radius, and the radius counts up to 64 m for it.
inline constexpr int32_t kMaxLodRadius = 64 * kFixedOne;
inline constexpr int32_t kMinRevolvedRings = 5;
inline constexpr int32_t kMinFarRings = 3;

class PlacedObject : public MeshWorldObject {
public:
    explicit PlacedObject(const FixedVec3& position) : MeshWorldObject(position) {}

    bool Read(DataFile& stream, int32_t version) override;
    // Writes the object's own record as Read takes it.
    void Write(DataFile& stream) const;
    void GetPlacement(FixedVec3& position, float& heading) const override;
    void SetPlacement(const FixedVec3& position, float heading) override;
    int32_t TypeId() const override { return WOT_PLACED; }
    void UpdateBounds() override;
    // The mesh of one LOD (kBuildDrawable), valid from 0.95 x the previous
    // LOD's limit to 1.05 x its own. Objects of a revolved shape with a
    // blended section material are drawn in the alpha pass (every mode sets
    // that); those of a model with a blended group too, first when the
    // shape's flags say so. Without a shape nothing is built.
    void BuildMesh(int32_t lod, int32_t mode) override;
    // Start lights change colour: they keep meshes of their own.
    bool KeptSeparate() const override { return (placedFlags & kPlacedStartLight) != 0; }
    // Takes the world's shape table. False when the shape index names no shape.
    bool LinkObjects(World& world, int32_t selfIndex) override;

    // Gives the object a shape of `world` (layouts place objects this way).
    // False, leaving it unchanged, when the index names no shape.
    bool SetShape(World& world, int32_t index);
    // Drops the shape, what was built from it and the body, then recomputes the bounds.
    void ClearShape();
    // The object's shape, or null.
    const ObjectShape* Shape() const;

    // The placement: Rz(heading) x Rx(pitch) x Ry(roll) from angles truncated
    // to 16 bits, each element scaled by the shape's scale (1 without a
    // shape), at (x, y, height).
    FixedTransform PlacementTransform() const;

    // Gives the object of a movable shape a resting body at its placement,
    // built from the shape's collision mesh (at most 24 points and 42
    // triangles). A mesh that cannot be built or would not give a usable
    // mass leaves the object static and shows why: the shape's name and the
    // builder's status text.
    void CreateBody();
    void FreeBody();
    // Draws the moving object from its body's pose with the shape's drawable
    // (built when first needed). The scene's (scene/world_object_drawing.cpp).
    void DrawBody();
    // Objects from a file keep only the low flag bits; the mesh goes.
    void ApplyShapeFlags();

    int16_t shape = kNoShape; // index into the world's shape table
    uint8_t markerNumber = 0; // start position 1..32, or timing line 0..3 of a checkpoint
    uint8_t markerWidth = 0;  // metres, 0..15
    float heading = 0;        // radians about the vertical axis
    float pitch = 0;          // radians about the object's x axis
    float roll = 0;           // radians about the object's y axis
    float height = 0;         // metres above the world's zero level
    uint32_t placedFlags = kPlacedInMemory;
    std::unique_ptr<RigidBody> body; // while the object has one

private:
    ObjectShape* MutableShape() const;
    void BoundModel(const ObjectShape& shapeRecord, FixedVec3& localCentre);
    void BoundRevolved(ObjectShape& shapeRecord, FixedVec3& localCentre);

    World* world_ = nullptr;
};

} // namespace qv
