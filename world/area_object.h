// Areas (object type 7): a rectangle along a heading that marks a pit-lane
// speed limit, a camera area, or both.
//
// Record (after the common record): u32 area flags, u8 speed limit (km/h, 0 =
// none), three kept bytes, f32 heading, area value, half width, half length;
// with area flags bit 0 also i32 camera point x, y, z (16.16) and f32 camera value.
#pragma once

#include "world/world_object.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qv {

inline constexpr uint32_t kAreaCamera = 0x01;  // a camera point follows in the record
inline constexpr uint32_t kAreaLocated = 0x02; // the camera point lies on the path (SelectObjects)

class AreaObject : public WorldObject {
public:
    explicit AreaObject(const FixedVec3& position) : WorldObject(position) {}

    bool Read(DataFile& stream, int32_t version) override;
    // Writes the object's own record as Read takes it.
    void Write(DataFile& stream) const;
    void GetPlacement(FixedVec3& position, float& heading) const override;
    void SetPlacement(const FixedVec3& position, float heading) override;
    int32_t TypeId() const override { return WOT_AREA; }
    void UpdateBounds() override;

    // The point (16.16) lies inside the rectangle (strictly).
    bool Holds(int32_t px, int32_t py) const;
    bool IsCameraArea() const { return (areaFlags & kAreaCamera) != 0; }

    uint32_t areaFlags = 0;
    uint8_t speedLimit = 80; // km/h; 0 = not a speed-limit area
    std::array<uint8_t, 3> keptBytes{};
    float heading = 0;     // radians
    float areaValue = 0;   // kept
    float halfWidth = 5;   // metres across the heading
    float halfLength = 30; // metres along the heading
    float headingSin = 0;  // set by UpdateBounds
    float headingCos = 1;
    float halfDiagonalSquared = 0;
    FixedVec3 cameraPoint;           // where the trackside camera stands while the viewed car is inside
    float cameraValue = 0;           // kept
    int32_t band = 0;                // lateral band 0..7 of the camera point
    std::vector<uint8_t> visibility; // a follower's map 1 at the camera point, once located
};

} // namespace qv
