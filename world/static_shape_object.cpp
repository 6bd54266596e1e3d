/*
 * Loads a static shape, ties it to the world, and keeps the transform, bounds and rotor phase that
 * its drawing uses. Read checks the shape index only for being at least -1; LinkObjects checks it
 * against the world and stores the pointer UpdateBounds looks the shape up through, so bounds
 * taken before linking stay a point. UpdateBounds also resets the transform, whose rotation
 * FaceWind then replaces.
 */
#include "world/static_shape_object.h"

#include "core/data_file.h"
#include "core/game_clock.h"
#include "gfx/model_node.h"
#include "gfx/object_model.h"
#include "world/wind.h"
#include "world/world.h"
#include "world/world_units.h"

#include <algorithm>

namespace qv {

StaticShapeObject::StaticShapeObject(const FixedVec3& position) : WorldObject(position) {}

// Defined here, where the full ModelNode is included, because the unique_ptr cannot delete an
// incomplete type.
StaticShapeObject::~StaticShapeObject() = default;

void StaticShapeObject::FreeMesh() {
    node.reset();
}

bool StaticShapeObject::Read(DataFile& stream, int32_t /*version*/) {
    height = ReadDataFloat(stream);
    keptValue = ReadDataI32(stream);
    shape = ReadDataI32(stream);
    if (shape != -1) FreeMesh();
    return !DataFileFailed(stream) && IsWorldMetres(height) && shape >= -1;
}

bool StaticShapeObject::LinkObjects(World& world, int32_t /*selfIndex*/) {
    if (shape != -1 && !world.Shape(shape)) return false;
    world_ = &world;
    return true;
}

void StaticShapeObject::Write(DataFile& stream) const {
    WriteDataFloat(stream, height);
    WriteDataU32(stream, static_cast<uint32_t>(keptValue));
    WriteDataU32(stream, static_cast<uint32_t>(shape));
}

void StaticShapeObject::UpdateBounds() {
    SetPointBox();
    boundRadius = 0;
    boundCentre = {};
    const ObjectShape* record = world_ ? world_->Shape(shape) : nullptr;
    if (!record || record->kind != SHAPE_OBJECT_MODEL || !record->model) return;
    transform = {kIdentityFixedMat3, {x, y, MetresToFixed(height)}};
    FixedVec3 localCentre;
    record->model->ComputeBoundingSphere(localCentre, boundRadius);
    TransformFixedPoint(transform, localCentre, boundCentre);
    // Only shapes with an object model get this far and advance the shared seed.
    g_gameClock.seed = NextFrameSeed(g_gameClock.seed);
    rotorPhase = static_cast<uint16_t>(g_gameClock.seed);
}

void StaticShapeObject::FaceWind() {
    FixedRotationZ(transform.matrix, RadiansToAngle(g_wind.direction));
}

void StaticShapeObject::TurnRotor(uint8_t raceStepByte) {
    constexpr int32_t kMostSteps = 4;
    constexpr float kRotorRate = 69.568099f; // phase units per step and m/s of wind
    // The byte difference wraps, so 250 to 2 counts as 8 steps, held at 4. lastStep still takes
    // the new byte, so the excess is dropped, not caught up later.
    const int32_t steps = std::min<int32_t>(static_cast<uint8_t>(raceStepByte - lastStep), kMostSteps);
    lastStep = raceStepByte;
    rotorPhase = static_cast<uint16_t>(rotorPhase -
                                       RoundToInt(g_wind.strength * kRotorRate * static_cast<float>(steps)));
}

} // namespace qv
