/*
 * Loads, saves and places a standing figure. Read and Write share one field order, and
 * CreateFigure later turns the ground position, heading and height into a transform and draws a
 * skin. Height lives apart from the point, so GetPlacement gives z as 0 and SetPlacement ignores
 * it.
 */
#include "world/human_figure_object.h"

#include "core/data_file.h"
#include "world/figure_models.h"
#include "world/race_random.h"
#include "world/world_units.h"

namespace qv {

bool HumanFigureObject::Read(DataFile& stream, int32_t /*version*/) {
    figureFlags = static_cast<uint32_t>(ReadDataI32(stream));
    heading = ReadDataFloat(stream);
    height = ReadDataFloat(stream);
    // The fields have already been overwritten when this fails, so a refused object must not be
    // used.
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

void HumanFigureObject::CreateFigure(const std::vector<uint32_t>& skins, uint16_t& random) {
    FixedRotationZ(transform.matrix, RadiansToAngle(heading));
    transform.position = {x, y, MetresToFixed(height)};
    skin = 0;
    if (!skins.empty()) {
        const auto count = static_cast<uint32_t>(skins.size());
        int32_t found = -1;
        for (int32_t draw = 0; draw < kMostFigureDraws && found < 0; ++draw) {
            // Rejected draws advance the state too, so the skin flags affect what later figures
            // draw. With 5 skins, state 13 tries skin 3.
            random = NextRandomState(random);
            if (skins[random % count] & kFigureSkinUsable) found = static_cast<int32_t>(random % count);
        }
        for (uint32_t k = 0; k < count && found < 0; ++k) {
            if (skins[k] & kFigureSkinUsable) found = static_cast<int32_t>(k);
        }
        skin = found < 0 ? 0 : found;
    }
    posed = true;
}

} // namespace qv
