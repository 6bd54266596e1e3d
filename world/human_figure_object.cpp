#include "world/human_figure_object.h"

#include "core/data_file.h"
#include "world/world_units.h"

namespace qv {

bool HumanFigureObject::Read(DataFile& stream, int32_t /*version*/) {
    figureFlags = static_cast<uint32_t>(ReadDataI32(stream));
    heading = ReadDataFloat(stream);
    height = ReadDataFloat(stream);
    return !DataFileFailed(stream) && IsWorldRadians(heading) && IsWorldMetres(height);
}

void HumanFigureObject::Write(DataFile& stream) const {
    WriteDataU32(stream, figureFlags);
    WriteDataFloat(stream, heading);
    WriteDataFloat(stream, height);
}

void HumanFigureObject::GetPlacement(FixedVec3& position, float& h) const {
    position = {x, y, 0};
    h = heading;
}

void HumanFigureObject::SetPlacement(const FixedVec3& position, float h) {
    x = position.x;
    y = position.y;
    heading = h;
}

void HumanFigureObject::UpdateBounds() {
    flags |= kObjectFlagBounds;
    SetPointBox();
    boundRadius = kFigureBoundRadius;
    boundCentre = {x, y, MetresToFixed(height)};
}

} // namespace qv
