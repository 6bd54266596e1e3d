/*
 * Loads, saves and builds the drawable of one reusable shape, which holds either an object model
 * or a revolved shape. Read fills the plain fields, then creates the one part that the kind byte
 * calls for; Write, GetName and BuildMesh go by which part exists, not by the kind. The drawable
 * is separate from that data: BuildMesh makes it on demand and FreeMesh drops it without touching
 * the shape.
 */
#include "world/object_shape.h"

#include "core/data_file.h"
#include "gfx/model_node.h"
#include "gfx/object_model.h"
#include "vehicle/revolved_shape.h"
#include "world/mesh_object.h"
#include "world/world_listener.h"
#include "world/world_units.h"

namespace qv {

// These four are defaulted here, not in the header, because destroying the unique_ptr members
// needs the full types that the header only declares.
ObjectShape::ObjectShape() = default;
ObjectShape::ObjectShape(ObjectShape&&) noexcept = default;
ObjectShape& ObjectShape::operator=(ObjectShape&&) noexcept = default;
ObjectShape::~ObjectShape() = default;

bool ObjectShape::Read(DataFile& stream, int32_t version) {
    // Freeing first means a shape that is read again never keeps the part of its earlier kind.
    Free();
    kind = static_cast<uint8_t>(ReadDataU8(stream));
    byte1 = static_cast<uint8_t>(ReadDataU8(stream));
    shapeFlags = static_cast<uint8_t>(ReadDataU8(stream));
    byte3 = static_cast<uint8_t>(ReadDataU8(stream));
    scale = ReadDataFloat(stream);
    stiffness = ReadDataFloat(stream);
    friction = ReadDataFloat(stream);
    damping = ReadDataFloat(stream);
    density = ReadDataFloat(stream);
    if (shapeFlags & kShapeExtraFloats) {
        // The two values are dropped but must still be read, or the fields after them would come
        // from the wrong bytes.
        ReadDataFloat(stream);
        ReadDataFloat(stream);
    }
    byte24 = static_cast<uint8_t>(ReadDataU8(stream));
    movable = static_cast<uint8_t>(ReadDataU8(stream));
    layoutOffer = static_cast<uint8_t>(ReadDataU8(stream));
    pitBox = static_cast<uint8_t>(ReadDataU8(stream));
    if (DataFileFailed(stream) || !IsWorldMetres(scale) || !IsFiniteFloat(stiffness) ||
        !IsFiniteFloat(friction) || !IsFiniteFloat(damping) || !IsFiniteFloat(density)) {
        return false;
    }

    // A shape of another kind has a record of unknown length.
    bool good = false;
    if (kind == SHAPE_OBJECT_MODEL) {
        model = std::make_unique<ObjectModel>();
        model->Init();
        good = model->Read(stream, version, true, 1, true, nullptr);
    } else if (kind == SHAPE_REVOLVED) {
        revolved = std::make_unique<RevolvedShape>();
        good = revolved->Read(stream, version);
    }
    if (!good || DataFileFailed(stream)) {
        // Drops a half-read part, so a refused shape has no name and nothing to build a drawable
        // from.
        Free();
        return false;
    }
    return true;
}

void ObjectShape::Write(DataFile& stream) const {
    for (uint8_t byte : {kind, byte1, shapeFlags, byte3}) WriteDataU8(stream, byte);
    for (float value : {scale, stiffness, friction, damping, density}) WriteDataFloat(stream, value);
    if (shapeFlags & kShapeExtraFloats) WriteDataZeros(stream, 8);
    for (uint8_t byte : {byte24, movable, layoutOffer, pitBox}) WriteDataU8(stream, byte);
    if (model) model->Write(stream, true);
    if (revolved) revolved->Write(stream);
}

std::string_view ObjectShape::GetName() const {
    if (model) return NameView(model->name);
    if (revolved) return revolved->Name();
    return {};
}

void ObjectShape::BuildMesh(const TrackMaterialTable& materials, bool fourIndicesPerCell) {
    // The old drawable goes first, so a shape with neither part ends up with none.
    FreeMesh();
    if (model) {
        drawable = std::make_unique<ModelNode>();
        GetWorldListener().LoadModelTextures(*model, false);
        BuildModelNode(*model, *drawable, 0, kNodeNoChildren, 0, scale, scale, ~0u);
    } else if (revolved) {
        const MeshLodLink link{-1, 0, 64 * kFixedOne, static_cast<uint16_t>(revolved->ringCount), 1};
        drawable = std::make_unique<ModelNode>();
        RevolvedMeshSource source;
        source.materials = &materials;
        source.fourIndicesPerCell = fourIndicesPerCell;
        revolved->BuildScaledMesh(*drawable, link, scale, source);
    }
}

void ObjectShape::FreeMesh() {
    drawable.reset();
}

void ObjectShape::Free() {
    FreeMesh();
    model.reset();
    revolved.reset();
}

} // namespace qv
