// The start grid (object type 15): generates the start places, in rows of
// staggered columns behind the front row, straight or bending along a curve.
//
// Record (after the common record): u32 grid flags, u8 columns, u8 rows, u8
// straight rows, u8 spare, f32 heading, height, width, row spacing, stagger;
// with grid flags bit 1 also i32 curve end x, y (16.16) and f32 curve end
// heading. A grid has at least one column and one row.
#pragma once

#include "core/cubic_curve.h"
#include "world/world_object.h"

#include <cstdint>

namespace qv {

inline constexpr uint32_t kGridRightToLeft = 0x01; // columns run from right to left
inline constexpr uint32_t kGridCurved = 0x02;

class StartGridObject : public WorldObject {
public:
    explicit StartGridObject(const FixedVec3& position) : WorldObject(position) {}

    bool Read(DataFile& stream, int32_t version) override;
    // Writes the object's own record as Read takes it.
    void Write(DataFile& stream) const;
    void GetPlacement(FixedVec3& position, float& heading) const override;
    void SetPlacement(const FixedVec3& position, float heading) override;
    int32_t TypeId() const override { return WOT_START_GRID; }
    // The point box, the forward direction and the curve the rear rows follow.
    void UpdateBounds() override;

    int32_t PlaceCount() const { return columns * rows; }
    // Place n (from 0): position (z = 0) and heading in radians.
    void GetPlace(int32_t n, FixedVec3& position, float& placeHeading) const;

    uint32_t gridFlags = 0;
    uint8_t columns = 2; // places per row
    uint8_t rows = 16;
    uint8_t straightRows = 0; // curved grid: rows before the curve
    float heading = 0;        // of the front row, radians
    float height = 0;         // kept
    float width = 10;         // between the outermost columns, metres
    float rowSpacing = 16;    // metres
    float stagger = 8;        // each further column stands this much further back, metres
    int32_t curveEndX = 0;    // far end of a curved grid, 16.16
    int32_t curveEndY = 0;
    float curveEndHeading = 0;
    FixedCubic xCurve; // the centre line beyond the straight part, from the far end (t = 0)
    FixedCubic yCurve;
    FixedVec3 forward;        // (-sin h, cos h, 0), 16.16
    int32_t straightEndX = 0; // where the curve begins
    int32_t straightEndY = 0;
};

} // namespace qv
