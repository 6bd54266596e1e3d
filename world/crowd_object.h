// Crowds (world object type 13): a straight row of spectators. The world file
// gives the row; after loading, the world fills it with human figures drawn
// from the race's random sequence so every machine builds the same crowd. The
// figures and their drawing come with the scene; this holds the record.
//
// Record (after the common object record): i32 kept, i32 pose kind (a bit
// number), f32 heading (radians), f32 length (metres), f32 start height,
// f32 end height (metres above the object's point), f32 start pose
// parameter, f32 end pose parameter.
//
// Main thread only.
#pragma once

#include "world/world_object.h"

#include <cstdint>

namespace qv {

class CrowdObject : public WorldObject {
public:
    explicit CrowdObject(const FixedVec3& position) : WorldObject(position) {}

    bool Read(DataFile& stream, int32_t version) override;
    // Writes the object's own record as Read takes it.
    void Write(DataFile& stream) const;
    void GetPlacement(FixedVec3& position, float& heading) const override;
    void SetPlacement(const FixedVec3& position, float heading) override;
    int32_t TypeId() const override { return WOT_CROWD; }
    // A sphere round the row, one metre larger.
    void UpdateBounds() override;

    int32_t keptValue = 0;
    int32_t poseKind = 0; // a figure's pose must have this bit (mod 32) in its mask
    float heading = 0;    // radians: the row's direction
    float length = 5;     // metres
    float startHeight = 0;
    float endHeight = 0;
    float startPose = 0.5f;
    float endPose = 0.5f;
};

} // namespace qv
