// The driver bodies' rigs and drawable part records.
#include "gfx/model_materials.h"
#include "scene/human_model.h"

#include <algorithm>

namespace qv {

namespace {

// The point in the axes of a rigid body standing at `rest`.
FixedVec3 IntoBody(const FixedTransform& rest, const FixedVec3& p) {
    FixedVec3 local;
    InverseTransformFixedPoint(rest, p, local);
    return local;
}

// The normal turned back by the rest orientation (its transpose).
FixedVec3 NormalIntoBody(const FixedMat3& m, const FixedVec3& n) {
    const auto row = [&](size_t c) {
        return static_cast<int32_t>((int64_t{m.m[0][c]} * n.x + int64_t{m.m[1][c]} * n.y + int64_t{m.m[2][c]} * n.z) >>
                                    16);
    };
    return {row(0), row(1), row(2)};
}

// Each vertex taken into the rigid body of its bone (the mirror copy for a
// vertex on the mirrored side of a mirrored bone), named by that body.
void SkinToRest(ModelNode& node, const HumanBody& body, const std::vector<FixedTransform>& rest) {
    for (ModelVertex& v : node.vertices) {
        if (v.bone >= body.bones.size()) continue;
        const BodyBone& bone = body.bones[v.bone];
        const bool mirrored = (v.flags & kVertexMirroredSide) && (bone.flags & kBoneMirroredPair);
        const int32_t rigid = bone.firstRigidBody + (mirrored ? 1 : 0);
        const FixedTransform& at = rest[static_cast<size_t>(rigid)];
        v.position = IntoBody(at, v.position);
        v.normal = NormalIntoBody(at.matrix, v.normal);
        v.bone = static_cast<uint8_t>(rigid);
    }
}

} // namespace

void HumanModel::BuildGraphics() {
    if (!loaded || graphicsBuilt) return;
    rigs.resize(bodies.size());
    for (size_t b = 0; b < bodies.size(); ++b) BuildBodyRig(bodies[b], rigs[b]);
    std::vector<std::vector<FixedTransform>> rest;
    for (const BodyRig& rig : rigs) rest.push_back(RigTransforms(rig));
    for (HumanPartRecord& record : records) {
        HumanPart& part = parts[static_cast<size_t>(record.part)];
        const uint32_t variant = 1u << record.variant;
        LoadModelTextures(part.model, false, false, 0, variant);
        const int32_t levels = std::clamp<int32_t>(part.model.lodCount, 1, kHumanPartLods);
        record.nodes = {};
        for (int32_t lod = 0; lod < levels; ++lod) {
            auto node = std::make_unique<ModelNode>();
            BuildModelNode(part.model, *node, lod, kNodeNoChildren, 0, 1, 1, variant);
            SkinToRest(*node, bodies[static_cast<size_t>(record.bodyIndex)],
                       rest[static_cast<size_t>(record.bodyIndex)]);
            node->ComputeRadius();
            record.nodes[static_cast<size_t>(lod)] = node.get();
            nodes.push_back(std::move(node));
        }
    }
    graphicsBuilt = true;
}

void HumanModel::FreeInstances() {
    for (HumanPartRecord& record : records) record.nodes = {};
    nodes.clear();
    rigs.clear();
    graphicsBuilt = false;
}

void HumanModel::Rebuild() {
    FreeInstances();
    BuildGraphics();
}

} // namespace qv
