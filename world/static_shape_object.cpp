#include "world/static_shape_object.h"

#include "core/data_file.h"
#include "gfx/object_model.h"
#include "world/world.h"
#include "world/world_units.h"

namespace qv {

bool StaticShapeObject::Read(DataFile& stream, int32_t /*version*/) {
    height = ReadDataFloat(stream);
    keptValue = ReadDataI32(stream);
    shape = ReadDataI32(stream);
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
}

} // namespace qv
