// Human figures (object type 6) that stand beside the track. Their pose and
// drawing belong to the scene and come with it.
//
// Record (after the common record): u32 figure flags, f32 heading, f32 height.
#pragma once

#include "world/world_object.h"

#include <cstdint>

namespace qv {

inline constexpr int32_t kFigureBoundRadius = 2 * kFixedOne; // 2 m

class HumanFigureObject : public WorldObject {
public:
    explicit HumanFigureObject(const FixedVec3& position) : WorldObject(position) {}

    bool Read(DataFile& stream, int32_t version) override;
    // Writes the object's own record as Read takes it.
    void Write(DataFile& stream) const;
    void GetPlacement(FixedVec3& position, float& heading) const override;
    void SetPlacement(const FixedVec3& position, float heading) override;
    int32_t TypeId() const override { return WOT_HUMAN_FIGURE; }
    void UpdateBounds() override;

    uint32_t figureFlags = 0; // kept
    float heading = 0;        // radians
    float height = 0;         // metres: the figure's base height
};

} // namespace qv
