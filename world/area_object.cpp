/*
 * Keeps a rectangle on the ground, turned by a heading, and tests points against it. Read rejects
 * values outside the world, and Write puts the fields back in the order Read takes them.
 * UpdateBounds caches the heading's sine and cosine, which Holds relies on, so it has to run after
 * Read or SetPlacement and before Holds.
 */
#include "world/area_object.h"

#include "core/data_file.h"
#include "core/det_math.h"
#include "world/world_units.h"

#include <cmath>

namespace qv {

bool AreaObject::Read(DataFile& stream, int32_t /*version*/) {
    areaFlags = static_cast<uint32_t>(ReadDataI32(stream));
    speedLimit = static_cast<uint8_t>(ReadDataU8(stream));
    for (uint8_t& byte : keptBytes) byte = static_cast<uint8_t>(ReadDataU8(stream));
    heading = ReadDataFloat(stream);
    areaValue = ReadDataFloat(stream);
    halfWidth = ReadDataFloat(stream);
    halfLength = ReadDataFloat(stream);
    // Write makes the same test, so both agree on the record's length.
    if (IsCameraArea()) {
        ReadFixedVec(cameraPoint, stream);
        cameraValue = ReadDataFloat(stream);
    }
    return !DataFileFailed(stream) && IsWorldRadians(heading) && IsWorldMetres(halfWidth) &&
           IsWorldMetres(halfLength);
}

void AreaObject::Write(DataFile& stream) const {
    WriteDataU32(stream, areaFlags);
    WriteDataU8(stream, speedLimit);
    WriteDataBytes(stream, keptBytes.data(), keptBytes.size());
    WriteDataFloat(stream, heading);
    WriteDataFloat(stream, areaValue);
    WriteDataFloat(stream, halfWidth);
    WriteDataFloat(stream, halfLength);
    if (IsCameraArea()) {
        WriteFixedVec(cameraPoint, stream);
        WriteDataFloat(stream, cameraValue);
    }
}

void AreaObject::GetPlacement(FixedVec3& position, float& h) const {
    position = {x, y, 0};
    h = heading;
}

void AreaObject::SetPlacement(const FixedVec3& position, float h) {
    x = position.x;
    y = position.y;
    heading = h;
}

void AreaObject::UpdateBounds() {
    flags |= kObjectFlagBounds;
    SetPointBox();
    boundRadius = 0;
    boundCentre = {x, y, 0};
    headingSin = dmath::Sin(heading);
    headingCos = dmath::Cos(heading);
    halfDiagonalSquared = halfWidth * halfWidth + halfLength * halfLength;
}

bool AreaObject::Holds(int32_t px, int32_t py) const {
    // Widened to 64 bits because the difference of two 32-bit coordinates can overflow.
    const float dx = static_cast<float>(int64_t{px} - x) * kFixedToMetres;
    const float dy = static_cast<float>(int64_t{py} - y) * kFixedToMetres;
    // Turns the offset into the rectangle's own axes. With sine 0, cosine 1 and half sizes 5 and
    // 30, (4, 29) is inside and (5, 0) is not.
    return std::fabs(dy * headingSin + dx * headingCos) < halfWidth &&
           std::fabs(dy * headingCos - headingSin * dx) < halfLength;
}

} // namespace qv
