/*
 * Places spectator figures along a sloping row. Read takes the row's heading, length, heights and
 * pose values, and Build turns them into figures with finished world transforms. Build therefore
 * has to run again after SetPlacement or a change to the row. The caller's random state passes
 * through Build and moves on by one draw per place, filled or not.
 */
#include "world/crowd_object.h"

#include "core/data_file.h"
#include "world/figure_models.h"
#include "world/race_random.h"
#include "world/world_units.h"

#include <algorithm>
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
    // The order has to match the reads in Read.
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
    // Takes the whole rise, though the ends lie half of it from the centre, and adds 1 m: length 6
    // and rise 4 give 5 + 1 = 6 m.
    boundRadius = RoundToInt((std::sqrt(halfLength * halfLength + rise * rise) + 1) * 65536.0f);
}

void CrowdObject::Build(float density, const FigureModelTable& table, uint16_t& random) {
    figures.clear();
    const int32_t places =
        static_cast<int32_t>(std::clamp(length / kCrowdPlaceSpacing, 0.0f, float{kMaxCrowdPlaces}));
    // A percentage: density 0.25 gives 25, so draws with a remainder of 0 to 24 fill the place.
    const int32_t share = RoundToInt(density * 100.0f);
    bool anyModel = false;
    // Without a crowd model no place is filled, which also keeps the remainder by modelCount below
    // from dividing by 0.
    for (const FigureModel& model : table.models) anyModel = anyModel || (model.flags & kFigureModelCrowd);
    FixedMat3 turn;
    FixedRotationZ(turn, RadiansToAngle(heading));
    const float spacing = places > 0 ? length / static_cast<float>(places) : 0;
    const auto modelCount = static_cast<int32_t>(table.models.size());
    for (int32_t i = 0; i < places; ++i) {
        random = NextRandomState(random);
        if (random % 100 >= share || !anyModel) continue;
        // The figure's own draws are taken back after it: every place's
        // decision falls on the same draw whatever the figures before it took.
        const uint16_t decided = random;
        uint16_t s = random;
        CrowdFigure figure;
        figure.place = i;
        // The middle of place i, measured from the row's centre: 5 places on 10 m are 2 m apart
        // and the first is at -4. There f is 0.1, so heights 0 to 2 give 0.2.
        const float offset = static_cast<float>(i) * spacing - length / 2 + spacing / 2;
        const float f = (static_cast<float>(i) + 0.5f) / static_cast<float>(places);
        const float z = startHeight + f * (endHeight - startHeight);
        const float q = startPose + f * (endPose - startPose);
        figure.model = -1;
        // Draws until a crowd model comes up; the limit ends the search, and the place then stays
        // empty.
        for (int32_t draw = 0; draw < kMostFigureDraws && figure.model < 0; ++draw) {
            s = NextRandomState(s);
            const int32_t m = s % modelCount;
            if (table.models[static_cast<size_t>(m)].flags & kFigureModelCrowd) figure.model = m;
        }
        if (figure.model >= 0) {
            const FigureModel& model = table.models[static_cast<size_t>(figure.model)];
            s = NextRandomState(s);
            // The remainder runs from -100 to 100, so the scale varies by up to 0.1 either way:
            // base 1 gives 0.9 to 1.1.
            figure.scale = model.baseScale + static_cast<float>(s % 201 - 100) * 0.1f * 0.01f;
            figure.poseValue = q / figure.scale;
            const auto poseCount = static_cast<int32_t>(model.poses.size());
            // A model without poses is placed at once, which also avoids a remainder by 0.
            bool placed = poseCount == 0;
            for (int32_t draw = 0; draw < kMostFigureDraws && !placed; ++draw) {
                s = NextRandomState(s);
                const int32_t p = s % poseCount;
                const FigurePose& pose = model.poses[static_cast<size_t>(p)];
                // The mask has one bit per pose kind. & 31 keeps the shift within 32 bits, so kind
                // 33 tests bit 1.
                if (!(pose.mask & (1u << (poseKind & 31)))) continue;
                if (pose.kind == kFigurePoseFixed ||
                    (pose.low < figure.poseValue && figure.poseValue < pose.high)) {
                    figure.pose = p;
                    placed = true;
                }
            }
            if (placed) {
                // The offset runs along the row's own x axis and is turned with it; the height is
                // unaffected by a turn about z. The scale goes into the matrix alone, so it does
                // not move the figure.
                const FixedVec3 local{RoundToInt(offset * 65536.0f), 0, RoundToInt(z * 65536.0f)};
                const FixedTransform row{turn, {x, y, 0}};
                TransformFixedPoint(row, local, figure.transform.position);
                FixedMat3 size;
                SetFixedMat3Scale(size, RoundToInt(figure.scale * 65536.0f));
                MulFixedMat3(size, turn, figure.transform.matrix);
                figures.push_back(figure);
            }
        }
        random = decided;
    }
}

} // namespace qv
