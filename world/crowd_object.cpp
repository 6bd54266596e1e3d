#include "world/crowd_object.h"

#include "core/data_file.h"
#include "world/world_units.h"

#include <cmath>

namespace qv {

bool CrowdObject::Read(DataFile& stream, int32_t /*version*/) {
    keptValue = ReadDataI32(stream);
    poseKind = ReadDataI32(stream);
    heading = ReadDataFloat(stream);
    length = ReadDataFloat(stream);
    startHeight = ReadDataFloat(stream);
    endHeight = ReadDataFloat(stream);
    startPose = ReadDataFloat(stream);
    endPose = ReadDataFloat(stream);
    // A row within the world also bounds the places filled with figures.
    return !DataFileFailed(stream) && IsWorldRadians(heading) && IsWorldMetres(length) &&
           IsWorldMetres(startHeight) && IsWorldMetres(endHeight) && IsFiniteFloat(startPose) &&
           IsFiniteFloat(endPose);
}

void CrowdObject::Write(DataFile& stream) const {
    WriteDataU32(stream, static_cast<uint32_t>(keptValue));
    WriteDataU32(stream, static_cast<uint32_t>(poseKind));
    for (const float value : {heading, length, startHeight, endHeight, startPose, endPose})
        WriteDataFloat(stream, value);
}

void CrowdObject::GetPlacement(FixedVec3& position, float& headingOut) const {
    position = {x, y, 0};
    headingOut = heading;
}

void CrowdObject::SetPlacement(const FixedVec3& position, float newHeading) {
    x = position.x;
    y = position.y;
    heading = newHeading;
}

void CrowdObject::UpdateBounds() {
    flags |= kObjectFlagBounds;
    SetPointBox();
    boundCentre = {x, y, RoundToInt((startHeight + endHeight) * 32768.0f)};
    const float halfLength = length / 2;
    const float rise = std::fabs(endHeight - startHeight);
    boundRadius = RoundToInt((std::sqrt(halfLength * halfLength + rise * rise) + 1) * 65536.0f);
}

} // namespace qv
