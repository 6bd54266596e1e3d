// Trackside cameras (object type 10), which the TV camera view films from.
//
// Record (after the common record): u32 camera flags, f32 height, heading,
// pitch, zoom; with camera flags bit 2 also f32 far distance, near zoom, near
// distance. Both zooms are clamped to 0.05..4 when read.
#pragma once

#include "world/world_object.h"

#include <cstdint>

namespace qv {

inline constexpr uint32_t kCameraFixedDirection = 0x01;
inline constexpr uint32_t kCameraNoDistanceZoom = 0x02;
inline constexpr uint32_t kCameraDistanceZoom = 0x04; // the near values are in the record
inline constexpr float kMinCameraZoom = 0.05f;
inline constexpr float kMaxCameraZoom = 4.0f;

class CameraObject : public WorldObject {
public:
    explicit CameraObject(const FixedVec3& position) : WorldObject(position) {}

    bool Read(DataFile& stream, int32_t version) override;
    // Writes the object's own record as Read takes it.
    void Write(DataFile& stream) const;
    void GetPlacement(FixedVec3& position, float& heading) const override;
    void SetPlacement(const FixedVec3& position, float heading) override;
    int32_t TypeId() const override { return WOT_CAMERA; }
    void UpdateBounds() override;

    bool HasFixedDirection() const { return (cameraFlags & kCameraFixedDirection) != 0; }
    bool HasNoDistanceZoom() const { return (cameraFlags & kCameraNoDistanceZoom) != 0; }
    bool HasDistanceZoom() const { return (cameraFlags & kCameraDistanceZoom) != 0; }
    // The zoom for a car d metres away: the near zoom within the near
    // distance, the zoom at and beyond the far distance, linear between.
    float ZoomAtDistance(float d) const;

    uint32_t cameraFlags = 0;
    float height = 0;  // metres
    float heading = 0; // radians
    float pitch = 0;   // radians
    float zoom = 1;    // at and beyond the far distance
    float farDistance = 100;
    float nearZoom = 1; // at and within the near distance
    float nearDistance = 10;
};

} // namespace qv
