/*
 * Holds a trackside camera's place, direction and zoom, and works out the zoom for a car's
 * distance. Read and Write share one record layout whose last three fields depend on the flags;
 * ZoomAtDistance uses those fields, or their defaults when the record had none.
 */
#include "world/camera_object.h"

#include "core/data_file.h"
#include "world/world_units.h"

namespace qv {

bool CameraObject::Read(DataFile& stream, int32_t /*version*/) {
    cameraFlags = static_cast<uint32_t>(ReadDataI32(stream));
    height = ReadDataFloat(stream);
    heading = ReadDataFloat(stream);
    pitch = ReadDataFloat(stream);
    zoom = ReadDataFloatClamped(stream, kMinCameraZoom, kMaxCameraZoom);
    if (HasDistanceZoom()) {
        farDistance = ReadDataFloat(stream);
        nearZoom = ReadDataFloatClamped(stream, kMinCameraZoom, kMaxCameraZoom);
        nearDistance = ReadDataFloat(stream);
    }
    return !DataFileFailed(stream) && IsWorldMetres(height) && IsWorldRadians(heading) &&
           IsWorldRadians(pitch) && IsWorldMetres(farDistance) && IsWorldMetres(nearDistance);
}

void CameraObject::Write(DataFile& stream) const {
    WriteDataU32(stream, cameraFlags);
    WriteDataFloat(stream, height);
    WriteDataFloat(stream, heading);
    WriteDataFloat(stream, pitch);
    WriteDataFloat(stream, zoom);
    if (HasDistanceZoom()) {
        WriteDataFloat(stream, farDistance);
        WriteDataFloat(stream, nearZoom);
        WriteDataFloat(stream, nearDistance);
    }
}

void CameraObject::GetPlacement(FixedVec3& position, float& h) const {
    position = {x, y, 0};
    h = heading;
}

void CameraObject::SetPlacement(const FixedVec3& position, float h) {
    x = position.x;
    y = position.y;
    heading = h;
}

void CameraObject::UpdateBounds() {
    flags |= kObjectFlagBounds;
    SetPointBox();
    boundRadius = 0;
}

// Past both tests nearDistance <= d < farDistance holds, so the divisor is above 0 even if a
// record has both distances equal. With zoom 3, near zoom 1 and distances 10 and 100, d = 55 gives
// 1 + 45 / 90 * 2 = 2.
float CameraObject::ZoomAtDistance(float d) const {
    if (d >= farDistance) return zoom;
    if (d < nearDistance) return nearZoom;
    return nearZoom + (d - nearDistance) / (farDistance - nearDistance) * (zoom - nearZoom);
}

} // namespace qv
