// Human figures (object type 6) that stand beside the track. When figure
// graphics are built the figure takes its place, turn and a skin of the
// figure body (a random one among those a track figure may wear, drawn from
// the figures' random sequence: after 64 draws the first such skin, else the
// body's first); the posed body and its drawing are the scene's.
//
// Record (after the common record): u32 figure flags, f32 heading, f32 height.
#pragma once

#include "world/world_object.h"

#include <cstdint>
#include <vector>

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
    // Places the figure and picks its skin from the body's skin flags.
    void CreateFigure(const std::vector<uint32_t>& skins, uint16_t& random);
    void FreeFigure() { posed = false; }
    // The figure in its skin and the world's figure pose 0 (the scene's,
    // scene/figure_graphics.cpp).
    void Draw();

    uint32_t figureFlags = 0; // kept
    float heading = 0;        // radians
    float height = 0;         // metres: the figure's base height
    bool posed = false;       // the figure was created
    FixedTransform transform; // its place and turn
    int32_t skin = 0;
};

} // namespace qv
