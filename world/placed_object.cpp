/*
 * Turns a placed object's record into the bounds and meshes the world uses. Read fills the fields,
 * and LinkObjects or SetShape stores the world pointer; before that the shape lookup gives null
 * and the object behaves as if it had no shape. UpdateBounds has to run before BuildMesh, because
 * it fills the distances and ring counts that BuildMesh reads. Both work from PlacementTransform,
 * so angles, height and the shape's scale reach bounds and mesh alike. Meshes are built with the
 * placement applied, which is why SetPlacement drops them.
 */
#include "world/placed_object.h"

#include "core/data_file.h"
#include "gfx/lit_mesh.h"
#include "gfx/model_node.h"
#include "gfx/object_model.h"
#include "vehicle/revolved_shape.h"
#include "world/world.h"
#include "world/world_listener.h"
#include "world/world_units.h"

#include <algorithm>
#include <cmath>

namespace qv {

bool PlacedObject::Read(DataFile& stream, int32_t /*version*/) {
    heading = ReadDataFloat(stream);
    pitch = ReadDataFloat(stream);
    roll = ReadDataFloat(stream);
    height = ReadDataFloat(stream);
    placedFlags = static_cast<uint32_t>(ReadDataI32(stream));
    shape = static_cast<int16_t>(ReadDataI16(stream));
    markerNumber = static_cast<uint8_t>(ReadDataU8(stream));
    markerWidth = static_cast<uint8_t>(ReadDataU8(stream));
    // The fields are already overwritten when this returns false. Shape -1 passes and -2 fails;
    // whether a larger index exists is tested in LinkObjects, where the world is known.
    if (DataFileFailed(stream) || !IsWorldRadians(heading) || !IsWorldRadians(pitch) ||
        !IsWorldRadians(roll) || !IsWorldMetres(height) || shape < kNoShape) {
        return false;
    }
    ApplyShapeFlags();
    return true;
}

// Clears the flag bits from 16 up: 0x12340040 becomes 0x0040. An object made in memory or without
// a shape keeps its flags and mesh.
void PlacedObject::ApplyShapeFlags() {
    if ((placedFlags & kPlacedInMemory) || shape == kNoShape) return;
    placedFlags &= 0xFFF7;
    FreeMesh();
}

void PlacedObject::Write(DataFile& stream) const {
    WriteDataFloat(stream, heading);
    WriteDataFloat(stream, pitch);
    WriteDataFloat(stream, roll);
    WriteDataFloat(stream, height);
    WriteDataU32(stream, placedFlags);
    // A shape of -1 goes out as 0xFFFF, and Read's cast to int16_t turns it back into -1.
    WriteDataU16(stream, static_cast<uint16_t>(shape));
    WriteDataU8(stream, markerNumber);
    WriteDataU8(stream, markerWidth);
}

bool PlacedObject::LinkObjects(World& world, int32_t /*selfIndex*/) {
    if (shape != kNoShape && !world.Shape(shape)) return false;
    world_ = &world;
    return true;
}

bool PlacedObject::SetShape(World& world, int32_t index) {
    if (index != kNoShape && !world.Shape(index)) return false;
    world_ = &world;
    shape = static_cast<int16_t>(index);
    return true;
}

void PlacedObject::ClearShape() {
    if (shape == kNoShape) return;
    // The index goes first, so a shape lookup made during the release already gives null.
    shape = kNoShape;
    ReleaseGraphics(true);
    FreeBody();
}

// Gives a pointer into the world's table, not a copy, so a change made through it reaches all
// objects of that shape. An index outside the table gives null.
ObjectShape* PlacedObject::MutableShape() const {
    if (!world_ || shape < 0 || shape >= static_cast<int32_t>(world_->shapes.size())) return nullptr;
    return &world_->shapes[static_cast<size_t>(shape)];
}

const ObjectShape* PlacedObject::Shape() const {
    return MutableShape();
}

void PlacedObject::GetPlacement(FixedVec3& position, float& headingOut) const {
    position = {x, y, 0};
    headingOut = heading;
}

// Position z is ignored, because the object's own height supplies it in PlacementTransform.
void PlacedObject::SetPlacement(const FixedVec3& position, float newHeading) {
    x = position.x;
    y = position.y;
    heading = newHeading;
    FreeMesh();
}

FixedTransform PlacedObject::PlacementTransform() const {
    FixedTransform placement;
    FixedRotationZXY(placement.matrix, RadiansToAngle(heading), RadiansToAngle(pitch), RadiansToAngle(roll));
    const ObjectShape* record = Shape();
    const float scale = record ? record->scale : 1.0f;
    for (auto& row : placement.matrix.m) {
        // The scale goes into the matrix itself: with scale 2 an element of 65536 becomes 131072.
        for (int32_t& element : row) element = RoundToInt(static_cast<float>(element) * scale);
    }
    placement.position = {x, y, MetresToFixed(height)};
    return placement;
}

void PlacedObject::UpdateBounds() {
    SetPointBox();
    ObjectShape* record = MutableShape();
    FixedVec3 localCentre;
    if (record && record->kind == SHAPE_OBJECT_MODEL && record->model) {
        BoundModel(*record, localCentre);
    } else if (record && record->kind == SHAPE_REVOLVED && record->revolved) {
        BoundRevolved(*record, localCentre);
    } else {
        // Without a usable shape the bounds shrink to the object's point on the ground.
        boundRadius = 0;
        boundCentre = {x, y, 0};
        return;
    }
    // The transform scales the local centre, so it must still be unscaled here; the radius is
    // already scaled.
    TransformFixedPoint(PlacementTransform(), localCentre, boundCentre);
}

void PlacedObject::BoundModel(const ObjectShape& record, FixedVec3& localCentre) {
    const ObjectModel& model = *record.model;
    int32_t radius = 0;
    model.ComputeBoundingSphere(localCentre, radius);
    boundRadius = RoundToInt(static_cast<float>(radius) * record.scale);
    // The clamp keeps the product within 32 bits: 64 m gives 256 x 64 x 65536 = 2^30, while 128 m
    // would already overflow.
    const int32_t limit = 256 * std::clamp(boundRadius, 0, kMaxLodRadius);
    lodCount = static_cast<uint8_t>(std::clamp<int32_t>(model.lodCount, 1, kMaxMeshLods));
    for (int32_t lod = 0; lod < lodCount; ++lod) {
        MeshLodLink& link = lodLinks[lod];
        // The last LOD reaches to the limit, whatever distance the model gives for it.
        link.distance = lod + 1 == lodCount ? limit : std::min(model.lodDistances[lod], limit);
        link.rings = 0;
        link.ringFlag = 0;
    }
    hasDistanceLods = 1;
}

void PlacedObject::BoundRevolved(ObjectShape& record, FixedVec3& localCentre) {
    RevolvedShape& revolved = *record.revolved;
    // Every object of the shape draws with at least this many rings.
    revolved.ringCount = std::clamp(revolved.ringCount, kMinRevolvedRings, int32_t{UINT16_MAX});
    localCentre = {};
    boundRadius = 0;
    if (revolved.count > 0) {
        const auto [low, high] =
            std::minmax_element(revolved.pairs.get(), revolved.pairs.get() + revolved.count,
                                [](const FloatPair& a, const FloatPair& b) { return a.second < b.second; });
        // The sphere is centred halfway up the profile. Points (0.3, 0) and (0.1, 1) give middle
        // 0.5 and radius sqrt(0.09 + 0.25), about 0.58.
        const float middle = (low->second + high->second) / 2;
        float radius = 0;
        for (int32_t i = 0; i < revolved.count; ++i) {
            const FloatPair& p = revolved.pairs[i];
            radius =
                std::max(radius, std::sqrt(p.first * p.first + (p.second - middle) * (p.second - middle)));
        }
        localCentre.z = MetresToFixed(middle);
        boundRadius = RoundToInt(radius * record.scale * 65536.0f);
    }
    const int32_t r = std::clamp(boundRadius, 0, kMaxLodRadius);
    const int32_t n = revolved.ringCount;
    // The mesh and group already in the link are carried over, so recomputing the bounds does not
    // lose them.
    lodLinks[0] = {lodLinks[0].worldMesh, lodLinks[0].group, 32 * r, static_cast<uint16_t>(n), 1};
    int32_t far = 1;
    int32_t farRings = (n / 2) / 2;
    // With 16 rings and a radius of 1 m the LODs are 16 rings to 32 m, 8 to 128 m and 4 to 256 m.
    // With 5 rings the middle LOD is left out: 5 rings to 32 m, then 3 to 256 m.
    if (n / 2 > 4) {
        lodLinks[1] = {lodLinks[1].worldMesh, lodLinks[1].group, 128 * r, static_cast<uint16_t>(n / 2), 0};
        far = 2;
        farRings = n / 4;
    }
    lodLinks[far] = {lodLinks[far].worldMesh, lodLinks[far].group, 256 * r,
                     static_cast<uint16_t>(std::max(farRings, kMinFarRings)), 0};
    lodCount = static_cast<uint8_t>(far + 1);
    hasDistanceLods = 0;
}

void PlacedObject::BuildMesh(int32_t lod, int32_t mode) {
    ObjectShape* record = MutableShape();
    if (!record || !world_ || lod < 0 || lod >= kMaxMeshLods) return;
    const int32_t scheme = world_->lightScheme;
    const FixedTransform placement = PlacementTransform();
    if (record->kind == SHAPE_REVOLVED && record->revolved) {
        const RevolvedShape& revolved = *record->revolved;
        if (mode == kBuildDrawable) {
            RevolvedMeshSource source;
            source.materials = &world_->materials;
            source.fourIndicesPerCell = world_->CellsHoldFourIndices();
            source.colours = GetLodColours(lod, scheme);
            source.schemeValue = GetSchemeValue(scheme);
            builtMesh = std::make_unique<LitMesh>();
            revolved.BuildMesh(placement, lodLinks[lod], source, *builtMesh);
        }
        for (int32_t i = 0; i < revolved.sectionCount; ++i) {
            const TrackMaterial* material = world_->materials.Find(revolved.sectionArray[i].material);
            if (material && (material->flags & kMaterialBlended)) alphaMode = 1;
        }
    } else if (record->kind == SHAPE_OBJECT_MODEL && record->model) {
        if (mode != kBuildDrawable) return;
        FixedMat3 rotation;
        // A second rotation without the scale, since the placement's matrix has the scale
        // multiplied in.
        FixedRotationZXY(rotation, RadiansToAngle(heading), RadiansToAngle(pitch), RadiansToAngle(roll));
        builtMesh = std::make_unique<LitMesh>();
        GetWorldListener().LoadModelTextures(*record->model, true);
        BuildLitMesh(*record->model, *builtMesh, placement, rotation, lod, 0);
        alphaMode = 0;
        if (builtMesh->blendedMaterialByte != kLitMeshNoBlendedMaterial)
            alphaMode = (record->shapeFlags & kShapeBlendedFirst) ? 2 : 1;
    }
    if (mode == kBuildDrawable && builtMesh) {
        // Neighbouring LODs overlap around their limit: with limits of 32 m and 128 m, LOD 0 is
        // valid to 33.6 m and LOD 1 from 30.4 m to 134.4 m.
        builtMesh->maxDistance = RoundToInt(static_cast<float>(lodLinks[lod].distance) * 1.05f);
        builtMesh->minDistance = lod > 0 ? RoundToInt(static_cast<float>(lodLinks[lod - 1].distance) * 0.95f) : 0;
    }
}

} // namespace qv
