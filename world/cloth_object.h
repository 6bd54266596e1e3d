// Cloth (world object type 14): a flag or banner hanging from a pole, a small
// spring network moved by gravity and the wind: 4 rows of 5 grid points
// (column 0 at the pole, never moving) and a centre point in each of the 12
// cells. The scene's drawing simulates it (Simulate) for the race steps since
// it was last drawn, at most 4, and draws the grid.
//
// Record (after the common object record): i32 flags (bit 0 one-sided),
// f32 top (metres above the ground point), f32 width (made 1..4 m), f32 height
// (made 0.5..3 m; a wider sheet keeps its shape), i16 material, i16 unused.
//
// Main thread only.
#pragma once

#include "core/float_math.h"
#include "world/world_object.h"

#include <array>

#include <cstdint>

namespace qv {

inline constexpr int32_t kClothOneSided = 0x01;
inline constexpr float kMinClothWidth = 1;
inline constexpr float kMaxClothWidth = 4;
inline constexpr float kMinClothHeight = 0.5f;
inline constexpr float kMaxClothHeight = 3;

inline constexpr int32_t kClothRows = 4;
inline constexpr int32_t kClothColumns = 5;
inline constexpr int32_t kClothGridPoints = kClothRows * kClothColumns;
inline constexpr int32_t kClothPoints = kClothGridPoints + (kClothRows - 1) * (kClothColumns - 1);
inline constexpr int32_t kMaxClothSteps = 4;

struct ClothPoint {
    bool movable = false;
    FixedVec3 position;
    FloatVec3 normal;
    FloatVec3 velocity; // m/s
    FloatVec3 force;    // N
};

class ClothObject : public WorldObject {
public:
    explicit ClothObject(const FixedVec3& position) : WorldObject(position) {}

    bool Read(DataFile& stream, int32_t version) override;
    // Writes the object's own record as Read takes it.
    void Write(DataFile& stream) const;
    int32_t TypeId() const override { return WOT_CLOTH; }
    // The bounds, then the points rebuilt hanging flat from the pole.
    void UpdateBounds() override;
    // The steps since the last race step byte simulated (mod 256, at most 4).
    void Simulate(uint8_t raceStepByte);
    // One 10 ms step in the world's wind.
    void Step();
    // Simulates the steps since the last draw and draws the sheet, front and
    // (unless one-sided) back, in the material's texture rectangle
    // (scene/scenery_drawing.cpp). Not in the mirror, nor without wind.
    void Draw(const World& world);
    void RebuildPoints();
    // Grid point (row, column), and the centre point of the cell above and left of it.
    ClothPoint& Grid(int32_t row, int32_t column) {
        return points[static_cast<size_t>(row * kClothColumns + column)];
    }
    ClothPoint& Centre(int32_t row, int32_t column) {
        return points[static_cast<size_t>(kClothGridPoints + (row - 1) * (kClothColumns - 1) + column - 1)];
    }
    float PointMass() const { return width * height / 32; }

    // False when the material is not in the world's table.
    bool LinkObjects(World& world, int32_t selfIndex) override;

    int32_t clothFlags = 0;
    float top = 2;   // metres: the sheet's upper edge above the ground point
    float width = 2; // metres
    float height = 1.5f;
    uint16_t material = 0; // index into the world's material table
    uint8_t lastStep = 0;  // low byte of the race step it was last simulated at
    std::array<ClothPoint, kClothPoints> points{};
};

} // namespace qv
