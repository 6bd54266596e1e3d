// Cloth (world object type 14): a flag or banner hanging from a pole, a small
// spring network moved by gravity and the wind. Its simulation and drawing
// come with the scene; this holds the record and the bounds.
//
// Record (after the common object record): i32 flags (bit 0 one-sided),
// f32 top (metres above the ground point), f32 width (made 1..4 m), f32 height
// (made 0.5..3 m; a wider sheet keeps its shape), i16 material, i16 unused.
//
// Main thread only.
#pragma once

#include "world/world_object.h"

#include <cstdint>

namespace qv {

inline constexpr int32_t kClothOneSided = 0x01;
inline constexpr float kMinClothWidth = 1;
inline constexpr float kMaxClothWidth = 4;
inline constexpr float kMinClothHeight = 0.5f;
inline constexpr float kMaxClothHeight = 3;

class ClothObject : public WorldObject {
public:
    explicit ClothObject(const FixedVec3& position) : WorldObject(position) {}

    bool Read(DataFile& stream, int32_t version) override;
    // Writes the object's own record as Read takes it.
    void Write(DataFile& stream) const;
    int32_t TypeId() const override { return WOT_CLOTH; }
    void UpdateBounds() override;
    // False when the material is not in the world's table.
    bool LinkObjects(World& world, int32_t selfIndex) override;

    int32_t clothFlags = 0;
    float top = 2;   // metres: the sheet's upper edge above the ground point
    float width = 2; // metres
    float height = 1.5f;
    uint16_t material = 0; // index into the world's material table
    uint8_t lastStep = 0;  // low byte of the race step it was last simulated at
};

} // namespace qv
